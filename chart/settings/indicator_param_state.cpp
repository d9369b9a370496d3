/*
 * Builds the rows of the parameter editor and carries each edit straight to the indicator. The
 * constructor runs build, which finds the indicator by name, takes its row layout and creates one
 * widget per entry; row i edits parameter i. A colour comes from the picker, a typed number passes
 * through onNumberChanged and acceptedNumber, and both end in setParam and a mark that the
 * settings need saving. The indicator is looked up again before an edit, and refresh replays the
 * callbacks the colour rows left in mSyncs.
 */
#include "chart/settings/indicator_param_state.h"

#include "core/all_translations.h"
#include "market/symbol.h"
#include "market/timeframe.h"
#include "service/appdata.h"
#include "chart/menu/page_bar.h"
#include "chart/menu/page_rows.h"
#include "chart/settings/color_button.h"
#include "chart/settings/color_picker.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

using K = IndicatorParamState::RowKind;

// The number the text spells; none for a text that is no number and for one beyond what a
// double holds (too large, or too small to tell from zero): either changes nothing.
std::optional<double> parsed(const QString &text)
{
    // std::from_chars alone would also take words such as "inf" and "nan"; the pattern keeps them
    // out.
    if (!IndicatorParamState::isNumeric(text))
        return std::nullopt;
    std::string digits = text.trimmed().toStdString();
    // std::from_chars accepts a leading minus but not a plus, so "+5" is read as "5".
    if (!digits.empty() && digits.front() == '+')
        digits.erase(0, 1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

QWidget *paramRow(const QString &label, const QFont &style, QHBoxLayout *&layout)
{
    QWidget *row = listRow(IndicatorParamState::rowHeight, layout);
    auto *name = new QLabel(label, row);
    name->setFont(style);
    layout->addWidget(name, 1);
    return row;
}

} // namespace

IndicatorParamState::IndicatorParamState(QString indicatorName, std::shared_ptr<Symbol> symbol,
                                         QWidget *parent)
    : QWidget(parent), labelStyle(boldPixelFont(18)), mName(std::move(indicatorName)),
      mSymbol(std::move(symbol))
{
    setObjectName(QStringLiteral("indicatorParam"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    build();
}

// The position in the list is the parameter's index in getParam and setParam, so the order here
// must match the indicator's own. The name is compared only where a count has two layouts:
// "Envelopes" with 3 parameters gets its width at index 2, another name with 3 gets "Maximum"
// there. Whole and Real lead to the same number row; rounding follows the indicator's ParamRange,
// not the kind.
std::vector<IndicatorParamState::ParamRow> IndicatorParamState::layoutOf(const QString &name,
                                                                         int count)
{
    switch (count) {
    case 1:
        if (name == QLatin1String("Support/ Resistance"))
            return {{K::Color, "Color"}};
        return {{K::Whole, "Period"}};
    case 2:
        if (name == QLatin1String("Trend"))
            return {{K::Color, "Uptrend Color"}, {K::Color, "Downtrend Color"}};
        return {{K::Color, "Color"}, {K::Whole, "Period"}};
    case 3:
        if (name == QLatin1String("Envelopes"))
            return {{K::Color, "Envelopes Color"},
                    {K::Whole, "Period"},
                    {K::Real, "Envelopes Width in Percents"}};
        return {{K::Color, "Color"}, {K::Real, "Step"}, {K::Real, "Maximum"}};
    case 4:
        if (name == QLatin1String("Average Directional Index"))
            return {{K::Color, "Color"},
                    {K::Color, "DIPlus Color"},
                    {K::Color, "DIMinus Color"},
                    {K::Whole, "Period"}};
        return {{K::Color, "Color"},
                {K::Color, "Signal Color"},
                {K::Whole, "K Period"},
                {K::Whole, "D Period"}};
    case 5:
        return {{K::Color, "MACD Color"},
                {K::Color, "Signal Color"},
                {K::Whole, "Period"},
                {K::Whole, "Fast Period"},
                {K::Whole, "Slow Period"}};
    case 8:
        return {{K::Color, "Tenkansen Color"},  {K::Color, "Kijunsen Color"},
                {K::Color, "ChikouSpan Color"}, {K::Color, "Up Kumo Color"},
                {K::Color, "Down Kumo Color"},  {K::Whole, "Tenkansen Period"},
                {K::Whole, "Kijunsen Period"},  {K::Whole, "SenkouSpanB Period"}};
    default:
        return {};
    }
}

bool IndicatorParamState::isNumeric(const QString &text)
{
    // Digits are needed on at least one side of the point: "5.", ".5" and "1e3" pass, while "."
    // and "1e" do not. The object is static so that the pattern is set up once.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return number.match(text).hasMatch();
}

// An empty text, a text that is no number and a number outside the range all give none, so the
// caller has to tell them apart itself. The range is tested on the number as typed, and only then
// is it rounded for a whole parameter: 2.5, if the range contains it, is passed on as 3.
std::optional<ParamValue> IndicatorParamState::acceptedNumber(const QString &text,
                                                             const ParamRange &range)
{
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<double> v = parsed(text);
    // An infinite or unreadably large number is refused before anything converts it.
    if (!v || !std::isfinite(*v) || !range.contains(*v))
        return std::nullopt;
    if (!range.whole)
        return ParamValue(*v);
    // std::round takes halves away from zero.
    return ParamValue(qint64(std::round(*v)));
}

QString IndicatorParamState::refusalText(const ParamRange &range)
{
    // The bounds as the field writes a number, with the chart's "," between groups of three
    // digits: 1,000,000 is read at a glance, 1000000 is not.
    const auto shown = [](const ParamValue &bound) { return groupedDigits(numberText(bound)); };
    if (!range.whole)
        return msgText("param_refused_real").arg(shown(ParamValue(range.highest)));
    return msgText("param_refused_whole")
        .arg(shown(ParamValue(kMinWholeParam)), shown(ParamValue(qint64(range.highest))));
}

QString IndicatorParamState::numberText(const ParamValue &value)
{
    if (const auto *whole = std::get_if<qint64>(&value))
        return QString::number(*whole);
    if (const auto *real = std::get_if<double>(&value)) {
        // Fixed notation uses no exponent: the largest double has 309 digits before the point and
        // the smallest ones run to more than 320 after it, so 400 characters hold any value with
        // its sign.
        char buffer[400];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, *real, std::chars_format::fixed);
        if (result.ec != std::errc())
            return QString::number(*real);
        QString out = QString::fromLatin1(buffer, int(result.ptr - buffer));
        if (std::isfinite(*real) && !out.contains(QLatin1Char('.')))
            out += QStringLiteral(".0");
        return out;
    }
    return {};
}

// Finds the indicator afresh by name, so that a handler does not work with a pointer kept from an
// earlier event. Callers must test the result, which is null when there is no symbol.
Indicator *IndicatorParamState::lookUp()
{
    indicator = mSymbol ? mSymbol->getIndicator(mName) : nullptr;
    return indicator;
}

void IndicatorParamState::build()
{
    auto *bar = new PageBar(mName, this);
    connect(bar, &PageBar::backRequested, this, &IndicatorParamState::closeRequested);
    if (lookUp())
        mLayout = layoutOf(mName, indicator->getParamCount());
    // Sized before the rows are built, because numberParamRow stores its note by index.
    mNotes.assign(mLayout.size(), nullptr);
    mRows = buildListPage(this, bar, int(mLayout.size()), [this](int i) { return buildItem(i); });
    // The colour buttons get their first shade here, from the callbacks colorParamRow added while
    // the rows were built.
    refresh();
}

QWidget *IndicatorParamState::row(int i) const
{
    return i >= 0 && i < int(mRows.size()) ? mRows[std::size_t(i)] : nullptr;
}

QWidget *IndicatorParamState::buildItem(int i)
{
    const ParamRow &entry = mLayout[std::size_t(i)];
    if (entry.kind == K::Color)
        return colorParamRow(i, entry.label);
    return numberParamRow(i, entry.label);
}

QWidget *IndicatorParamState::colorParamRow(int i, const QString &label)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = paramRow(label, labelStyle, layout);
    auto *button = new ColorButton(row);
    layout->addWidget(button);
    mSyncs.push_back([this, button, i] {
        if (!lookUp())
            return;
        if (const auto colour = paramColor(indicator->getParam(i)))
            button->setColor(QColor::fromRgba(colour->argb));
    });
    // The shade arrives later, when the page may already be gone, so the picker's callback checks
    // a guarded pointer and finds the indicator again before it writes.
    QPointer<IndicatorParamState> self(this);
    connect(button, &ColorButton::clicked, this, [this, self, i, button] {
        ColorPicker::open(this, button->color(), true, [self, i](const QColor &shade) {
            if (!self || !self->lookUp())
                return;
            self->indicator->setParam(i, IndicatorColor{shade.rgba()});
            appData().mToSaveSetting = true;
            self->refresh();
        });
    });
    return row;
}

QWidget *IndicatorParamState::numberParamRow(int i, const QString &label)
{
    // The label and the field on the row's line; the refusal note under both, across the whole
    // row: one line on a wide page, two on a narrow one. The row grows by it while it shows.
    auto *row = new QWidget;
    auto *grid = new QGridLayout(row);
    grid->setContentsMargins(16, 0, 16, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(0);
    grid->setRowMinimumHeight(0, rowHeight);
    auto *name = new QLabel(label, row);
    name->setFont(labelStyle);
    // A long label ("Envelopes Width in Percents") takes two lines on a phone rather than push
    // the field off the page.
    name->setWordWrap(true);
    grid->addWidget(name, 0, 0);
    grid->setColumnStretch(0, 1);
    auto *field = new QLineEdit(row);
    field->setObjectName(QStringLiteral("numberField"));
    field->setFrame(false);
    field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field->setPlaceholderText(QStringLiteral("Enter number..."));
    QFont f = field->font();
    f.setPixelSize(16);
    field->setFont(f);
    field->setFixedWidth(140);
    grid->addWidget(field, 0, 1);
    auto *note = new QLabel(row);
    note->setObjectName(QStringLiteral("refusedNote"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = note->font();
    small.setPixelSize(12);
    note->setFont(small);
    QPalette red = note->palette();
    red.setColor(QPalette::WindowText, QColor(0xFFD32F2F));
    note->setPalette(red);
    note->setContentsMargins(0, 0, 0, 6);
    note->hide();
    mNotes[std::size_t(i)] = note;
    if (indicator)
        field->setText(numberText(indicator->getParam(i)));
    // Connected after the first setText, so that filling the field is not taken for an edit and
    // does not mark the settings for saving.
    connect(field, &QLineEdit::textChanged, this,
            [this, i](const QString &text) { onNumberChanged(i, text); });
    grid->addWidget(note, 1, 0, 1, 2);
    return row;
}

// Runs at each change of the text, so accepted intermediate texts are applied too: if the range
// holds both, typing 14 sets 1 and then 14. A refused or empty text leaves the indicator with its
// last accepted value. The field's text is not rewritten, so an accepted 2.5 for a whole parameter
// stays on screen while 3 goes to the indicator.
void IndicatorParamState::onNumberChanged(int i, const QString &text)
{
    if (i < 0 || i >= int(mLayout.size()) || mLayout[std::size_t(i)].kind == K::Color)
        return;
    const std::optional<ParamRange> range = lookUp() ? indicator->paramRange(i) : std::nullopt;
    if (!range)
        return;
    const auto value = acceptedNumber(text, *range);
    // The note is updated before the early return below, so that it appears for a refused text and
    // disappears once one is accepted.
    if (QLabel *note = mNotes[std::size_t(i)]) {
        // An empty field is a text on its way, not a refusal.
        note->setText(value || text.isEmpty() ? QString() : refusalText(*range));
        note->setVisible(!note->text().isEmpty());
    }
    if (!value)
        return;
    indicator->setParam(i, *value);
    // Marked at once: a program that ends while the editor is open keeps the value.
    appData().mToSaveSetting = true;
}

void IndicatorParamState::refresh()
{
    for (const auto &sync : mSyncs)
        sync();
}
