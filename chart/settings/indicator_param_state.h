#pragma once
#include "analysis/indicators/indicator.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class Symbol;

// The view of the parameter editor: one row per parameter of the indicator, a colour button or
// a number field, laid out by the indicator's parameter count and name.
class IndicatorParamState : public QWidget
{
    Q_OBJECT
public:
    enum class RowKind { Color, Whole, Real };
    struct ParamRow
    {
        RowKind kind;
        QString label;
    };
    static constexpr int rowHeight = 56;

    IndicatorParamState(QString indicatorName, std::shared_ptr<Symbol> symbol,
                        QWidget *parent = nullptr);

    Indicator *indicator = nullptr; // looked up again at every build
    const QFont labelStyle;

    // The rows of an indicator with that name and parameter count; none for a count that has
    // no layout.
    [[nodiscard]] static std::vector<ParamRow> layoutOf(const QString &name, int count);
    [[nodiscard]] static bool isNumeric(const QString &text);
    // What the number rule passes to the indicator for a text typed into the field of a
    // parameter with that range (the indicator's own, Indicator::paramRange); none when the
    // text changes nothing.
    [[nodiscard]] static std::optional<ParamValue> acceptedNumber(const QString &text,
                                                                  const ParamRange &range);
    // What the note under a row's field says of a text the rule refused, in the language shown.
    [[nodiscard]] static QString refusalText(const ParamRange &range);
    // A parameter's value as the field shows it: whole numbers plainly, real numbers as the
    // shortest text that reads back to them, with ".0" when whole.
    [[nodiscard]] static QString numberText(const ParamValue &value);

    [[nodiscard]] QWidget *buildItem(int i);
    [[nodiscard]] QWidget *colorParamRow(int i, const QString &label);
    [[nodiscard]] QWidget *numberParamRow(int i, const QString &label);
    [[nodiscard]] QWidget *row(int i) const;
    [[nodiscard]] int rowCount() const { return int(mRows.size()); }
    // The number rule of row i for a changed text.
    void onNumberChanged(int i, const QString &text);
    // Re-reads the colour buttons from the indicator.
    void refresh();

Q_SIGNALS:
    void closeRequested();

private:
    void build();
    Indicator *lookUp();

    QString mName;
    std::shared_ptr<Symbol> mSymbol;
    std::vector<ParamRow> mLayout;
    std::vector<QWidget *> mRows;
    std::vector<std::function<void()>> mSyncs;
    std::vector<QLabel *> mNotes; // per row; none for a colour row
};
