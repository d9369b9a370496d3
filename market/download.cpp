#include "market/download.h"

#include "platform/platform.h"
#include "core/all_translations.h"
#include "core/anonymous_token.h"
#include "core/async.h"
#include "core/core_state.h"
#include "core/file_work.h"
#include "core/http_client.h"
#include "core/json_node.h"
#include "core/readers/sym_list.h"
#include "core/safe_code.h"
#include "core/wall_clock.h"
#include "core/zlib_inflate.h"
#include "market/bar_file.h"
#include "market/feed_send.h"
#include "market/log.h"
#include "market/market_state.h"
#include "market/sym_info.h"
#include "market/symbol_window.h"

#include <QCoro/QCoroTimer>
#include <QDate>
#include <QDir>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// The server holds every download for this long after it refused one as too frequent.
constexpr qint64 kRateLimitTicks = 60;
// A download from which nothing has come for this long counts as unanswered; one that is still
// arriving, however slowly, is not cut.
constexpr auto kDownloadTimeout = 120s;

// A file is inflated and written this much at a time; a stored body is taken a few kilobytes at
// a time (an inflated piece can be a thousand times that), and the event loop runs again after
// every few megabytes, so that a large bar file holds neither the memory nor the interface thread.
constexpr qsizetype kStorePiece = 1 * kMiB;
constexpr qsizetype kStoreInput = 4 * 1024;
constexpr qsizetype kStoreBetweenPauses = 4 * kMiB;

void toast(const QString &text, int durationMs = 4000)
{
    if (coreState().mHomeState)
        coreState().mHomeState->showToast(text, durationMs);
}

void switchRelayHost()
{
    QStringList others;
    for (const QString &host : marketState().mRelayList)
        if (host != marketState().mServerHost)
            others.append(host);
    if (!others.isEmpty())
        marketState().mServerHost = others.at(QRandomGenerator::global()->bounded(others.size()));
}

// Local names never carry the world-market "1".
QString localName(const QString &name) { return name.startsWith('1') ? name.mid(1) : name; }

// The most a download's gzip body may take: its file's cap, plus what deflate adds to bytes it
// cannot shrink (a few bytes a 16 KiB block) and gzip's header and trailer.
qint64 gzBodyCap(const QString &name)
{
    const QString gzName = localName(name);
    const qint64 cap = downloadCap(gzName.chopped(std::min<qsizetype>(3, gzName.size())));
    return cap + cap / 1000 + 64 * 1024;
}

// One download stored as its body arrives: the gzip bytes inflated a piece at a time, under the
// cap of its kind, into the file of its name (and with keepGz also kept as they came), each under
// a save that replaces the file held before only once the new one is whole. A refused or damaged
// stream, or a body cut short, leaves the files held before as they were.
class DownloadStore
{
public:
    DownloadStore(const QString &name, bool keepGz)
        : mName(name), mGzName(localName(name)),
          mPlainName(mGzName.chopped(std::min<qsizetype>(3, mGzName.size()))), mKeepGz(keepGz),
          mInflater(ZlibFormat::Gzip, downloadCap(mPlainName))
    {
    }

    // The next bytes of the body; false once the body is refused or cannot be written.
    bool add(QByteArrayView gz)
    {
        if (mFailed || (!mPlain && !open()))
            return false;
        if (mGz && mGz->write(gz.data(), gz.size()) != gz.size())
            return fail("cannot write " + mGz->fileName());
        mInflater.feed(gz);
        for (;;) {
            const StreamInflater::Step step = mInflater.next(mPiece, kStorePiece);
            if (step == StreamInflater::Step::Failed)
                return fail(mName + " is no gzip stream of a file of its kind");
            if (mPlain->write(mPiece) != mPiece.size())
                return fail("cannot write " + mPlain->fileName());
            if (step != StreamInflater::Step::More)
                return true;
        }
    }
    // The inflated bytes written so far.
    [[nodiscard]] qsizetype stored() const { return mInflater.produced(); }

