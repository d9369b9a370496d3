// How long the real program's interface thread is held while the user turns the mouse wheel back
// through five years of one-minute bars on an m1 chart, against the development server, once with
// the default indicators and once with all sixteen on. Each time the view reaches the oldest bar
// held, the chart reads older records from the bar file and recomputes every indicator over the
// longer list on that thread, then the window paints again.
//
// A thread of the benchmark reads the program's main thread's run time from
// /proc/<pid>/task/<pid>/schedstat every half millisecond and finds the stretches during which the
// thread was on the processor without a break. Run through bench/wheel.sh, which gives it an X
// server of its own.
#include "analysis/indicators/indicator_list.h"
#include "chart/window/layout_store.h"
#include "common/app_runner.h"
#include "common/devserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

namespace {

const QString kCode = QStringLiteral("FPT");
// Five years of calendar days: the server's files hold the weekdays among them, 255 minutes
// each for a code of the local market (9:00-11:30 and 13:00-14:45), about 332,000 minutes.
constexpr int kMinuteDays = 1826;
// The chart window on the home area of a program window of 1280x900.
const QRect kFrame(10, 40, 1260, 850);
constexpr QSize kProgramWindow(1280, 900);
constexpr int kHeader = 50; // the window's own header above its chart
constexpr int kBarsPerNotch = 20;

constexpr qint64 kSamplePeriodNs = 500'000;
constexpr qint64 kTickNs = 4'000'000; // the scheduler's tick

int envInt(const char *name, int byDefault)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : byDefault;
}

void say(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

struct Sample
{
    qint64 wall = 0;   // CLOCK_MONOTONIC
    qint64 run = 0;    // time on the processor
    qint64 wait = 0;   // time runnable, waiting for a processor
    qint64 slices = 0; // times the thread was put on a processor
};

// Reads a thread's schedstat (run time, run-queue wait, time slices, in ns) at a steady period
// on a thread of its own.
class Sampler
{
public:
    ~Sampler() { stop(); }

    bool start(qint64 pid, qint64 tid)
    {
        const QByteArray path =
            QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid).toLatin1();
        mFd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (mFd < 0)
            return false;
        mSamples.clear();
        mSamples.reserve(2'000'000);
        mStop = false;
        mThread = std::thread([this] { loop(); });
        return true;
    }

    void stop()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }

    // Wall time since the thread last ran: its run time or its count of slices moved.
    [[nodiscard]] qint64 idleNs() const { return monotonicNs() - mLastGrowth.load(); }
    [[nodiscard]] const std::vector<Sample> &samples() const { return mSamples; }

private:
    std::optional<Sample> read() const
    {
        char text[128];
        const ssize_t n = ::pread(mFd, text, sizeof text - 1, 0);
        if (n <= 0)
            return std::nullopt;
        text[n] = 0;
        Sample s;
        s.wall = monotonicNs();
        if (std::sscanf(text, "%lld %lld %lld", &s.run, &s.wait, &s.slices) != 3)
            return std::nullopt;
        return s;
    }

    void loop()
    {
        // Ahead of the program's and the machine's other threads, so that the samples keep their
        // period on a loaded machine; its own work is a few microseconds a sample.
        const sched_param fifo{1};
        (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &fifo);
        qint64 next = monotonicNs();
        while (!mStop && mSamples.size() < mSamples.capacity()) {
            const auto s = read();
            if (!s)
                return; // the thread ended
            if (mSamples.empty() || s->run != mSamples.back().run ||
                s->slices != mSamples.back().slices)
                mLastGrowth = s->wall;
            mSamples.push_back(*s);
            next += kSamplePeriodNs;
            const qint64 now = monotonicNs();
            if (next < now)
                next = now; // late: no burst of samples to catch up
            const timespec at{time_t(next / 1'000'000'000), long(next % 1'000'000'000)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        }
    }

    int mFd = -1;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::atomic<qint64> mLastGrowth{0};
    std::vector<Sample> mSamples;
};

struct Stretch
{
    qint64 start = 0;
    qint64 end = 0;
    [[nodiscard]] qint64 length() const { return end - start; }
};

