/*
 * Turns mouse events into a tap or a sideways swipe. A press records its point, a move may start a
 * swipe that shifts the content, and the release decides which signal is sent, if either. The
 * content is placed by setOffset() and not by a layout, so the row passes on its size hints
 * itself.
 */
#include "screens/list_row.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// Movement that still counts as a tap: a finger never lands perfectly still.
constexpr double kTapSlop = 8.0;

} // namespace

ListRow::ListRow(QWidget *parent) : QWidget(parent)
{
    mContent = new QWidget(this);
    mContent->setAutoFillBackground(true);
    // Lets presses on the labels reach the row.
    mContent->setAttribute(Qt::WA_TransparentForMouseEvents);
    mLayout = new QHBoxLayout(mContent);
    mLayout->setContentsMargins(0, 8, 0, 8);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ListRow::sizeHint() const
{
    return mContent->sizeHint();
}

QSize ListRow::minimumSizeHint() const
{
    return mContent->minimumSizeHint();
}

bool ListRow::hasHeightForWidth() const
{
    return mLayout->hasHeightForWidth();
}

int ListRow::heightForWidth(int width) const
{
    return mLayout->totalHeightForWidth(width);
}

void ListRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    mPressAt = event->position();
    mSwiping = false;
}

void ListRow::mouseMoveEvent(QMouseEvent *event)
{
    if (!mPressAt || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    const QPointF moved = event->position() - *mPressAt;
    // A move of (10, 4) starts a swipe, (10, 12) doesn't. Once started, it stays a swipe until
    // release, even if the pointer returns.
    if (!mSwiping && mSwipeable && std::abs(moved.x()) > kTapSlop &&
        std::abs(moved.x()) > std::abs(moved.y()))
        mSwiping = true;
    if (mSwiping)
        setOffset(int(std::lround(moved.x())));
}

void ListRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!mPressAt || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPointF moved = event->position() - *mPressAt;
    mPressAt.reset();
    if (mSwiping) {
        mSwiping = false;
        // A row 300 pixels wide needs more than 100, to either side. The content then stays aside;
        // a shorter swipe springs back.
        if (std::abs(moved.x()) > width() / 3.0) {
            Q_EMIT swiped();
            return;
        }
        setOffset(0);
        return;
    }
    // (6, 5) is about 7.8 pixels away and still a tap; (6, 6) is about 8.5 and does nothing.
    if (std::hypot(moved.x(), moved.y()) <= kTapSlop &&
        rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void ListRow::paintEvent(QPaintEvent *)
{
    if (mOffset == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::red);
}

void ListRow::resizeEvent(QResizeEvent *)
{
    // Fits the content to the new size and keeps a swipe's offset.
    setOffset(mOffset);
}

void ListRow::setOffset(int offset)
{
    mOffset = offset;
    mContent->setGeometry(offset, 0, width(), height());
    update();
}