    // Drops what was written of a body that is not stored, and gives false. Closing a discarded
    // file of hundreds of megabytes holds the thread while the kernel frees them, so the files
    // close on the disk thread (a save file closed before its commit replaces nothing), before
    // the download ends.
    QCoro::Task<bool> discard()
    {
        if (!mPlain && !mGz)
            co_return false;
        auto files = std::make_shared<std::pair<std::unique_ptr<QSaveFile>,
                                                std::unique_ptr<QSaveFile>>>(std::move(mPlain),
                                                                             std::move(mGz));
        // A named function: a closure made inside a co_await expression is destroyed twice by
        // the compiler.
        std::function<bool()> close = [files] {
            files->first.reset();
            files->second.reset();
            return true;
        };
        co_await onDiskThread(std::move(close));
        co_return false;
    }

    // The body has ended: true when its stream was whole and the files replace those held before.
    // The sync and rename run on the disk thread; the files count as in work until they are done.
    // A file in other work (an adjustment rewriting it) is replaced only once that work has
    // ended, or the other work's commit would put its older history back over this one. The file
    // goes first and its ".gz" after: a ".gz" newer than its file would answer the next
    // download's "min_size" as up to date and keep the old file until the server's changes.
    QCoro::Task<bool> finish()
    {
        if (mFailed || !mPlain)
            co_return false;
        if (!mInflater.isDone())
            co_return fail(mName + " ended before its gzip stream");
        co_await fileWorkEnded(mPlain->fileName());
        const bool stored = co_await commitAside(*mPlain);
        if (!stored)
            co_return fail("cannot write " + mPlain->fileName());
        if (mGz) {
            co_await fileWorkEnded(mGz->fileName());
            const bool gzStored = co_await commitAside(*mGz);
            if (!gzStored)
                co_return fail("cannot write " + mGz->fileName());
        }
        co_return true;
    }

private:
    bool open()
    {
        if (!mGzName.endsWith(".gz") || !isSafeCode(mPlainName))
            return fail("download name " + mName + " names no file");
        const QString dir = ensureDocDir();
        mPlain = std::make_unique<QSaveFile>(dir + "/" + mPlainName);
        if (!mPlain->open(QIODevice::WriteOnly))
            return fail("cannot write " + mPlain->fileName());
        if (mKeepGz) {
            mGz = std::make_unique<QSaveFile>(dir + "/" + mGzName);
            if (!mGz->open(QIODevice::WriteOnly))
                return fail("cannot write " + mGz->fileName());
        }
        return true;
    }
    bool fail(const QString &why)
    {
        qCWarning(lcMarket).noquote() << why;
        mFailed = true;
        if (mPlain)
            mPlain->cancelWriting();
        if (mGz)
            mGz->cancelWriting();
        return false;
    }

    QString mName;
    QString mGzName;
    QString mPlainName;
    bool mKeepGz;
    StreamInflater mInflater;
    std::unique_ptr<QSaveFile> mPlain;
    std::unique_ptr<QSaveFile> mGz;
    QByteArray mPiece;
    bool mFailed = false;
};

QCoro::Task<> afterNoAnswer()
{
    toast("no server response", 4000);
    switchRelayHost();
    restartFeed();
    co_return;
}

} // namespace

qsizetype downloadCap(const QString &localName)
{
    if (localName == QLatin1String("symlist"))
        return kSymListCap;
    if (localName == QLatin1String("syminfo"))
        return kSymInfoCap;
    const qint64 days = QDate(2006, 1, 1).daysTo(wallClockToday()) + 1;
    const qint64 minutesPerRecord = localName.endsWith(QLatin1String(".m15")) ? 15 : 1;
    return qsizetype(days * 24 * 60 / minutesPerRecord * BarFile::kRecordSize);
}

QCoro::Task<bool> storeDownload(QString name, QByteArray gz, bool keepGz)
{
    DownloadStore store(name, keepGz);
    qsizetype pausedAt = 0;
    for (qsizetype at = 0; at < gz.size(); at += kStoreInput) {
        if (!store.add(QByteArrayView(gz).sliced(at, std::min(kStoreInput, gz.size() - at))))
            co_return co_await store.discard();
        if (store.stored() - pausedAt >= kStoreBetweenPauses) {
            pausedAt = store.stored();
            co_await QCoro::sleepFor(0ms);
        }
    }
    const bool stored = co_await store.finish();
    if (!stored)
        co_return co_await store.discard();
    co_return stored;
}

