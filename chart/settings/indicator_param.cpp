/*
 * Opens the parameter editor of one indicator as a page: open answers a null symbol with null,
 * otherwise createState makes the widget when the push asks for it.
 */
#include "chart/settings/indicator_param.h"

#include "chart/menu/page_push.h"
#include "chart/settings/indicator_param_state.h"

IndicatorParam::IndicatorParam(QString indicatorName, std::shared_ptr<Symbol> symbol)
    : indicatorName(std::move(indicatorName)), symbol(std::move(symbol))
{}

IndicatorParamState *IndicatorParam::createState(QWidget *parent) const
{
    return new IndicatorParamState(indicatorName, symbol, parent);
}

IndicatorParamState *IndicatorParam::open(const QString &indicatorName,
                                          const std::shared_ptr<Symbol> &symbol)
{
    if (!symbol)
        return nullptr;
    // The factory borrows this local by reference, so it has to run before open returns.
    const IndicatorParam page(indicatorName, symbol);
    return pushChartPage<IndicatorParamState>([&page] { return page.createState(); });
}