// The stretches during which the thread was on the processor without a break (withWaits: on it
// or waiting in the run queue for it, which a loaded machine adds to what the user waits).
//
// The kernel adds a running thread's time to its counter only at a switch, at some wake-ups on its
// processor and at the scheduler's tick (250 a second here), so the counter of a thread that runs
// on moves in steps of up to 4 ms, and not always by all the wall time between them. The count of
// times the thread was put on a processor moves as it arrives there, and stays while it keeps the
// processor. A step of either happened between the sample that saw it and the one before: a stretch
// begins and ends halfway between them. Between two steps the thread was busy when it never left
// the processor, or when its counter grew by at least 90% of the least wall time there can have
// been between them, by the next step or the one after (a switch does not always bring the counter
// up to date, the next tick does). Busy spans in a row make one stretch; a break shorter than about
// two sample intervals can go unseen.
std::vector<Stretch> busyStretches(const std::vector<Sample> &samples, bool withWaits)
{
    const auto value = [withWaits](const Sample &s) { return s.run + (withWaits ? s.wait : 0); };
    struct Step
    {
        qint64 after; // the last sample before it
        qint64 seen;  // the sample that saw it
        qint64 value;
        qint64 slices;
        [[nodiscard]] qint64 at() const { return (after + seen) / 2; }
    };
    std::vector<Step> steps;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (value(samples[i]) != value(samples[i - 1]) ||
            samples[i].slices != samples[i - 1].slices)
            steps.push_back(
                {samples[i - 1].wall, samples[i].wall, value(samples[i]), samples[i].slices});
    // The least wall time there can have been between the steps: the sampler's own delays do not
    // count against the thread.
    const auto grew = [&steps](std::size_t from, std::size_t to) {
        return double(steps[to].value - steps[from].value) >=
               0.9 * double(steps[to].after - steps[from].seen);
    };
    std::vector<Stretch> out;
    std::optional<Stretch> open;
    for (std::size_t k = 1; k < steps.size(); ++k) {
        const bool busy = steps[k].slices == steps[k - 1].slices || grew(k - 1, k) ||
                          (k + 1 < steps.size() && grew(k - 1, k + 1));
        if (busy && !open) {
            open = Stretch{steps[k - 1].at(), steps[k].at()};
        } else if (busy) {
            open->end = steps[k].at();
        } else if (open) {
            out.push_back(*open);
            open.reset();
        }
    }
    if (open)
        out.push_back(*open);
    return out;
}

std::vector<Stretch> longestFirst(std::vector<Stretch> stretches)
{
    std::sort(stretches.begin(), stretches.end(),
              [](const Stretch &a, const Stretch &b) { return a.length() > b.length(); });
    return stretches;
}

// A file of the folder WHEEL_DUMP names, for the figures' raw data; none when it is unset.
FILE *dumpFile(const QString &name)
{
    const QString dir = qEnvironmentVariable("WHEEL_DUMP");
    return dir.isEmpty() ? nullptr
                         : std::fopen(qPrintable(dir + u'/' + name + QStringLiteral(".txt")), "w");
}

// The samples, one a line: wall, run, wait ns and slices.
void dumpSamples(const std::vector<Sample> &samples, const QString &name)
{
    FILE *out = dumpFile(name);
    if (!out)
        return;
    for (const Sample &s : samples)
        std::fprintf(out, "%lld %lld %lld %lld\n", s.wall, s.run, s.wait, s.slices);
    std::fclose(out);
}

// The longest stretches, one a line: start and end, ns of CLOCK_MONOTONIC, the clock a
// perf record --clockid monotonic gives its samples, which tells what ran in them.
void dumpStretches(const std::vector<Stretch> &longest, const QString &name)
{
    FILE *out = dumpFile(name + QStringLiteral("-stretches"));
    if (!out)
        return;
    for (std::size_t i = 0; i < std::min<std::size_t>(40, longest.size()); ++i)
        std::fprintf(out, "%lld %lld\n", longest[i].start, longest[i].end);
    std::fclose(out);
}

