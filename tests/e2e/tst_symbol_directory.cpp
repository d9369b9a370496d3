// The real program against the development server: the master window's menu opens the symbol
// directory, the world-index group opens, and the world code picked there replaces the master
// window's code: the feed follows the new code, its candles are on the screen, its bars are on
// disk and the stored layout names it.
#include "core/readers/sym_list.h"
#include "market/sym_info_groups.h"
#include "chart/window/layout_store.h"
#include "common/app_runner.h"
#include "common/devserver.h"

#include <QtTest>

#include <optional>

namespace {

const QString kMaster = QStringLiteral("VN30F1M");
// The master window as the stored layout places it on the home area.
const QRect kFrame(10, 40, 760, 480);
constexpr int kHeader = 50;
// Menu rows are 40 px high under an 8 px margin; the directory is the first entry on a
// desktop.
constexpr int kMenuMargin = 8;
constexpr int kMenuRow = 40;
// The directory's title bar, and the colour of its row dividers (3 px under a group header,
// 1 px between the codes of an open group).
constexpr int kTitleBar = 48;
const QRgb kDivider = qRgb(0xBD, 0xBD, 0xBD);

QPoint menuIcon()
{
    return kFrame.topLeft() + QPoint(10 + 11, kHeader / 2);
}

QPoint directoryEntry()
{
    return QPoint(kFrame.left() + 120, kFrame.top() + kHeader + kMenuMargin + kMenuRow / 2);
}

// The menu's dark picture stands where the chart's white background was.
bool isMenuOpen(const QImage &screen)
{
    return meanLightness(screen, QRect(kFrame.left() + 20, kFrame.top() + kHeader + 60,
                                   kFrame.width() - 40, kFrame.height() - kHeader - 80)) < 110;
}

// A full page's blue title bar across the top of the program's window.
bool isListPage(const QImage &screen)
{
    const QColor bar = screen.pixelColor(screen.width() / 2, kTitleBar / 2);
    return bar.blue() > 200 && bar.red() < 80 && screen.width() > 400;
}

struct Divider
{
    int top = 0;
    int thickness = 0;
};

// The dividers of the page's rows from top to bottom: pixel rows wholly in the divider colour
// (sampled left of the scroll bar).
std::vector<Divider> dividers(const QImage &screen)
{
    const QImage rgb = screen.convertToFormat(QImage::Format_RGB32);
    const auto isDividerLine = [&](int y) {
        for (int x = 4; x < std::min(rgb.width() - 40, 600); x += 6)
            if ((rgb.pixel(x, y) & 0xFFFFFF) != (kDivider & 0xFFFFFF))
                return false;
        return true;
    };
    std::vector<Divider> found;
    for (int y = kTitleBar; y < rgb.height(); ++y) {
        if (!isDividerLine(y))
            continue;
        if (!found.empty() && found.back().top + found.back().thickness == y)
            ++found.back().thickness;
        else
            found.push_back({y, 1});
    }
    return found;
}

std::vector<Divider> thick(const std::vector<Divider> &all)
{
    std::vector<Divider> out;
    for (const Divider &d : all)
        if (d.thickness >= 3)
            out.push_back(d);
    return out;
}

// The middle of the group header at that place of the page, once the page shows that many
// groups.
std::optional<QPoint> groupHeader(const QImage &screen, int group)
{
    const std::vector<Divider> headers = thick(dividers(screen));
    if (int(headers.size()) <= group)
        return std::nullopt;
    const int top = group == 0 ? kTitleBar : headers[group - 1].top + headers[group - 1].thickness;
    return QPoint(120, (top + headers[group].top) / 2);
}

// The middle of the first code row under the group's header, once the group is open: the
// next divider under the header is a thin one.
std::optional<QPoint> firstCodeOf(const QImage &screen, int group)
{
    const std::vector<Divider> all = dividers(screen);
    int headers = 0;
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i].thickness < 3)
            continue;
        if (headers++ < group)
            continue;
        if (all[i + 1].thickness != 1)
            return std::nullopt;
        const int top = all[i].top + all[i].thickness;
        return QPoint(120, (top + all[i + 1].top) / 2);
    }
    return std::nullopt;
}

