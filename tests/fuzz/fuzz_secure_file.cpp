// The encrypted files: any bytes either decrypt or are refused, and what is encrypted decrypts
// to itself. As files of the documents folder (the input's first byte names one), what the
// device wrote reads back as its lines, a file of any other bytes is read or removed, never
// more, and the lines go on to the readers of that file: the signals, the analytics and the
// app configuration.
#include "platform/os_name.h"
#include "core/core_state.h"
#include "core/readers/app_conf_text.h"
#include "core/secure_file.h"
#include "service/signal_store.h"
#include "tests/fuzz/fuzz_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

void readLines(const QString &name, const QStringList &lines)
{
    if (name == QLatin1String("gensigs.md5")) {
        SignalLines signalLines;
        TradeMap trades;
        for (const QString &line : boundedSignalBatch(lines))
            (void)fileSignal(signalLines, trades, {}, line);
    } else if (name == QLatin1String("analytics.md5")) {
        QStringList analytics;
        mergeAnalytics(analytics, lines);
        (void)analyticsDateFrom(analytics);
    } else {
        (void)AppConfText::parse(lines, ConfPlatform::Desktop);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace secure_file_detail;
    static const QByteArray key = keyFor(QStringLiteral("gensigs.md5"), QStringLiteral("dev-0001"));
    static const QByteArray counter = counterBlockFor(QStringLiteral("linux"));
    const QByteArray bytes = bytesOf(data, size);
    try {
        (void)decrypt(bytes, key, counter);
    } catch (const std::runtime_error &) {
    }
    const QByteArray sealed = encrypt(bytes, key, counter);
    require(decrypt(sealed, key, counter) == bytes, "decrypt of encrypt differs");
    if (size == 0)
        return 0;

    static QTemporaryDir dir;
    coreState().mDir = dir.path();
    coreState().mDeviceID = QStringLiteral("dev-0001");
    static const QString names[] = {QStringLiteral("gensigs.md5"), QStringLiteral("analytics.md5"),
                                    QStringLiteral("appv2.conf.md5")};
    const QString &name = names[data[0] % 3];
    const QString path = dir.filePath(name);
    const QByteArray plain = bytes.mid(1);
    const QByteArray fileKey = keyFor(name, coreState().mDeviceID);
    const QByteArray fileCounter = counterBlockFor(operatingSystemName());
    write(path, encrypt(plain, fileKey, fileCounter));
    const QStringList lines = readSecurely(name);
    require(lines == QString::fromUtf8(plain).split(QLatin1Char('\n')),
            "a file the device wrote reads back otherwise");
    readLines(name, lines);
    // The same bytes as the file itself: read or removed.
    write(path, plain);
    const QStringList damaged = readSecurely(name);
    require(damaged.isEmpty() || QFile::exists(path), "a file read and removed");
    readLines(name, damaged);
    return 0;
}
