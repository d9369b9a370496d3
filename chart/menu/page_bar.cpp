/*
 * Lays out a back button and a title on a bar of fixed height. A click is only passed on as
 * backRequested; the bar itself closes nothing.
 */
#include "chart/menu/page_bar.h"

#include "chart/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {
const QColor barColour(0xFF37474F);
}

PageBar::PageBar(const QString &title, QWidget *parent)
    : QWidget(parent), mBack(new QToolButton(this)), mTitle(new QLabel(title, this))
{
    setFixedHeight(barHeight);
    // Qt does not erase the background of such a widget, so paintEvent has to fill the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    mBack->setObjectName(QStringLiteral("backButton"));
    mBack->setAutoRaise(true);
    mBack->setFocusPolicy(Qt::NoFocus);
    mBack->setFont(iconFont(24));
    // The arrow is a character of the icon font set above.
    mBack->setText(glyphText(icon_glyph::back));
    mBack->setFixedSize(44, 44);
    mBack->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; }"));
    connect(mBack, &QToolButton::clicked, this, &PageBar::backRequested);
    QFont f = mTitle->font();
    f.setPixelSize(20);
    mTitle->setFont(f);
    QPalette white = mTitle->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    mTitle->setPalette(white);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 16, 0);
    layout->setSpacing(12);
    layout->addWidget(mBack);
    // The stretch gives the title the remaining width and keeps the button at the left.
    layout->addWidget(mTitle, 1);
}

void PageBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), barColour);
}