QString getAppDocDir()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty())
        throw std::runtime_error("no documents directory");
    if (isMobile())
        return docs;
    if (QDir(docs + "\\Tarnwell").exists())
        return docs + "\\Tarnwell";
#ifdef Q_OS_WIN
    const QString folder = docs + "\\Tarnwell";
#else
    const QString folder = docs + "/Tarnwell";
#endif
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the documents folder");
    return folder;
}

QString ensureDocDir()
{
    if (!coreState().mDir)
        coreState().mDir = getAppDocDir();
    return *coreState().mDir;
}

QString getTCfg() { return anonymous_token::makeToken(*QRandomGenerator::global()); }

QString downloadProgressText(const QString &name, qint64 received, qint64 total)
{
    QString label = localName(name).chopped(std::min<qsizetype>(3, localName(name).size()));
    if (label.endsWith(".m15"))
        label = label.chopped(3) + "idx";
    if (total > 0 && total >= received)
        return label + " " + QString::number(std::llround(double(received) * 100 / double(total)))
               + "%";
    return label + " " + QString::number(received) + "b";
}

qint64 downloadHoldEndTick()
{
    return marketState().mRateLimitTick + kRateLimitTicks;
}

QCoro::Task<bool> downloadFile(QString dir, QString name, bool keepGz, qint64 minSz,
                               bool onlyFresh, QPointer<SymbolWindow> window)
{
    try {
        MarketState &app = marketState();
        if (coreState().mTick - app.mRateLimitTick < kRateLimitTicks) {
            if (!name.contains(".m15"))
                toast(msgText("wait") + " " +
                      QString::number(app.mRateLimitTick - coreState().mTick + kRateLimitTicks) +
                      "s");
            co_return false;
        }
        JsonNode body = JsonNode::object();
        body.insert("dir", JsonNode::fromString(dir));
        body.insert("name", JsonNode::fromString(name));
        if (minSz > 0)
            body.insert("min_size", JsonNode::fromInt(minSz));
        if (onlyFresh)
            body.insert("fresh", JsonNode::fromInt(1));
        const bool signedIn = !app.mToken.isEmpty();
        auto progress = [window, name](qint64 received, qint64 total) {
            if (!window)
                return;
            window->statusText = downloadProgressText(name, received, total);
            refreshChartWindow(window);
        };
        // Plain locals: a conditional inside a co_await expression trips the compiler.
        const QString path = signedIn ? QStringLiteral("/download") : QStringLiteral("/downloadeod");
        const QString token = signedIn ? app.mToken : getTCfg();
        const QString host = app.mServerHost;
        const qint64 maxBody = gzBodyCap(name);
        // The body goes to the file as it arrives: never held whole, and the file held before
        // stays until the new one is.
        DownloadStore store(name, keepGz);
        const auto sink = [&store](QByteArrayView piece) { return store.add(piece); };
        const HttpReply reply = co_await postJson(host, path, writeJson(body).toUtf8(), token,
                                                  kDownloadTimeout, progress, maxBody, sink);
        if (reply.failure == HttpReply::Failure::TooLarge) {
            // The server did answer: a refused file, like one that inflates past its cap.
            qCWarning(lcMarket) << "download of" << name << "refused: over" << maxBody << "bytes";
            co_return co_await store.discard();
        }
        if (reply.failure == HttpReply::Failure::Refused)
            co_return co_await store.discard(); // damaged, over its cap or not writable
        if (reply.failure == HttpReply::Failure::Cut) {
            // The server did answer, but a part of a file is no file: the old one stays.
            qCWarning(lcMarket) << "download of" << name << "cut short:" << reply.errorText;
            co_return co_await store.discard();
        }
        if (!reply.answered()) {
            co_await store.discard();
            co_await afterNoAnswer();
            co_return false;
        }
        if (reply.status == 429) {
            toast(msgText("download_rate_error"));
            marketState().mRateLimitTick = coreState().mTick;
        }
        if (!reply.ok())
            co_return co_await store.discard();
        const bool stored = co_await store.finish();
        if (!stored)
            co_return co_await store.discard();
        if (name.startsWith("symlist") && coreState().mHomeState)
            co_await coreState().mHomeState->parseSymListData();
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcMarket) << "download of" << name << "failed:" << e.what();
        co_return false;
    }
}
