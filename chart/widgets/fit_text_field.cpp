#include "chart/widgets/fit_text_field.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QProxyStyle>

#include <cmath>

namespace {

constexpr double textRoom = 3.0;
constexpr double fieldPadding = 20.0;
constexpr int cursorWidth = 3;

// A text cursor wide enough to see against the header at a glance.
class WideCursorStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_TextCursorWidth)
            return cursorWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

} // namespace

FitTextField::FitTextField(QWidget *parent) : QLineEdit(parent)
{
    auto *style = new WideCursorStyle;
    style->setParent(this);
    setStyle(style);
    setFrame(false);
    // Only a click focuses the entry: a window that becomes active must not hand it the focus
    // by itself, which would open the list of codes unasked.
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu); // copy, cut, paste and select all
    connect(this, &QLineEdit::textChanged, this, &FitTextField::fit);
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (onChanged)
            onChanged(text);
    });
    fit();
}

void FitTextField::setTextStyle(const QFont &font, const QColor &colour)
{
    setFont(font);
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    setPalette(p);
    fit();
}

int FitTextField::fitWidth() const
{
    const double textWidth = std::ceil(QFontMetricsF(font()).horizontalAdvance(text()));
    return int(std::max(textWidth + textRoom, minWidth) + fieldPadding);
}

void FitTextField::initState()
{
    deselect();
}

void FitTextField::fit()
{
    setFixedWidth(fitWidth());
}

void FitTextField::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    emit focusChanged(true);
}

void FitTextField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    emit focusChanged(false);
}
