/*
 * Stores lists of lines as encrypted files and reads them back. Lines are joined with line feeds,
 * padded and enciphered under a key from the file name and device identifier, with a counter block
 * from the operating system's name; reading takes the same steps backwards. Both directions derive
 * key and counter block afresh, so a change to any of these inputs or to their derivation leaves
 * existing files unreadable. Cipher functions throw, while the file functions catch and log.
 */
#include "core/secure_file.h"

#include "platform/os_name.h"
#include "core/core_state.h"
#include "core/file_work.h"
#include "core/log.h"
#include "core/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace secure_file_detail {

namespace {

constexpr int kBlock = 16;
constexpr qsizetype kKeyBytes = 32;

QString replaced(QString text, const std::pair<QChar, QChar> &replacement)
{
    return text.replace(replacement.first, replacement.second);
}

// AES in counter mode is its own inverse: the same key stream is applied both ways.
QByteArray applyKeyStream(const QByteArray &input, const QByteArray &key,
                          const QByteArray &counterBlock)
{
    // OpenSSL gets bare pointers and reads 32 key bytes and 16 counter bytes whatever the arrays
    // hold, so shorter ones must stop here.
    if (key.size() != kKeyBytes || counterBlock.size() != kBlock)
        throw std::runtime_error("bad key or counter block");
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(counterBlock.constData());
    QByteArray output(input.size() + kBlock, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    // The tests run left to right, so a context that could not be made is never used. The
    // unique_ptr frees it on the throw as well.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr, keyBytes, ivBytes) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out, &written,
                          reinterpret_cast<const unsigned char *>(input.constData()),
                          int(input.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + written, &finalWritten) != 1)
        throw std::runtime_error("cipher failure");
    output.resize(written + finalWritten);
    return output;
}

} // namespace

QByteArray keyFor(const QString &name, const QString &deviceId)
{
    // The order counts: the first replacement touches the device identifier alone, the other two
    // the joined text, and the last one also sees what the one before it put in.
    QString text = name + replaced(deviceId, Settings::deviceIdReplacement());
    text = replaced(replaced(text, Settings::keyTextReplacement1()), Settings::keyTextReplacement2());
    // An empty text would never grow to 32 characters, and the loop below would not end.
    if (text.isEmpty())
        throw std::runtime_error("empty key text");
    QString repeated = text;
    // A text of 12 characters is repeated to 36 and then cut to 32.
    while (repeated.size() < kKeyBytes)
        repeated += text;
    // Names and device identifiers are ASCII; the byte cut keeps a 32-byte key for any other text.
    return repeated.left(kKeyBytes).toUtf8().left(kKeyBytes);
}

QByteArray counterBlockFor(const QString &osName)
{
    QString text = osName;
    // The name is read as base64, which comes in groups of four, so it is filled up with its own
    // first characters: "linux" becomes "linuxlin", which decodes to 6 bytes, and 10 zero bytes
    // complete the block. A name with a character outside the base64 alphabet throws.
    if (const qsizetype rest = text.size() % 4; rest != 0)
        text += osName.left(4 - rest);
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw std::runtime_error("operating system name is no vector");
    QByteArray block = decoded.decoded.left(kBlock);
    block.append(QByteArray(kBlock - block.size(), '\0'));
    return block;
}

QByteArray encrypt(const QByteArray &plain, const QByteArray &key, const QByteArray &counterBlock)
{
    // Between 1 and 16 bytes are added, each holding their number: 20 bytes get 12, and 32 bytes
    // get a full 16. Even an empty text thus gives one block, which is why decrypt takes an empty
    // ciphertext for a damaged one.
    const int padding = kBlock - int(plain.size() % kBlock);
    QByteArray padded = plain;
    padded.append(QByteArray(padding, char(padding)));
    return applyKeyStream(padded, key, counterBlock);
}

