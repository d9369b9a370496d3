// Start-up and memory of the real program against the development server, as a user starts it:
// from process start to the first chart painted with bars (the files already downloaded), and
// the peak memory with ten windows of different codes. Run through bench/startup.sh, which gives
// it an X server of its own.
#include "chart/window/layout_store.h"
#include "common/app_runner.h"
#include "common/devserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace {

const QStringList kTenCodes{"VN30F1M", "FPT", "VNM", "HPG", "VCB", "MWG", "ACB", "SSI", "VIC", "MSN"};

void say(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// A layout of the codes' windows in a grid over the home area.
QString gridLayout(const QStringList &codes)
{
    std::vector<QString> texts;
    for (int i = 0; i < codes.size(); ++i) {
        ChartWindowSetting record;
        record.sym = codes.at(i);
        record.tf = i % 2 ? QStringLiteral("m5") : QStringLiteral("D1");
        record.isMaster = i == 0;
        record.currentWidth = 380;
        record.currentHeight = 300;
        record.x = (i % 4) * 390;
        record.y = (i / 4) * 310;
        texts.push_back(chartSettingText(record, record.idc));
    }
    return layoutText(texts);
}

bool connectAll(DevServerFixture &server, const QStringList &codes)
{
    for (const QString &code : codes)
        if (!waitUntil([&] { return hasSubscription(server, code); }, 60000))
            return false;
    return true;
}

// kB from the line "key: N kB" of the process's status.
qint64 statusKb(qint64 pid, const char *key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(key)),
                                  QRegularExpression::MultilineOption);
    const auto m = line.match(QString::fromLatin1(status.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

int startUp(DevServerFixture &server, AppProfile &profile)
{
    AppRunner app(profile);
    // A first run downloads the files and stores the layout.
    if (!app.start() || !connectAll(server, {kTenCodes.front()}) || !app.close()) {
        say(QStringLiteral("first run failed: ") + app.log());
        return 1;
    }
    std::vector<qint64> runs;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        if (!app.start())
            return 1;
        // The window is on the screen; now the candles.
        if (!waitUntil([&] { return candleColumns(app.screenshot(QStringLiteral("bench-startup"))) > 40; },
                       20000)) {
            say(QStringLiteral("no candles: ") + app.log());
            return 1;
        }
        runs.push_back(clock.elapsed());
        if (!app.close())
            return 1;
    }
    std::sort(runs.begin(), runs.end());
    QStringList all;
    for (qint64 ms : runs)
        all << QString::number(ms);
    say(QStringLiteral("startup-to-first-chart-with-bars ms: median %1 min %2 (runs %3; goal < 1000)")
            .arg(runs[runs.size() / 2])
            .arg(runs.front())
            .arg(all.join(u' ')));
    return 0;
}

int tenWindows(DevServerFixture &server, AppProfile &profile)
{
    profile.setPreference(layoutPreferenceKey, gridLayout(kTenCodes));
    AppRunner app(profile);
    if (!app.start() || !connectAll(server, kTenCodes)) {
        say(QStringLiteral("ten windows never connected: ") + app.log());
        return 1;
    }
    // Some live rounds after the last history.
    for (int i = 0; i < 5; ++i) {
        server.control(QStringLiteral("tick"));
        QTest::qWait(200);
    }
    (void)app.screenshot(QStringLiteral("bench-ten-windows"));
    const qint64 pid = app.processId();
    say(QStringLiteral("ten-windows memory kB: peak (VmHWM) %1, now (VmRSS) %2 (goal peak < 153600)")
            .arg(statusKb(pid, "VmHWM"))
            .arg(statusKb(pid, "VmRSS")));
    return app.close() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qt(argc, argv);
    DevServerFixture server(frozenServer());
    if (!server.start()) {
        say(server.errorString());
        return 1;
    }
    AppProfile profile(server);
    if (const int failed = startUp(server, profile))
        return failed;
    return tenWindows(server, profile);
}
