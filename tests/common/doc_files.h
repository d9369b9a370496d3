#pragma once
// The files of a test's documents folder, read and written whole.
#include <QByteArray>
#include <QFile>
#include <QString>

// The bytes of the file, or "(none)" when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Writes the file anew; false when it cannot.
inline bool writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
