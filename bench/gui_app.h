#pragma once
#include "common/chart_fixture.h"

#include <QGuiApplication>

// Fonts need a GUI application: the one bench/main.cpp makes for the whole run.
inline void ensureGuiApp()
{
    Q_ASSERT(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
}
