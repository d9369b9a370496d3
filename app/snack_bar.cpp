/*
 * Lays a word-wrapped label over the foot of a page, follows the page's resizes through an event
 * filter and deletes itself when its single-shot timer fires.
 */
#include "app/snack_bar.h"

#include <QEvent>

namespace {
constexpr int kMargin = 8;
}

SnackBar::SnackBar(QWidget *page, const QString &text, int durationMs) : QLabel(text, page)
{
    setObjectName(QStringLiteral("snackBar"));
    setTextFormat(Qt::PlainText); // server and error texts: never markup
    setWordWrap(true);
    setMargin(12);
    setStyleSheet(QStringLiteral("background-color:#323232;color:white;border-radius:4px;"));
    page->installEventFilter(this);
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, &QObject::deleteLater);
    mTimer.start(durationMs);
    place();
    show();
    raise();
}

bool SnackBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QLabel::eventFilter(watched, event);
}

void SnackBar::place()
{
    const QWidget *page = parentWidget();
    const int width = page->width() - 2 * kMargin;
    // The width must be fixed before adjustSize(), because the wrapped text's height depends on
    // it. A 400 px page gives 384, and one under 16 px gives 0.
    setFixedWidth(std::max(width, 0));
    adjustSize();
    move(kMargin, page->height() - height() - kMargin);
}
