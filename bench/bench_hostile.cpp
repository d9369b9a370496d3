// What the largest reply, message or download a hostile server can send costs: each is bounded
// to well below 64 MB above the program's own use and 100 ms of the interface thread (the
// counters "MB" (peak resident memory above the start of the case) and "longest_ms" (the
// longest stretch without the event loop, for the stored download)).
#include "platform/allocator.h"
#include "core/core_state.h"
#include "core/http_client.h"
#include "core/readers/sym_list.h"
#include "core/wall_clock.h"
#include "core/zlib_inflate.h"
#include "market/download.h"
#include "market/feed_message.h"
#include "market/feed_send.h"
#include "market/market_state.h"
#include "market/sym_info.h"
#include "market/sym_info_groups.h"
#include "market/symbol.h"
#include "service/appdata.h"
#include "service/feed_subscription.h"
#include "service/signal_store.h"
#include "common/devserver.h"
#include "common/reply_host.h"
#include "common/zlib_compress.h"
#include "common/bar_samples.h"
#include "core/completion_handle.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

qint64 statusKb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::string(field).size()));
    return 0;
}

// The peak resident memory of one case above what the process held when it began: the peak is
// reset (Linux clear_refs) at the start.
class PeakMemory
{
public:
    PeakMemory()
    {
        // Freed room goes back first, so that the case's own allocations raise the peak.
        allocator::release();
        std::ofstream("/proc/self/clear_refs") << "5";
        mStartKb = statusKb("VmRSS:");
    }
    [[nodiscard]] double megabytes() const
    {
        return double(statusKb("VmHWM:") - mStartKb) / 1024.0;
    }

private:
    qint64 mStartKb = 0;
};

// The peak of one untimed run of the case (the trim that makes the peak readable would slow the
// timed runs after it).
template<typename Work> double peakOf(Work &&work)
{
    const PeakMemory memory;
    work();
    return memory.megabytes();
}

QTemporaryDir &docDir()
{
    static QTemporaryDir dir;
    coreState().mDir = dir.path();
    return dir;
}

QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = docDir().filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray repeated(const QByteArray &piece, qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() + piece.size() <= size)
        bytes += piece;
    return bytes;
}

// How long the interface thread went without a turn of its event loop while work ran on it: a
// timer of 0 ms notes every turn.
class TurnWatch
{
public:
    TurnWatch()
    {
        mSinceTurn.start();
        QObject::connect(&mTurn, &QTimer::timeout,
                         [this] { mLongest = std::max(mLongest, mSinceTurn.restart()); });
        mTurn.start(0);
    }
    [[nodiscard]] double longestMs() { return double(std::max(mLongest, mSinceTurn.elapsed())); }

private:
    QElapsedTimer mSinceTurn;
    qint64 mLongest = 0;
    QTimer mTurn;
};

// Chart windows as the stores see them: only their instruments.
class BenchWindows : public WindowDirectory
{
public:
    std::vector<std::shared_ptr<Symbol>> symbols;
    std::vector<std::shared_ptr<Symbol>> windowSymbols() const override { return symbols; }
    qint64 lastUserActionTick() const override { return 0; }
    bool hasWindows() const override { return !symbols.empty(); }
};

// A bar file of `bytes` (whole records) of valid bars, one every `step` minutes from the first
// day a bar may carry on, written a million records at a time.
void writeBarFile(const QString &path, qint64 bytes, int step)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const qint64 records = bytes / 28;
    std::vector<Bar> bars;
    bars.reserve(1000000);
    QDate day(2006, 1, 2);
    int minute = 0;
    for (qint64 k = 0; k < records; ++k) {
        const qint64 date = day.year() * 10000 + day.month() * 100 + day.day();
        const double price = 10 + double(k % 97) * 0.01;
        bars.emplace_back(date, (minute / 60) * 10000 + (minute % 60) * 100, price, price + 0.5,
                          price - 0.5, price + 0.25, 100);
        minute += step;
        if (minute >= 24 * 60) {
            minute = 0;
            day = day.addDays(1);
        }
        if (bars.size() == 1000000 || k + 1 == records) {
            file.write(serialize(bars));
            bars.clear();
        }
    }
}

