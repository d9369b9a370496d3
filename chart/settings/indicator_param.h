#pragma once
#include <QString>
#include <QWidget>

#include <memory>

class IndicatorParamState;
class Symbol;

// The parameter editor of one indicator of a window's instrument: its colours, periods, widths
// and steps, each applied to the indicator as soon as it is accepted.
class IndicatorParam
{
public:
    IndicatorParam(QString indicatorName, std::shared_ptr<Symbol> symbol);

    QString indicatorName;
    std::shared_ptr<Symbol> symbol;

    [[nodiscard]] IndicatorParamState *createState(QWidget *parent = nullptr) const;
    // Pushes the editor as a full page over the current one.
    static IndicatorParamState *open(const QString &indicatorName,
                                     const std::shared_ptr<Symbol> &symbol);
};