// The samples' intervals: median and 99th percentile, ms.
QString sampleIntervals(const std::vector<Sample> &samples)
{
    std::vector<qint64> gaps;
    for (std::size_t i = 1; i < samples.size(); ++i)
        gaps.push_back(samples[i].wall - samples[i - 1].wall);
    if (gaps.empty())
        return QStringLiteral("no samples");
    std::sort(gaps.begin(), gaps.end());
    return QStringLiteral("median %1 ms, 99th percentile %2 ms, longest %3 ms")
        .arg(ms(gaps[gaps.size() / 2]), 0, 'f', 2)
        .arg(ms(gaps[gaps.size() * 99 / 100]), 0, 'f', 2)
        .arg(ms(gaps.back()), 0, 'f', 2);
}

// The core of WHEEL_CORE, where the program (and the sampler check's load) run alone; -1 unset.
int timingCore()
{
    return envInt("WHEEL_CORE", -1);
}

// Pins the thread to the timing core, when there is one; threads it starts later inherit it.
void pinToCore(qint64 tid)
{
    if (timingCore() < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(timingCore(), &set);
    sched_setaffinity(pid_t(tid), sizeof set, &set);
}

// Pins every thread of the process to the timing core, when there is one.
void pinProcess(qint64 pid)
{
    for (const QString &tid : QDir(QStringLiteral("/proc/%1/task").arg(pid))
                                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        pinToCore(tid.toLongLong());
}

// The processor time of every thread the process has had, ms.
double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 /
           double(sysconf(_SC_CLK_TCK));
}

// The program's resident memory (VmRSS), MB.
double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    }
    return 0;
}

// The length of the stretch that overlaps [start, end) the most.
qint64 overlapping(const std::vector<Stretch> &stretches, qint64 start, qint64 end)
{
    qint64 best = 0;
    const Stretch *found = nullptr;
    for (const Stretch &s : stretches) {
        const qint64 common = std::min(s.end, end) - std::max(s.start, start);
        if (common > best) {
            best = common;
            found = &s;
        }
    }
    return found ? found->length() : 0;
}

