#pragma once
// The two stored histories of a code: a plain sequence of 28-byte records, oldest first. Every
// access here works on the tail only, and always on whole records, so that a record torn by an
// interrupted write can never shift the reading of the records before it.

#include "market/bar.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

class BarFile
{
public:
    static constexpr qint64 kRecordSize = barRecordSize;
    // How far back a damaged tail is searched for the last valid record.
    static constexpr qint64 kRepairWindow = 600;

    explicit BarFile(QString path);
    ~BarFile();
    BarFile(const BarFile &) = delete;
    BarFile &operator=(const BarFile &) = delete;

    // The one-minute file of a code and its fifteen-minute file, in the documents folder.
    [[nodiscard]] static QString minutePath(const QString &dir, const QString &code);
    [[nodiscard]] static QString m15Path(const QString &dir, const QString &code);

    [[nodiscard]] const QString &path() const { return mPath; }
    [[nodiscard]] bool exists() const;
    [[nodiscard]] bool openRead();
    [[nodiscard]] bool openReadWrite();
    void close();
    bool remove();

    // Length of the open file, and the length of its whole records.
    [[nodiscard]] qint64 length() const;
    [[nodiscard]] qint64 wholeLength() const { return length() - length() % kRecordSize; }

    // Drops a torn last record (the file must be open for writing); false when that fails.
    bool cutToWholeRecords();
    // Up to `bytes` (rounded down to whole records) ending at the last whole record. None when
    // the read comes back short.
    [[nodiscard]] std::optional<QByteArray> readTail(qint64 bytes);
    // `bytes` starting at `offset`; none when fewer come back.
    [[nodiscard]] std::optional<QByteArray> readAt(qint64 offset, qint64 bytes);
    // The last whole record, when it decodes to a valid bar.
    [[nodiscard]] std::optional<Bar> lastBar();
    // Cuts torn and invalid records off the end (proof of damage: nothing valid writes them),
    // searching back at most kRepairWindow records. Gives the last bar then stored; none when
    // no valid record was found (the file is then left as it was) or a write failed.
    [[nodiscard]] std::optional<Bar> repairTail();
    // Overwrites the file from `offset` (a record boundary) with whole records; whatever lay
    // beyond the written bytes is cut. Only the tail is touched.
    bool writeFrom(qint64 offset, const QByteArray &records);

    // Replaces the whole file at once (QSaveFile): a failed write keeps the old file.
    static bool replace(const QString &path, const QByteArray &bytes);

private:
    QString mPath;
    QFile mFile;
};