// The longest stretch the event loop did not turn while work ran, in milliseconds.
template<typename Work> qint64 longestStretchOf(Work &&work)
{
    TurnWatch watch;
    work();
    return qint64(watch.longestMs());
}

// The development server for a case, trusted by the program's settings; false (the case
// skipped) when it does not start.
bool startServer(DevServerFixture &server, benchmark::State &state)
{
    docDir();
    QCoreApplication::setOrganizationName(QStringLiteral("tarnwell-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("hostile"));
    if (!server.start()) {
        state.SkipWithError(qPrintable(server.errorString()));
        return false;
    }
    server.trustInProgramSettings();
    return true;
}

} // namespace

// One signal message of distinct lines, all of one series, filed into an empty store.
static void BM_hostileSignalMessage(benchmark::State &state)
{
    docDir();
    QStringList lines;
    for (int i = 0; i < state.range(0); ++i)
        lines << QStringLiteral("US30|m15|BUY|2026%1-%2|N")
                     .arg(1010 + i / 1440 % 20, 4, 10, QLatin1Char('0'))
                     .arg(i % 1440 / 60 * 10000 + i % 60 * 100, 6, 10, QLatin1Char('0'));
    const QString message = QStringLiteral("siggen") + lines.join(QLatin1Char('\n'));
    const auto emptyStores = [] {
        appData().mGenSignals.clear();
        appData().mTrades.clear();
    };
    emptyStores();
    state.counters["MB"] = peakOf([&] { appData().onData(message); });
    for (auto _ : state) {
        state.PauseTiming();
        emptyStores();
        state.ResumeTiming();
        appData().onData(message);
    }
    state.counters["filed"] = double(appData().mGenSignals.size());
}
BENCHMARK(BM_hostileSignalMessage)
    ->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)
    ->Unit(benchmark::kMillisecond);

// The largest symbol descriptions a download stores, of the shortest lines that make a stock
// record, opened as the symbol directory opens them and looked up as a chart header does.
static void BM_hostileSymInfoDirectory(benchmark::State &state)
{
    const QString path = writeFile("syminfo", repeated("A,,,\n", kSymInfoCap));
    qsizetype stocks = 0;
    const auto open = [&] { stocks = qsizetype(groupSymbols({}, {}, path).stocks.size()); };
    state.counters["MB"] = peakOf(open);
    for (auto _ : state)
        open();
    state.counters["stocks"] = double(stocks);
}
BENCHMARK(BM_hostileSymInfoDirectory)->Unit(benchmark::kMillisecond);

static void BM_hostileSymInfoLookUp(benchmark::State &state)
{
    const QString path = writeFile("syminfo", repeated("A,,,,\n", kSymInfoCap));
    const auto lookUp = [&] { benchmark::DoNotOptimize(findSymInfo(path, QStringLiteral("VNM"))); };
    state.counters["MB"] = peakOf(lookUp);
    for (auto _ : state)
        lookUp();
}
BENCHMARK(BM_hostileSymInfoLookUp)->Unit(benchmark::kMillisecond);

// The largest symbol list a download stores, of one-letter codes.
static void BM_hostileSymList(benchmark::State &state)
{
    const QByteArray text = repeated("A,", kSymListCap);
    const auto parse = [&] { benchmark::DoNotOptimize(parseSymList(text, 26)); };
    state.counters["MB"] = peakOf(parse);
    for (auto _ : state)
        parse();
}
BENCHMARK(BM_hostileSymList)->Unit(benchmark::kMillisecond);