// The sampler against a known load: a thread of this process spins for known wall times with
// sleeps between them (three of them 3 and 2 ms apart, which must read as three); each spin should
// read as one stretch of its length.
bool checkSampler()
{
    struct Spin
    {
        int ms;
        int sleepAfterMs;
    };
    const std::vector<Spin> plan{{3, 80},   {8, 80}, {16, 80}, {33, 80}, {60, 80},
                                 {120, 80}, {20, 3}, {20, 2},  {20, 80}};
    std::atomic<qint64> tid{0};
    std::atomic<bool> go{false};
    std::vector<std::pair<qint64, qint64>> spins; // wall start, end
    std::vector<qint64> spinCpu;                  // the thread's own processor time a spin
    std::thread load([&] {
        tid = qint64(::syscall(SYS_gettid));
        pinToCore(tid);
        while (!go)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (const Spin &spin : plan) {
            timespec c0{}, c1{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
            const qint64 start = monotonicNs();
            while (monotonicNs() < start + qint64(spin.ms) * 1'000'000) {
            }
            const qint64 end = monotonicNs();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
            spins.emplace_back(start, end);
            spinCpu.push_back((qint64(c1.tv_sec) - c0.tv_sec) * 1'000'000'000 + c1.tv_nsec -
                              c0.tv_nsec);
            std::this_thread::sleep_for(std::chrono::milliseconds(spin.sleepAfterMs));
        }
    });
    while (!tid)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Sampler sampler;
    const bool started = sampler.start(::getpid(), tid);
    go = true;
    load.join();
    sampler.stop();
    if (!started) {
        say(QStringLiteral("sampler check: cannot read the thread's schedstat"));
        return false;
    }
    dumpSamples(sampler.samples(), QStringLiteral("sampler-check"));
    const std::vector<Stretch> running = busyStretches(sampler.samples(), false);
    const std::vector<Stretch> held = busyStretches(sampler.samples(), true);
    QStringList rows;
    qint64 worst = 0;
    for (std::size_t i = 0; i < spins.size(); ++i) {
        const auto [start, end] = spins[i];
        const qint64 onCpu = overlapping(running, start, end);
        const qint64 withWaits = overlapping(held, start, end);
        worst = std::max(worst, std::abs(withWaits - (end - start)));
        rows << QStringLiteral("%1 (%2 on the processor) as %3 / %4")
                    .arg(ms(end - start), 0, 'f', 1)
                    .arg(ms(spinCpu[i]), 0, 'f', 1)
                    .arg(ms(onCpu), 0, 'f', 1)
                    .arg(ms(withWaits), 0, 'f', 1);
    }
    say(QStringLiteral("sampler check ms: spins of %1 (stretch on the processor / with waits); "
                       "largest error with waits %2 ms; sample intervals %3")
            .arg(rows.join(QStringLiteral(", ")))
            .arg(ms(worst), 0, 'f', 1)
            .arg(sampleIntervals(sampler.samples())));
    return true;
}

// Every indicator's switch on, in the form the layout stores the window's switches.
JsonNode allIndicatorsOn()
{
    JsonNode idc = JsonNode::object();
    for (const auto &indicator : makeIndicators())
        idc.insert(QStringLiteral("idc.") + indicator->mName, JsonNode::fromBool(true));
    return idc;
}

void placeChart(AppProfile &profile, bool allIndicators)
{
    ChartWindowSetting record = defaultMasterSetting();
    record.sym = kCode;
    record.tf = QStringLiteral("m1");
    record.idc = allIndicators ? allIndicatorsOn() : JsonNode::object();
    placeMasterWindow(profile, record, kFrame, kProgramWindow);
}

// The window's chart area as the screen shows it now, without saving it.
QImage chartArea(const AppRunner &app)
{
    const QRect window = app.windowGeometry();
    const QRect area = kFrame.adjusted(0, kHeader, 0, 0).translated(window.topLeft());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

bool startWithCandles(DevServerFixture &server, AppRunner &app, const QString &shot)
{
    if (!app.start() || !waitUntil([&] { return hasSubscription(server, kCode); }, 60000) ||
        !waitUntil([&] { return candleColumns(app.screenshot(shot)) > 40; }, 30000)) {
        say(QStringLiteral("no chart with candles (see %1.png): %2").arg(shot, app.log()));
        return false;
    }
    return true;
}

qint64 fileBars(const AppProfile &profile)
{
    return QFileInfo(profile.minuteFile(kCode)).size() / barRecordSize;
}

// perf record of the program's main thread while it scrolls, with the stacks and the clock of the
// samples, when WHEEL_PERF names a folder for its data.
std::unique_ptr<QProcess> startPerf(qint64 pid, const QString &name)
{
    const QString dir = qEnvironmentVariable("WHEEL_PERF");
    if (dir.isEmpty())
        return nullptr;
    auto perf = std::make_unique<QProcess>();
    perf->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    perf->start(QStringLiteral("perf"),
                {QStringLiteral("record"), QStringLiteral("--call-graph"),
                 QStringLiteral("dwarf,16384"), QStringLiteral("--clockid"),
                 QStringLiteral("monotonic"), QStringLiteral("-F"), QStringLiteral("500"),
                 QStringLiteral("-t"), QString::number(pid), QStringLiteral("-o"),
                 dir + u'/' + name + QStringLiteral(".data")});
    if (!perf->waitForStarted(5000))
        return nullptr;
    QTest::qWait(500);
    return perf;
}

void stopPerf(std::unique_ptr<QProcess> perf)
{
    if (!perf)
        return;
    ::kill(pid_t(perf->processId()), SIGINT);
    perf->waitForFinished(60000);
}

// How the wheel went.
struct Turned
{
    bool reached = false; // the screen stopped changing while the wheel still turned
    qint64 start = 0;     // ns of CLOCK_MONOTONIC
    qint64 wallMs = 0;    // to the far end: the last look at the screen that saw it change
    qint64 notches = 0;   // in all
    qint64 notchesToEnd = 0;
    double programCpuMs = 0; // every thread of the program, to the far end
};

// Turns the wheel towards older bars over the chart, in bursts of notches, until the chart stops
// changing for a couple of seconds (the oldest bars reached) or the time limit passes.
Turned turnBack(AppRunner &app, qint64 pid, const Sampler &sampler)
{
    const int burst = std::max(1, envInt("WHEEL_BURST", 10));
    const int pauseMs = envInt("WHEEL_PAUSE_MS", 15);
    const qint64 limitMs = qint64(envInt("WHEEL_LIMIT_S", 600)) * 1000;
    Turned turned;
    turned.start = monotonicNs();
    const double cpuBefore = processCpuMs(pid);
    QElapsedTimer clock;
    clock.start();
    QImage shown = chartArea(app);
    qint64 lastLook = 0;
    qint64 stillSince = -1; // ms since the start, while the screen has not changed
    while (clock.elapsed() < limitMs) {
        if (!app.wheel(kFrame.center(), burst))
            break;
        turned.notches += burst;
        // Paced so the program keeps up: each burst waits until the thread has been off the
        // processor for two ticks, so that one burst's work never runs on into the next one's.
        QTest::qWait(pauseMs);
        QElapsedTimer wait;
        wait.start();
        while (sampler.idleNs() < 2 * kTickNs && wait.elapsed() < 500)
            QTest::qWait(1);
        if (clock.elapsed() - lastLook < 500)
            continue;
        lastLook = clock.elapsed();
        const QImage now = chartArea(app);
        if (now != shown) {
            shown = now;
            stillSince = -1;
            turned.wallMs = lastLook;
            turned.notchesToEnd = turned.notches;
            turned.programCpuMs = processCpuMs(pid) - cpuBefore;
        } else if (stillSince < 0) {
            stillSince = lastLook;
        } else if (lastLook - stillSince >= 2500) {
            turned.reached = true;
            return turned;
        }
    }
    turned.wallMs = clock.elapsed();
    turned.notchesToEnd = turned.notches;
    turned.programCpuMs = processCpuMs(pid) - cpuBefore;
    return turned;
}

// The figures of a scroll, one a line; the stretches also go to WHEEL_DUMP's folder as name.
void report(const QString &label, const QString &name, double goalMs, const Turned &turned,
            const std::vector<Sample> &samples, qint64 fileBars)
{
    const std::vector<Stretch> running = longestFirst(busyStretches(samples, false));
    const std::vector<Stretch> held = longestFirst(busyStretches(samples, true));
    dumpStretches(running, name);
    const auto longest = [](const std::vector<Stretch> &all) {
        return all.empty() ? 0.0 : ms(all.front().length());
    };
    const auto five = [&turned](const std::vector<Stretch> &all) {
        QStringList texts;
        for (std::size_t i = 0; i < std::min<std::size_t>(5, all.size()); ++i)
            texts << QStringLiteral("%1 ms at %2 s")
                         .arg(ms(all[i].length()), 0, 'f', 1)
                         .arg(double(all[i].start - turned.start) / 1e9, 0, 'f', 2);
        return texts.join(QStringLiteral(", "));
    };
    const auto over = [goalMs](const std::vector<Stretch> &all) {
        return std::count_if(all.begin(), all.end(),
                             [goalMs](const Stretch &s) { return ms(s.length()) > goalMs; });
    };
    // The main thread's counters where the chart reached the far end.
    const qint64 endAt = turned.start + turned.wallMs * 1'000'000;
    const auto end = std::lower_bound(samples.begin(), samples.end(), endAt,
                                      [](const Sample &s, qint64 t) { return s.wall < t; });
    const Sample &last = end == samples.end() ? samples.back() : *end;
    say(QStringLiteral("wheel %1: %2")
            .arg(label, turned.reached
                            ? QStringLiteral("reached the first minutes of the file")
                            : QStringLiteral("gave up after %1 s, the chart still moving")
                                  .arg(double(turned.wallMs) / 1000, 0, 'f', 0)));
    say(QStringLiteral(
            "wheel %1 longest stretch on the processor ms: %2 (goal <= %3; %4 stretches over it)")
            .arg(label)
            .arg(longest(running), 0, 'f', 1)
            .arg(goalMs)
            .arg(over(running)));
    say(QStringLiteral("wheel %1 five longest stretches: %2").arg(label, five(running)));
    say(QStringLiteral("wheel %1 longest stretch on the processor or waiting for it ms: %2 (%3 "
                       "over the goal); "
                       "five longest: %4")
            .arg(label)
            .arg(longest(held), 0, 'f', 1)
            .arg(over(held))
            .arg(five(held)));
    say(QStringLiteral("wheel %1 main thread processor time over the scroll ms: %2 (waiting for a "
                       "processor %3; "
                       "the whole program %4)")
            .arg(label)
            .arg(ms(last.run - samples.front().run), 0, 'f', 0)
            .arg(ms(last.wait - samples.front().wait), 0, 'f', 0)
            .arg(turned.programCpuMs, 0, 'f', 0));
    say(QStringLiteral("wheel %1 notches: %2 to the far end (%3 bars each: %4), %5 in all; the "
                       "file holds %6 bars")
            .arg(label)
            .arg(turned.notchesToEnd)
            .arg(kBarsPerNotch)
            .arg(turned.notchesToEnd * kBarsPerNotch)
            .arg(turned.notches)
            .arg(fileBars));
    say(QStringLiteral("wheel %1 scroll wall time s: %2 (bursts of %3 notches; samples every %4)")
            .arg(label)
            .arg(double(turned.wallMs) / 1000, 0, 'f', 1)
            .arg(std::max(1, envInt("WHEEL_BURST", 10)))
            .arg(sampleIntervals(samples)));
}

// One run of the program: its chart scrolled back with the wheel and the figures printed.
int scrollBack(DevServerFixture &server, AppProfile &profile, bool allIndicators)
{
    const QString label = allIndicators ? QStringLiteral("all sixteen indicators")
                                        : QStringLiteral("default indicators");
    const QString shot =
        allIndicators ? QStringLiteral("bench-wheel-all") : QStringLiteral("bench-wheel-default");
    placeChart(profile, allIndicators);
    AppRunner app(profile);
    if (!startWithCandles(server, app, shot + QStringLiteral("-start")))
        return 1;
    QTest::qWait(2000); // the start's own work done
    const qint64 pid = app.processId();
    pinProcess(pid);
    const double residentBefore = residentMb(pid);
    auto perf = startPerf(pid, shot);
    Sampler sampler;
    if (!sampler.start(pid, pid)) {
        say(QStringLiteral("cannot read the program's schedstat"));
        return 1;
    }
    const Turned turned = turnBack(app, pid, sampler);
    sampler.stop();
    stopPerf(std::move(perf));
    dumpSamples(sampler.samples(), shot);
    (void)app.screenshot(shot);
    if (sampler.samples().size() < 2 || turned.notches == 0) {
        say(QStringLiteral("the wheel did not turn or nothing was sampled: ") + app.log());
        return 1;
    }
    report(label, shot, allIndicators ? 33 : 16, turned, sampler.samples(), fileBars(profile));
    QTest::qWait(2000); // the program at rest
    const double residentAfter = residentMb(pid);
    say(QStringLiteral("wheel %1 resident memory MB: %2 before the scroll, %3 after it (%4 more)")
            .arg(label)
            .arg(residentBefore, 0, 'f', 1)
            .arg(residentAfter, 0, 'f', 1)
            .arg(residentAfter - residentBefore, 0, 'f', 1));
    if (!app.close()) {
        say(QStringLiteral("the program did not close: ") + app.log());
        return 1;
    }
    return turned.reached ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qt(argc, argv);
    if (!checkSampler())
        return 1;
    if (qEnvironmentVariableIsSet("WHEEL_CHECK_ONLY"))
        return 0;
    DevServerFixture server(
        frozenServer({QStringLiteral("--minute-days"), QString::number(kMinuteDays)}));
    if (!server.start()) {
        say(server.errorString());
        return 1;
    }
    AppProfile profile(server);
    placeChart(profile, false);
    {
        // A first run downloads the files.
        AppRunner app(profile);
        if (!startWithCandles(server, app, QStringLiteral("bench-wheel-download")))
            return 1;
        QTest::qWait(3000);
        if (!app.close()) {
            say(QStringLiteral("first run did not close: ") + app.log());
            return 1;
        }
    }
    const BarFileContents file = readBarFileStrictly(profile.minuteFile(kCode));
    if (!file.whole) {
        say(QStringLiteral("the downloaded file is not whole: ") + file.fault);
        return 1;
    }
    say(QStringLiteral(
            "wheel file: %1 bytes, %2 one-minute bars from %3 to %4 (%5 calendar days asked for)")
            .arg(QFileInfo(profile.minuteFile(kCode)).size())
            .arg(file.bars.size())
            .arg(file.bars.front().mDateTime)
            .arg(file.bars.back().mDateTime)
            .arg(kMinuteDays));
    int failed = 0;
    for (const bool all : {false, true})
        failed = std::max(failed, scrollBack(server, profile, all));
    return failed;
}
