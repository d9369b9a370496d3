#pragma once
#include "market/symbol_window.h"

#include <optional>

// A chart window, as its instrument sees it, that shows the timeframe the test gives it and
// has no view.
class ShownWindow : public SymbolWindow
{
public:
    int tf = 1;
    std::optional<int> timeframe() const override { return tf; }
    qint64 barDrawSizeIndex() const override { return 1; }
    std::optional<QPointF> viewTapPoint() const override { return std::nullopt; }
    void setViewTapPoint(QPointF) override {}
    void refreshState() const override {}
};
