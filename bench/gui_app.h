#pragma once
#include "common/chart_fixture.h"

#include <QGuiApplication>

// Fonts need a GUI application; the benchmarks share one, made on first use.
inline void ensureGuiApp()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tarnwell_bench";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    chart_fixture::useFixedTextStyle();
}
