#pragma once
#include <QWidget>

#include <memory>

class IndicatorState;
class Symbol;

// The chart settings page of one window: bar colours, the indicators of its instrument and
// the candlestick patterns it looks for. Its controls act on the live objects the window
// paints from; the page keeps no copy.
class IndicatorSetting
{
public:
    explicit IndicatorSetting(std::shared_ptr<Symbol> symbol);

    std::shared_ptr<Symbol> symbol;

    [[nodiscard]] IndicatorState *createState(QWidget *parent = nullptr) const;
    // Pushes the page of the symbol's window as a full page over the current one.
    static IndicatorState *open(const std::shared_ptr<Symbol> &symbol);
};
