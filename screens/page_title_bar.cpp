/*
 * Builds a 48-pixel-high blue bar with a flat arrow button and a bold title, and passes the
 * button's click on as backRequested() without closing anything itself.
 */
#include "screens/page_title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QToolButton>

PageTitleBar::PageTitleBar(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("titleBar"));
    // A child QWidget leaves its background to its parent unless auto-fill is on, so without this
    // the blue Window colour would not show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x21, 0x96, 0xf3));
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::ButtonText, Qt::white);
    setPalette(colours);
    setFixedHeight(48);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 12, 0);
    mBack = new QToolButton(this);
    mBack->setObjectName(QStringLiteral("backButton"));
    mBack->setText(QStringLiteral("←"));
    mBack->setAutoRaise(true);
    mBack->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; color: white; background: transparent; padding: 2px 8px; }"
        " QToolButton:hover { background: rgba(255, 255, 255, 40); border-radius: 4px; }"));
    // Pages put the focus on their own first field; the arrow takes it only on a click.
    mBack->setFocusPolicy(Qt::ClickFocus);
    QFont arrow = mBack->font();
    arrow.setPixelSize(22);
    mBack->setFont(arrow);
    connect(mBack, &QToolButton::clicked, this, &PageTitleBar::backRequested);
    layout->addWidget(mBack);

    mTitle = new QLabel(title, this);
    // Qt's default format guesses at rich text; plain text shows a title with tags in it
    // literally.
    mTitle->setTextFormat(Qt::PlainText);
    mTitle->setObjectName(QStringLiteral("pageTitle"));
    QFont font = mTitle->font();
    font.setPixelSize(20);
    font.setBold(true);
    mTitle->setFont(font);
    // The stretch of 1 gives the title the spare width and leaves the arrow at its own size.
    layout->addWidget(mTitle, 1);
}

QString PageTitleBar::title() const
{
    return mTitle->text();
}

void PageTitleBar::setTitle(const QString &title)
{
    mTitle->setText(title);
}
