/*
 * Opens the chart settings page for a symbol, or returns null without one; open hands
 * pushChartPage a factory that borrows a local page, so it must run before open returns.
 */
#include "chart/settings/indicator_setting.h"

#include "chart/menu/page_push.h"
#include "chart/settings/indicator_state.h"

IndicatorSetting::IndicatorSetting(std::shared_ptr<Symbol> symbol) : symbol(std::move(symbol)) {}

IndicatorState *IndicatorSetting::createState(QWidget *parent) const
{
    return new IndicatorState(symbol, parent);
}

IndicatorState *IndicatorSetting::open(const std::shared_ptr<Symbol> &symbol)
{
    if (!symbol)
        return nullptr;
    const IndicatorSetting page(symbol);
    return pushChartPage<IndicatorState>([&page] { return page.createState(); });
}