// A bar file at the bound of its kind, stored from its download: memory stays with the pieces,
// and the event loop runs between them.
static void BM_hostileBarFileDownload(benchmark::State &state)
{
    docDir();
    const bool fifteen = state.range(0) == 15;
    const QString name = fifteen ? QStringLiteral("1US30.m15") : QStringLiteral("VNM");
    const QString local = fifteen ? QStringLiteral("US30.m15") : QStringLiteral("VNM");
    const QByteArray gz = gzipCompress(QByteArray(downloadCap(local), '\x01'));
    double peak = 0;
    double longest = 0;
    for (auto _ : state) {
        const PeakMemory memory;
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        qint64 longestGap = 0;
        QTimer turn;
        QObject::connect(&turn, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTurn.restart());
        });
        turn.start(0);
        const bool stored = QCoro::waitFor(storeDownload(name + ".gz", gz, false));
        longestGap = std::max(longestGap, sinceTurn.elapsed());
        if (!stored)
            state.SkipWithError("not stored");
        peak = std::max(peak, memory.megabytes());
        longest = std::max(longest, double(longestGap));
    }
    state.counters["MB"] = peak;
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_hostileBarFileDownload)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->Iterations(1);

// A one-minute file's download whose body is as large as its cap allows (gzip-stored blocks, so
// the body is the size of the file) from the development server: the body goes to the file as
// it arrives, a piece at a time, and never lies in memory whole.
static void BM_hostileBarFileBody(benchmark::State &state)
{
    DevServerFixture server;
    if (!startServer(server, state))
        return;
    const qint64 size = downloadCap(QStringLiteral("VNM")) - 1024 * 1024;
    server.control(QStringLiteral("download-fill %1").arg(size));
    marketState().mServerHost = server.host();
    marketState().mToken = server.demoToken();
    double peak = 0;
    double longest = 0;
    for (auto _ : state) {
        const PeakMemory memory;
        bool stored = false;
        longest = std::max(longest, double(longestStretchOf([&] {
            stored = QCoro::waitFor(downloadFile(QStringLiteral("data"), QStringLiteral("VNM.gz")));
        })));
        if (!stored)
            state.SkipWithError("not stored");
        peak = std::max(peak, memory.megabytes());
    }
    state.counters["MB"] = peak;
    state.counters["longest_ms"] = longest;
    state.counters["body_MB"] = double(size) / 1e6;
}
BENCHMARK(BM_hostileBarFileBody)->Unit(benchmark::kMillisecond)->Iterations(1);

// A raw bar frame of 64 MiB of records: refused before a record is decoded.
static void BM_hostileRawFrame(benchmark::State &state)
{
    const QByteArray frame = "VNM\n" + QByteArray(qsizetype(64) * 1024 * 1024 / 28 * 28, '\x01');
    const auto read = [&] { benchmark::DoNotOptimize(readBarFrame(frame)); };
    state.counters["MB"] = peakOf(read);
    for (auto _ : state)
        read();
}
BENCHMARK(BM_hostileRawFrame)->Unit(benchmark::kMillisecond);

// The largest text the feed socket takes, of bar lines of distinct codes that no window shows:
// a bounded number of "unsub" commands.
static void BM_hostileUnknownCodes(benchmark::State &state)
{
    QString text;
    for (int c = 0; text.size() < kFeedMessageCap - 64; ++c)
        text += QStringLiteral("240105093000;X%1;10;11;9;10;100\n").arg(c);
    AppData &app = appData();
    app.mChannel.reset(new QWebSocket());
    app.mSubscription = FeedSubscription{};
    qsizetype sent = 0;
    const FeedSender before = setFeedSender([&sent](const QString &) { ++sent; });
    const auto dispatch = [&] {
        sent = 0;
        app.onData(text);
    };
    state.counters["MB"] = peakOf(dispatch);
    for (auto _ : state)
        dispatch();
    setFeedSender(before);
    app.mSubscription.reset();
    app.mChannel.reset();
    state.counters["unsub"] = double(sent);
}
BENCHMARK(BM_hostileUnknownCodes)->Unit(benchmark::kMillisecond);

