#pragma once
#include <QObject>
#include <QPointF>
#include <QString>

#include <optional>

// A chart window as its instrument sees it: the window's timeframe and bar size, its crosshair,
// the status line and loading flag the instrument writes, and the rebuild of its view. The chart
// windows implement it, so the instrument reaches its window without knowing the widgets.
class SymbolWindow : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool loading = false;
    QString statusText;

    // Minutes of the window's chosen timeframe; none when its record names no valid one.
    [[nodiscard]] virtual std::optional<int> timeframe() const = 0;
    // Index of the window's bar size step (AppData::mBARDRAWSZ).
    [[nodiscard]] virtual qint64 barDrawSizeIndex() const = 0;
    // The crosshair of the window's view; none when no view is shown.
    [[nodiscard]] virtual std::optional<QPointF> viewTapPoint() const = 0;
    virtual void setViewTapPoint(QPointF point) = 0;
    // Rebuild request: the view re-reads the window; nothing when there is no view.
    virtual void refreshState() const = 0;
};

// Rebuilds a chart window's view when it has one; nothing for none.
void refreshChartWindow(const SymbolWindow *window);
