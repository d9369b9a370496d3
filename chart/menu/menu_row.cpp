/*
 * Paints a menu row by hand on top of QAbstractButton, which supplies the pressed state and the
 * click signal. Enter and leave events keep the hover flag and ask for a repaint.
 */
#include "chart/menu/menu_row.h"

#include "chart/widgets/icon_font.h"

#include <QPainter>

namespace {
constexpr double iconLeft = 16.0;
constexpr double glyphSize = 22.0;
constexpr double titleGap = 30.0;
constexpr double arrowSize = 16.0;
constexpr double arrowRight = 12.0;
} // namespace

MenuRow::MenuRow(MenuEntry entry, QWidget *parent)
    : QAbstractButton(parent), mEntry(std::move(entry))
{
    setFixedHeight(rowHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The title is painted and never set as the button's text, so assistive tools get it from
    // here.
    setAccessibleName(mEntry.title);
}

QSize MenuRow::sizeHint() const
{
    return {200, rowHeight};
}

void MenuRow::enterEvent(QEnterEvent *event)
{
    mHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuRow::leaveEvent(QEvent *event)
{
    mHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Pressed wins over hovered; with neither, the background behind the row stays visible.
    if (isDown())
        p.fillRect(rect(), QColor(255, 255, 255, 70));
    else if (mHovered)
        p.fillRect(rect(), QColor(255, 255, 255, 30));
    const double mid = height() / 2.0;
    const QRectF icon(iconLeft, mid - glyphSize / 2, glyphSize, glyphSize);
    drawIcon(p, icon, mEntry.icon, Qt::white);
    const double titleLeft = icon.right() + titleGap;
    const QRectF arrow(width() - arrowRight - arrowSize, mid - arrowSize / 2, arrowSize, arrowSize);
    QFont f = font();
    f.setPixelSize(15);
    p.setFont(f);
    p.setPen(Qt::white);
    // In a row 200 px wide the title starts at 16 + 22 + 30 = 68 and the arrow at 200 - 12 - 16 =
    // 172, leaving 172 - 8 - 68 = 96 px. The max stops a narrow row from giving a negative width.
    const QRectF title(titleLeft, 0, std::max(0.0, arrow.left() - 8 - titleLeft), height());
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(mEntry.title, Qt::ElideRight, int(title.width())));
    drawIcon(p, arrow, icon_glyph::forward, QColor(0xFF9E9E9E));
}