// A price adjustment of the longest history a download stores: the one-minute and the
// fifteen-minute file at their bounds, scaled for a W1 chart, which then loads again.
static void BM_hostileAdjustment(benchmark::State &state)
{
    const QString dir = docDir().path();
    const QString code = QStringLiteral("VNM");
    marketState().mFxSymsName.clear();
    marketState().mSymAdjInfo.clear();
    // No test reaches a server: downloads are held back.
    marketState().mRateLimitTick = coreState().mTick;
    double peak = 0;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeBarFile(dir + "/" + code, downloadCap(code), 1);
        writeBarFile(dir + "/" + code + ".m15", downloadCap(code + ".m15"), 15);
        auto symbol = std::make_shared<Symbol>(code);
        symbol->mTF = 7200;
        const qint64 date = wallClockToday().year() * 10000 + 101;
        state.ResumeTiming();
        const PeakMemory memory;
        TurnWatch watch;
        if (!QCoro::waitFor(symbol->adjustAt(date, 0.5)))
            state.SkipWithError("not adjusted");
        peak = std::max(peak, memory.megabytes());
        longest = std::max(longest, watch.longestMs());
    }
    state.counters["MB"] = peak;
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_hostileAdjustment)->Unit(benchmark::kMillisecond)->Iterations(1);

// A chart window opened on a code whose files are at their bounds: the load of an m1 and of a
// W1 chart (the most of the fifteen-minute file a load reads, folded into weeks).
static void BM_hostileOpenAtBound(benchmark::State &state)
{
    const QString dir = docDir().path();
    const QString code = QStringLiteral("FPT");
    marketState().mFxSymsName.clear();
    marketState().mSymAdjInfo.clear();
    marketState().mRateLimitTick = coreState().mTick;
    writeBarFile(dir + "/" + code, downloadCap(code), 1);
    writeBarFile(dir + "/" + code + ".m15", downloadCap(code + ".m15"), 15);
    double peak = 0;
    double longest = 0;
    for (auto _ : state) {
        auto symbol = std::make_shared<Symbol>(code);
        symbol->mTF = int(state.range(0));
        const PeakMemory memory;
        TurnWatch watch;
        if (!QCoro::waitFor(symbol->loadData()) || symbol->getDrawBars().empty())
            state.SkipWithError("not loaded");
        peak = std::max(peak, memory.megabytes());
        longest = std::max(longest, watch.longestMs());
    }
    state.counters["MB"] = peak;
    state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_hostileOpenAtBound)->Arg(1)->Arg(7200)->Unit(benchmark::kMillisecond)->Iterations(5);

// Analytics of distinct days beyond what the store keeps, filed with 0 or 10 chart windows open:
// a reply of 100,000 lines, and the largest "ana" message the feed takes.
static QStringList analyticsDays(qsizetype count)
{
    QStringList lines;
    lines.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        lines << QStringLiteral("%1|b;VNM;FPT;SSI|s;HPG;MWG|ts;%2|mk")
                     .arg(20000000 + i, 8, 10, QLatin1Char('0'))
                     .arg(i % 1000);
    return lines;
}

static void hostileAnalytics(benchmark::State &state, const std::function<void()> &file)
{
    docDir();
    appData().mDeviceID = QStringLiteral("bench-device");
    BenchWindows windows;
    for (int k = 0; k < state.range(0); ++k)
        windows.symbols.push_back(std::make_shared<Symbol>(k % 2 ? "VNM" : "HPG"));
    marketState().windows = [&windows] { return &windows; };
    const auto run = [&] {
        appData().mAnalytics.clear();
        file();
    };
    state.counters["MB"] = peakOf(run);
    for (auto _ : state)
        run();
    state.counters["stored"] = double(appData().mAnalytics.size());
    marketState().windows = nullptr;
    appData().mAnalytics.clear();
}

