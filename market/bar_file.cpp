/*
 * Reads, repairs and rewrites the end of a file of fixed-size bar records through one QFile.
 * Reading, repairing and writing at an offset need a successful open first; repairs and writes
 * need openReadWrite. Tail reads run from wholeLength through readTail to readAt, and byteToBars
 * then decodes what came back. The device position is shared, so readAt and writeFrom seek before
 * they touch any bytes.
 */
#include "market/bar_file.h"

#include "market/log.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

// mPath is declared before mFile and so is set first; mFile must take mPath, as path has been
// moved from by then.
BarFile::BarFile(QString path) : mPath(std::move(path)), mFile(mPath) {}

BarFile::~BarFile() { close(); }

QString BarFile::minutePath(const QString &dir, const QString &code) { return dir + "/" + code; }

QString BarFile::m15Path(const QString &dir, const QString &code)
{
    return dir + "/" + code + ".m15";
}

bool BarFile::exists() const { return QFileInfo(mPath).isFile(); }

bool BarFile::openRead()
{
    close();
    return mFile.open(QIODevice::ReadOnly);
}

bool BarFile::openReadWrite()
{
    close();
    // ReadWrite alone would create a missing file: a bar file is only ever created whole.
    return exists() && mFile.open(QIODevice::ReadWrite);
}

void BarFile::close()
{
    if (mFile.isOpen())
        mFile.close();
}

bool BarFile::remove()
{
    close();
    if (!QFile::exists(mPath))
        return true;
    const bool ok = QFile::remove(mPath);
    if (!ok)
        qCWarning(lcMarket) << "cannot delete" << mPath;
    return ok;
}

qint64 BarFile::length() const { return mFile.isOpen() ? mFile.size() : QFileInfo(mPath).size(); }

bool BarFile::cutToWholeRecords()
{
    const qint64 whole = wholeLength();
    // A file that is already whole is not resized, so this succeeds on it even when it is open for
    // reading only.
    return whole == length() || mFile.resize(whole);
}

std::optional<QByteArray> BarFile::readAt(qint64 offset, qint64 bytes)
{
    if (offset < 0 || bytes < 0 || !mFile.seek(offset))
        return std::nullopt;
    QByteArray data = mFile.read(bytes);
    if (data.size() != bytes)
        return std::nullopt;
    return data;
}

std::optional<QByteArray> BarFile::readTail(qint64 bytes)
{
    const qint64 end = wholeLength();
    // For 100 bytes asked of a 61-byte file, the request rounds down to 84 and the whole length is
    // 56, so 56 bytes are read from offset 0.
    const qint64 n = std::min(end, bytes - bytes % kRecordSize);
    return readAt(end - n, n);
}

std::optional<Bar> BarFile::lastBar()
{
    const auto record = readTail(kRecordSize);
    if (!record || record->isEmpty())
        return std::nullopt;
    const std::vector<Bar> bars = byteToBars(*record);
    if (bars.empty())
        return std::nullopt;
    return bars.front();
}

std::optional<Bar> BarFile::repairTail()
{
    if (!cutToWholeRecords())
        return std::nullopt;
    const qint64 end = length();
    const qint64 window = std::min(end / kRecordSize, kRepairWindow);
    const auto tail = readTail(window * kRecordSize);
    if (!tail)
        return std::nullopt;
    for (qint64 k = window - 1; k >= 0; --k) {
        // Records are decoded one at a time because byteToBars drops invalid ones without telling
        // where they stood.
        const std::vector<Bar> one = byteToBars(QByteArrayView(*tail).sliced(k * kRecordSize,
                                                                              kRecordSize));
        if (one.empty())
            continue;
        // With 10 records (280 bytes) and the last valid one at k = 7, two are cut: 280 - 2 * 28 =
        // 224.
        const qint64 validEnd = end - (window - 1 - k) * kRecordSize;
        if (validEnd != end) {
            qCWarning(lcMarket) << "cutting" << (end - validEnd) / kRecordSize
                                << "damaged records off" << mPath;
            if (!mFile.resize(validEnd))
                return std::nullopt;
        }
        return one.front();
    }
    return std::nullopt;
}

bool BarFile::writeFrom(qint64 offset, const QByteArray &records)
{
    // An offset equal to the length appends; one beyond it is refused, as it would leave a gap.
    if (offset < 0 || offset % kRecordSize != 0 || offset > length() || !mFile.seek(offset))
        return false;
    if (mFile.write(records) != records.size())
        return false;
    const qint64 end = offset + records.size();
    if (length() > end && !mFile.resize(end))
        return false;
    return mFile.flush();
}

bool BarFile::replace(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
