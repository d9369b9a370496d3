#include "screens/page_title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QToolButton>

PageTitleBar::PageTitleBar(const QString &title, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageTitleBar"));
    setAutoFillBackground(true);
    QPalette bar = palette();
    bar.setColor(QPalette::Window, QColor(0x21, 0x96, 0xF3));
    bar.setColor(QPalette::WindowText, Qt::white);
    setPalette(bar);
    setFixedHeight(56);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 16, 0);
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setText(QStringLiteral("←"));
    back->setStyleSheet(QStringLiteral("QToolButton { color: white; background: transparent;"
                                       " border: none; font-size: 24px; }"
                                       "QToolButton:pressed { background: rgba(0,0,0,40); }"));
    back->setFixedSize(48, 48);
    connect(back, &QToolButton::clicked, this, &PageTitleBar::backRequested);
    layout->addWidget(back);

    mTitle = new QLabel(title, this);
    mTitle->setObjectName(QStringLiteral("pageTitle"));
    QFont font = mTitle->font();
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    mTitle->setFont(font);
    layout->addWidget(mTitle, 1);
}

QString PageTitleBar::title() const
{
    return mTitle->text();
}
