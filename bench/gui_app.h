#pragma once
#include "common/chart_fixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

// Fonts need a GUI application: the one bench/main.cpp makes for the whole run.
inline void ensureGuiApp()
{
    Q_ASSERT(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
}

// The image cleared and a painter opened on it: what every paint of a chart starts with, and
// the baseline of the paint benchmarks ("x_fill").
inline void clearForPaint(QImage &image)
{
    image.fill(0xFFF5F5F5);
    QPainter p(&image);
    benchmark::DoNotOptimize(image.bits());
}
