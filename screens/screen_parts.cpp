/*
 * Assembles small ready-styled widgets under the parent given: icons are drawn once into a pixmap
 * held by a label, and taps and back clicks run a copy of the callback passed in.
 */
#include "screens/screen_parts.h"

#include "core/all_translations.h"
#include "chart/widgets/icon_font.h"
#include "screens/page_title_bar.h"
#include "screens/tap_row.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace screen_parts {

QFont pixelFont(int pixelSize, bool bold, bool italic)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

PageTitleBar *titleBar(const QString &title, const std::function<void()> &back, QWidget *parent)
{
    auto *bar = new PageTitleBar(title, parent);
    // back is copied into the connection, so the caller's function object may go; it must not be
    // empty, since calling an empty std::function throws.
    QObject::connect(bar, &PageTitleBar::backRequested, bar, [back] { back(); });
    return bar;
}

QFrame *divider(int thickness, QWidget *parent)
{
    auto *line = new QFrame(parent);
    // The name carries the thickness: divider(3) is found as "divider3".
    line->setObjectName(QStringLiteral("divider%1").arg(thickness));
    line->setFixedHeight(thickness);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(0xbd, 0xbd, 0xbd));
    line->setPalette(palette);
    return line;
}

QLabel *iconLabel(char32_t glyph, const QColor &colour, int pixelSize, QWidget *parent,
                  bool circled)
{
    loadIconFont();
    QPixmap pixmap(pixelSize, pixelSize);
    // A new pixmap starts with undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the label takes the pixmap.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF box(0, 0, pixelSize, pixelSize);
        if (circled) {
            // At 24 pixels the ring is 2 wide and its outline runs 2 in from the edge, so the
            // stroke covers 1 to 3 and is not clipped; the glyph box shrinks by 5.28 a side to
            // 13.44.
            const double ring = pixelSize / 12.0;
            painter.setPen(QPen(colour, ring));
            painter.drawEllipse(box.adjusted(ring, ring, -ring, -ring));
            const double inset = pixelSize * 0.22;
            box = box.adjusted(inset, inset, -inset, -inset);
        }
        drawIcon(painter, box, glyph, colour);
    }
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setPixmap(pixmap);
    label->setFixedSize(pixelSize, pixelSize);
    return label;
}

QWidget *linkRow(const QString &text, const std::function<void()> &action, QWidget *parent,
                 char32_t glyph, bool bold)
{
    auto *row = new TapRow(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    // Glyph 0 stands for no icon, and the text then starts at the left edge.
    if (glyph)
        layout->addWidget(iconLabel(glyph, QColor(0xff, 0x98, 0x00), 20, row));
    auto *label = new QLabel(text, row);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QStringLiteral("link"));
    QFont font = pixelFont(14, bold);
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x19, 0x76, 0xd2));
    label->setPalette(palette);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    QObject::connect(row, &TapRow::tapped, row, [action] { action(); });
    return row;
}

} // namespace screen_parts