QByteArray decrypt(const QByteArray &cipher, const QByteArray &key, const QByteArray &counterBlock)
{
    if (cipher.isEmpty() || cipher.size() % kBlock != 0)
        throw CorruptedError("ciphertext is not whole blocks");
    QByteArray plain = applyKeyStream(cipher, key, counterBlock);
    // Counter mode reports no error for a wrong key, so the padding is what shows it. A last byte
    // of 3 asks for three closing bytes of 3.
    const int padding = static_cast<unsigned char>(plain.back());
    if (padding < 1 || padding > kBlock)
        throw CorruptedError();
    for (qsizetype i = plain.size() - padding; i < plain.size(); ++i) {
        if (static_cast<unsigned char>(plain.at(i)) != padding)
            throw CorruptedError();
    }
    plain.chop(padding);
    return plain;
}

} // namespace secure_file_detail

namespace {

using namespace secure_file_detail;

std::optional<QString> pathOf(const QString &name)
{
    if (!coreState().mDir) {
        qCWarning(lcCore) << "documents folder unknown for" << name;
        return std::nullopt;
    }
    return *coreState().mDir + QLatin1Char('/') + name;
}

void removeOlderScheme(const QString &dir, const QString &name)
{
    if (!name.endsWith(QLatin1String(".md5")))
        return;
    // Cutting three characters keeps the dot: "analytics.md5" leads to "analytics.list" and
    // "analytics.".
    const QString stem = name.chopped(3);
    for (const QString &old : {stem + QStringLiteral("list"), stem}) {
        const QString path = dir + QLatin1Char('/') + old;
        if (QFileInfo(path).isFile())
            QFile::remove(path);
    }
}

QByteArray currentKey(const QString &name)
{
    return keyFor(name, coreState().mDeviceID);
}

} // namespace

namespace {

std::optional<QByteArray> cipherOf(const QStringList &lines, const QString &name)
{
    try {
        return encrypt(lines.join(QLatin1Char('\n')).toUtf8(), currentKey(name),
                       counterBlockFor(operatingSystemName()));
    } catch (const std::exception &e) {
        qCWarning(lcCore) << "could not write" << name << e.what();
        return std::nullopt;
    }
}

} // namespace

void writeSecurely(const QStringList &lines, const QString &name)
{
    const auto path = pathOf(name);
    if (!path)
        return;
    const std::optional<QByteArray> cipher = cipherOf(lines, name);
    if (!cipher)
        return;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves the former file as it was.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*cipher) != cipher->size() || !file.commit())
        qCWarning(lcCore) << "could not write" << name << file.errorString();
}

// Both parameters are taken by value: the coroutine can be suspended after the caller's own
// objects are gone.
QCoro::Task<bool> writeSecurelyAside(QStringList lines, QString name)
{
    const auto path = pathOf(name);
    if (!path)
        co_return false;
    const std::optional<QByteArray> cipher = cipherOf(lines, name);
    if (!cipher)
        co_return false;
    co_return co_await replaceAside(*path, *cipher);
}

QStringList readSecurely(const QString &name)
{
    const auto path = pathOf(name);
    if (!path)
        return {};
    // The folder is known here, since pathOf returns no path without it.
    removeOlderScheme(*coreState().mDir, name);
    if (!QFileInfo(*path).isFile())
        return {};
    try {
        // Declared inside the try, the file is closed before a handler runs, so the removal below
        // does not meet an open file.
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot open");
        const QByteArray plain =
            decrypt(file.readAll(), currentKey(name), counterBlockFor(operatingSystemName()));
        // An empty text splits into one empty line, so an empty list comes back as a list of one
        // empty string.
        return QString::fromUtf8(plain).split(QLatin1Char('\n'));
    } catch (const CorruptedError &e) {
        qCInfo(lcCore) << name << "does not decrypt on this device (" << e.what() << "); removed";
        QFile::remove(*path);
    } catch (const std::exception &e) {
        qCWarning(lcCore) << "could not read" << name << e.what();
    }
    return {};
}