// Where the world-index group stands on the page and the code of its first row, from the
// symbol lists the program downloaded: the groups without codes are left out of the page.
struct WorldIndices
{
    int group = -1;
    QString firstCode;
};
WorldIndices worldIndicesOf(const AppProfile &profile)
{
    QFile file(profile.docDir() + QStringLiteral("/symlist"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const SymLists lists = parseSymList(file.readAll(), QDate::currentDate().year() % 100);
    const SymInfoGroups groups =
        groupSymbols(lists.local, lists.world, profile.docDir() + QStringLiteral("/syminfo"));
    WorldIndices found;
    found.group = 0;
    for (int i = 0; i < static_cast<int>(SymGroup::WorldIndices); ++i)
        found.group += groups.count(static_cast<SymGroup>(i)) > 0 ? 1 : 0;
    found.firstCode = groups.of(SymGroup::WorldIndices).value(0);
    return found;
}

} // namespace

class TestSymbolDirectory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aWorldCodePickedReplacesTheMasterCode();

private:
    // Waits until the screen passes the check; the last screenshot is saved under the name.
    bool waitForScreen(const QString &name, const std::function<bool(const QImage &)> &check,
                       int timeoutMs = 10000);

    DevServerFixture mServer{frozenServer()};
    std::unique_ptr<AppProfile> mProfile;
    std::unique_ptr<AppRunner> mApp;
    QImage mScreen;
};

void TestSymbolDirectory::initTestCase()
{
    QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
    mProfile = std::make_unique<AppProfile>(mServer);
    placeMasterWindow(*mProfile, kFrame, QSize(1280, 900));
    mApp = std::make_unique<AppRunner>(*mProfile);
}

bool TestSymbolDirectory::waitForScreen(const QString &name,
                                        const std::function<bool(const QImage &)> &check,
                                        int timeoutMs)
{
    return waitUntil([&] { return check(mScreen = mApp->screenshot(name)); }, timeoutMs);
}

void TestSymbolDirectory::aWorldCodePickedReplacesTheMasterCode()
{
    QVERIFY2(mApp->start(), qPrintable(mApp->log()));
    QVERIFY2(waitUntil([&] { return hasSubscription(mServer, kMaster); }, 40000),
             qPrintable(mApp->log()));
    QVERIFY2(
        waitForScreen(
            "symdir-e2e-1-chart", [](const QImage &s) { return candleColumns(s) > 40; }, 30000),
        "no candles, see symdir-e2e-1-chart.png");

    QVERIFY(mApp->click(menuIcon()));
    QVERIFY2(waitForScreen("symdir-e2e-2-menu", isMenuOpen),
             "the menu did not open, see symdir-e2e-2-menu.png");
    QVERIFY(mApp->click(directoryEntry()));
    WorldIndices world;
    QVERIFY2(
        waitUntil([&] { return !(world = worldIndicesOf(*mProfile)).firstCode.isEmpty(); }, 10000),
        "no world index in the program's symbol lists");
    const int group = world.group;
    QVERIFY2(waitForScreen("symdir-e2e-3-directory",
                           [group](const QImage &s) {
                               return isListPage(s) && groupHeader(s, group).has_value();
                           }),
             "no directory with its groups, see symdir-e2e-3-directory.png");

    QVERIFY(mApp->click(*groupHeader(mScreen, group)));
    QVERIFY2(waitForScreen("symdir-e2e-4-world-indices",
                           [group](const QImage &s) { return firstCodeOf(s, group).has_value(); }),
             "the world-index group did not open, see symdir-e2e-4-world-indices.png");

    QVERIFY(mApp->click(*firstCodeOf(mScreen, group)));
    QVERIFY2(waitForScreen("symdir-e2e-5-picked", [](const QImage &s) { return !isListPage(s); }),
             "the directory stayed open, see symdir-e2e-5-picked.png");
    // The window's feed moves from the old code to the new one, whose candles then fill it.
    QVERIFY2(waitUntil([&] { return hasSubscription(mServer, QLatin1Char('1') + world.firstCode); },
                       20000),
             qPrintable(world.firstCode + QStringLiteral(" never subscribed\n") + mApp->log()));
    QVERIFY2(waitUntil([&] { return !hasSubscription(mServer, kMaster); }, 10000),
             "the old code is still followed");
    QVERIFY2(waitForScreen("symdir-e2e-6-world-chart",
                           [](const QImage &s) { return candleColumns(s) > 40; }),
             "no candles of the picked code, see symdir-e2e-6-world-chart.png");
    const BarFileContents bars = readBarFileStrictly(mProfile->minuteFile(world.firstCode));
    QVERIFY2(bars.whole, qPrintable(bars.fault));
    QVERIFY(!bars.bars.empty());

    QVERIFY2(mApp->close(), qPrintable(mApp->log()));
    const std::vector<ChartWindowSetting> stored =
        readLayoutText(mProfile->preference(layoutPreferenceKey).toString());
    QCOMPARE(int(stored.size()), 1);
    QCOMPARE(stored.front().sym, world.firstCode);
}

QTEST_MAIN(TestSymbolDirectory)
#include "tst_symbol_directory.moc"
