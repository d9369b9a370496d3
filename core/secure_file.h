#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Lists of text lines kept encrypted in the documents folder under a key built on the device
// from the file name, the device identifier and the operating system's name, so that a file
// reads back only on the device and under the name it was written with.

// Replaces the file; errors are logged and swallowed.
void writeSecurely(const QStringList &lines, const QString &name);
// The file's lines, or an empty list. A file that fails the padding check (a wrong key or a
// damaged file) is deleted; other unreadable files are left in place.
[[nodiscard]] QStringList readSecurely(const QString &name);

// The cipher itself, apart from the files: AES-256 in counter mode over PKCS#7-padded data.
namespace secure_file_detail {
struct CorruptedError : std::runtime_error
{
    CorruptedError() : std::runtime_error("pad block corrupted") {}
};

[[nodiscard]] QByteArray keyFor(const QString &name, const QString &deviceId);
[[nodiscard]] QByteArray counterBlockFor(const QString &osName);
[[nodiscard]] QByteArray encrypt(const QByteArray &plain, const QByteArray &key,
                                 const QByteArray &counterBlock);
// Throws CorruptedError when the padding check fails, std::runtime_error for other failures.
[[nodiscard]] QByteArray decrypt(const QByteArray &cipher, const QByteArray &key,
                                 const QByteArray &counterBlock);
} // namespace secure_file_detail
