#pragma once
#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Lists of text lines kept encrypted in the documents folder under a key built on the device
// from the file name, the device identifier and the operating system's name, so that a file
// reads back only on the device and under the name it was written with.

// Replaces the file; errors are logged and swallowed.
void writeSecurely(const QStringList &lines, const QString &name);
// The same with the file's write and its sync to disk on the disk thread: the lines are taken
// (and enciphered) at once, the file is in work until it is replaced, and writes of one file land
// in the order they were made. Completes with whether the file was replaced.
QCoro::Task<bool> writeSecurelyAside(QStringList lines, QString name);
// The file's lines, or an empty list. A file that cannot be deciphered whole (a wrong key, or a
// file cut short or emptied by a disk fault or a sync tool) is deleted: nothing could ever read
// it, and its owner fetches or rebuilds the lines. A file that cannot be opened or read is left
// in place.
[[nodiscard]] QStringList readSecurely(const QString &name);

// The cipher itself, apart from the files: AES-256 in counter mode over PKCS#7-padded data.
namespace secure_file_detail {
// The ciphertext itself is damaged: no whole blocks, or a padding that does not check.
struct CorruptedError : std::runtime_error
{
    explicit CorruptedError(const char *what = "pad block corrupted") : std::runtime_error(what) {}
};

[[nodiscard]] QByteArray keyFor(const QString &name, const QString &deviceId);
[[nodiscard]] QByteArray counterBlockFor(const QString &osName);
[[nodiscard]] QByteArray encrypt(const QByteArray &plain, const QByteArray &key,
                                 const QByteArray &counterBlock);
// Throws CorruptedError when the ciphertext is not whole blocks or the padding check fails,
// std::runtime_error for other failures.
[[nodiscard]] QByteArray decrypt(const QByteArray &cipher, const QByteArray &key,
                                 const QByteArray &counterBlock);
} // namespace secure_file_detail
