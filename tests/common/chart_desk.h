#pragma once
// One chart window shown on the home area of an offscreen top-level widget, for tests that
// drive the header and the overlays with real input events.
#include "chart/overlays/chart_overlays.h"
#include "chart/widgets/fit_text_field.h"
#include "chart/window/chart_header.h"
#include "chart/window/chart_window_state.h"
#include "chart/window/home_area.h"
#include "chart/window/mdi_controller.h"
#include "common/chart_fixture.h"
#include "common/test_paths.h"

#include <QtTest>

namespace chart_fixture {

struct ChartDesk
{
    HomeArea home;
    ChartWindow *window = nullptr;

    // bars, when given, are in the instrument before its view is made, so the view finds them
    // loaded and starts no load.
    explicit ChartDesk(const QString &code, QRectF frame = {0, 0, 500, 300},
                       std::vector<Bar> bars = {})
    {
        appData().mMdiController = std::make_unique<MdiController>();
        ChartWindowSetting s;
        s.sym = code;
        s.tf = QStringLiteral("D1");
        s.x = frame.x();
        s.y = frame.y();
        s.currentWidth = frame.width();
        s.currentHeight = frame.height();
        window = appData().mMdiController->addWindow(s);
        if (!bars.empty()) {
            window->symbol->mT1Bars = bars;
            window->symbol->mTnBars = std::move(bars);
            window->symbol->mTF = 1440;
        }
        home.resize(900, 700);
        home.show();
        home.rebuild();
        if (!QTest::qWaitForWindowExposed(&home))
            qWarning("home area not exposed");
    }
    ~ChartDesk()
    {
        appData().mMdiController.reset();
        QCoreApplication::processEvents();
    }
    ChartDesk(const ChartDesk &) = delete;
    ChartDesk &operator=(const ChartDesk &) = delete;

    [[nodiscard]] ChartWindowState *view() const { return window->state; }
    [[nodiscard]] ChartOverlays *overlays() const { return view()->overlays(); }
    [[nodiscard]] FitTextField *field() const { return view()->header()->symbolField(); }
    void focusEntry() const
    {
        field()->activateWindow();
        field()->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
    }
    // Replaces the entry's text by typing it.
    void type(const QString &keys) const
    {
        focusEntry();
        QTest::keyClick(field(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field(), Qt::Key_Backspace);
        QTest::keyClicks(field(), keys);
        QCoreApplication::processEvents();
    }
    [[nodiscard]] static QString screenshotPath(const QString &name)
    {
        const QString dir = test_paths::screenshotDir();
        QDir().mkpath(dir);
        return dir + QLatin1Char('/') + name;
    }
};

} // namespace chart_fixture