static void BM_hostileAnalyticsReply(benchmark::State &state)
{
    const QStringList lines = analyticsDays(100000);
    hostileAnalytics(state, [&] { appData().addAna(lines); });
}
BENCHMARK(BM_hostileAnalyticsReply)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

static void BM_hostileAnalyticsMessage(benchmark::State &state)
{
    QString message = QStringLiteral("ana");
    for (const QString &line : analyticsDays(100000)) {
        if (message.size() + line.size() + 1 > kFeedMessageCap)
            break;
        message += line + QLatin1Char('\n');
    }
    message.chop(1);
    hostileAnalytics(state, [&] { appData().onData(message); });
}
BENCHMARK(BM_hostileAnalyticsMessage)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

// The largest lines reply a pull takes, from the development server, read and filed as a sign-in
// files it: the analytics pull's reply made of lines of the given length (1 character: the most
// lines a byte), against the body limit of the reply.
static void BM_hostileLinesReply(benchmark::State &state)
{
    DevServerFixture server;
    if (!startServer(server, state))
        return;
    server.control(QStringLiteral("reply-fill /getana %1 %2").arg(state.range(0)).arg(state.range(1)));
    AppData &app = appData();
    app.mServerHost = server.host();
    app.mToken = server.demoToken();
    double peak = 0;
    double longest = 0;
    qint64 failures = -1;
    for (auto _ : state) {
        app.mAnalytics.clear();
        app.mGenSignals.clear();
        app.mTrades.clear();
        const PeakMemory memory;
        longest = std::max(longest, double(longestStretchOf([&] {
            failures = QCoro::waitFor([]() -> QCoro::Task<qint64> {
                try {
                    co_return co_await appData().pullAnaSiggen();
                } catch (const std::exception &) {
                    co_return -1; // the reply was not taken: the pull ended with an error
                }
            }());
        })));
        peak = std::max(peak, memory.megabytes());
    }
    state.counters["MB"] = peak;
    state.counters["longest_ms"] = longest;
    state.counters["body_MB"] = double(state.range(0)) / 1e6;
    state.counters["taken"] = failures == 0 ? 1 : 0;
    app.mAnalytics.clear();
}
BENCHMARK(BM_hostileLinesReply)
    ->Args({64LL << 20, 40}) // the one limit every reply had before: refused as it arrives
    ->Args({kLinesReplyBytes, 40})
    ->Args({kLinesReplyBytes, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A history fetch of a world code that trades round the clock, merged into its instrument and
// saved: the minutes of 150 days as the development server makes them (argument 0), or a reply
// that inflates to the given size of records, stored uncompressed so that the body is as large.
static void BM_hostileHistoryReply(benchmark::State &state)
{
    DevServerFixture server;
    if (!startServer(server, state))
        return;
    if (state.range(0) > 0)
        server.control(QStringLiteral("reply-fill /update %1").arg(state.range(0)));
    marketState().mServerHost = server.host();
    marketState().mToken = server.demoToken();
    marketState().mFxSymsName = {QStringLiteral("US30")};
    coreState().feedConnected = [] { return true; };
    const FeedSender before = setFeedSender([](const QString &) {});
    double peak = 0;
    double longest = 0;
    std::size_t held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The files end with the bar the instrument holds, so that the merge saves what it gets.
        const QDate from = QDate(2026, 12, 15).addDays(-150);
        const Bar last(from.year() * 10000 + from.month() * 100 + from.day(), 100000, 10, 10.5, 9.5,
                       10.25, 100);
        writeFile(QStringLiteral("US30"), serialize({last}));
        writeFile(QStringLiteral("US30.m15"), serialize({last}));
        auto symbol = std::make_shared<Symbol>(QStringLiteral("US30"));
        static_cast<void>(symbol->isFx()); // the wire name with its leading 1
        symbol->mTF = 1;
        symbol->mT1Bars = {last};
        state.ResumeTiming();
        const PeakMemory memory;
        longest = std::max(longest, double(longestStretchOf([&] {
            QCoro::waitFor(symbol->sendHistoryCmd(QString(), false));
        })));
        peak = std::max(peak, memory.megabytes());
        held = symbol->mT1Bars.size();
    }
    setFeedSender(before);
    coreState().feedConnected = nullptr;
    marketState().mFxSymsName.clear();
    state.counters["MB"] = peak;
    state.counters["longest_ms"] = longest;
    state.counters["taken"] = held > 1 ? 1 : 0;
}
BENCHMARK(BM_hostileHistoryReply)
    ->Arg(0)
    ->Arg(24LL << 20) // the cap before: refused as it arrives
    ->Arg(kHistoryReplyCap)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

namespace {

// A host of the bench's own answering every request with the reply given, trusted by the
// program's settings and made the server in use; false (the case skipped) when it does not
// start.
bool startReplyHost(ReplyHost &host, benchmark::State &state)
{
    docDir();
    QCoreApplication::setOrganizationName(QStringLiteral("tarnwell-bench"));
    QCoreApplication::setApplicationName(QStringLiteral("hostile"));
    if (!host.start()) {
        state.SkipWithError(qPrintable(host.errorString()));
        return false;
    }
    host.trustInProgramSettings();
    marketState().mServerHost = host.host();
    marketState().mToken = QStringLiteral("token");
    return true;
}

// A one-minute file's download that is not stored: its peak memory and longest stretch.
void downloadNotStored(benchmark::State &state)
{
    double peak = 0;
    double longest = 0;
    for (auto _ : state) {
        const PeakMemory memory;
        bool stored = true;
        longest = std::max(longest, double(longestStretchOf([&] {
            stored = QCoro::waitFor(downloadFile(QStringLiteral("data"), QStringLiteral("VNM.gz")));
        })));
        if (stored)
            state.SkipWithError("stored");
        peak = std::max(peak, memory.megabytes());
    }
    state.counters["MB"] = peak;
    state.counters["longest_ms"] = longest;
}

} // namespace

// A download refused with a status of 500 and a body of 200 MB (its length announced, or to the
// close of the connection): the body of a refusal is held up to 64 KiB only, then dropped with
// the rest of the transfer.
static void BM_hostileRefusedDownloadBody(benchmark::State &state)
{
    ReplyHost host;
    if (!startReplyHost(host, state))
        return;
    const qint64 size = 200'000'000;
    const std::pair<QByteArray, QByteArray> end =
        state.range(0) == 0 ? std::pair<QByteArray, QByteArray>{"Content-Length",
                                                                QByteArray::number(size)}
                            : std::pair<QByteArray, QByteArray>{"Connection", "close"};
    host.answer(ReplyHost::head(500, {end}), {}, size);
    downloadNotStored(state);
}
BENCHMARK(BM_hostileRefusedDownloadBody)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// A one-minute file's download at its cap (308 MB inflated) cut short at its last bytes, or
// refused at its cap: what was written is discarded, and the close of the file while the kernel
// frees it runs on the disk thread.
static void BM_hostileDiscardedDownload(benchmark::State &state)
{
    ReplyHost host;
    if (!startReplyHost(host, state))
        return;
    const qsizetype cap = downloadCap(QStringLiteral("VNM"));
    const bool cut = state.range(0) == 0;
    const QByteArray gz = gzipCompress(QByteArray(cut ? cap : cap + 1024 * 1024, '\x01'));
    const QByteArray length = QByteArray::number(gz.size());
    host.answer(ReplyHost::head(200, {{"Content-Length", length}}), cut ? gz.chopped(8) : gz);
    downloadNotStored(state);
}
BENCHMARK(BM_hostileDiscardedDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// One window of VNM open on 600 minutes, its history up to date, as the feed's readers see it
// through the market state until the windows go.
static void openVnmWindow(BenchWindows &windows)
{
    auto symbol = std::make_shared<Symbol>(QStringLiteral("VNM"));
    symbol->mT1Bars = sampleMinutes(20261215, 900, 1459);
    symbol->mUpdaterScheduler = CompletionHandle::create();
    symbol->mUpdaterScheduler->complete(true);
    windows.symbols.push_back(symbol);
    marketState().windows = [&windows] { return &windows; };
}

// Bar lines of VNM, distinct minutes from a day on, up to `room` characters.
static QString vnmBarLines(qsizetype room)
{
    QString text;
    for (QDateTime at(QDate(2026, 12, 16), QTime(0, 0)); text.size() < room; at = at.addSecs(60))
        text += at.toString(QStringLiteral("yyMMddhhmmss")) + QStringLiteral(";VNM;10;11;9;10;100\n");
    return text;
}

// The largest text of each kind the feed socket takes, dispatched with one window of the code
// open on 600 minutes: its bar lines (distinct minutes of the code), its market depth, a
// dashboard and an error reply.
static void BM_hostileFeedText(benchmark::State &state)
{
    docDir();
    BenchWindows windows;
    openVnmWindow(windows);
    QString text;
    const qsizetype room = kFeedMessageCap - 64;
    switch (state.range(0)) {
    case 0:
        text = vnmBarLines(room);
        break;
    case 1:
        text = QStringLiteral("VNM[");
        for (int k = 0; text.size() < room; ++k)
            text += QStringLiteral("%1|%2|").arg(10 + k % 90).arg(k);
        text += QLatin1Char(']');
        break;
    case 2:
        text = QStringLiteral("dashboard20261215|");
        while (text.size() < room)
            text += QStringLiteral("VNINDEX;1250.5;+3.2|");
        break;
    default:
        text = QStringLiteral("error VNM ");
        text += QString(room, QLatin1Char('x'));
        break;
    }
    double longest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        appData().onData(text);
        longest = std::max(longest, double(clock.elapsed()));
    }
    state.counters["longest_ms"] = longest;
    marketState().windows = nullptr;
}
BENCHMARK(BM_hostileFeedText)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same bar lines as they come: over a WebSocket of the loopback, received and dispatched,
// the longest stretch of the event loop from the first frame to the dispatch's end.
static void BM_hostileFeedTextReceived(benchmark::State &state)
{
    docDir();
    BenchWindows windows;
    openVnmWindow(windows);
    const QString text = vnmBarLines(kFeedMessageCap - 64);
    QWebSocketServer server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode);
    server.listen(QHostAddress(QStringLiteral("127.0.0.1")));
    QWebSocket *peer = nullptr;
    QObject::connect(&server, &QWebSocketServer::newConnection,
                     [&] { peer = server.nextPendingConnection(); });
    QWebSocket client;
    client.setMaxAllowedIncomingMessageSize(quint64(kFeedMessageCap));
    client.setMaxAllowedIncomingFrameSize(quint64(kFeedMessageCap));
    int received = 0;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString &message) {
        appData().onData(message);
        ++received;
    });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
    QElapsedTimer wait;
    wait.start();
    while ((!peer || client.state() != QAbstractSocket::ConnectedState) && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!peer) {
        state.SkipWithError("no connection");
        return;
    }
    double longest = 0;
    for (auto _ : state) {
        const int before = received;
        longest = std::max(longest, double(longestStretchOf([&] {
            peer->sendTextMessage(text);
            QElapsedTimer clock;
            clock.start();
            while (received == before && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        })));
    }
    state.counters["longest_ms"] = longest;
    marketState().windows = nullptr;
}
BENCHMARK(BM_hostileFeedTextReceived)->Unit(benchmark::kMillisecond)->Iterations(3);
