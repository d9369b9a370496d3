/*
 * Paints the strip above a chart and turns mouse input on it into calls on the shared
 * ChartWindowState, whose window supplies what is shown. Painting and hit testing use the same
 * rectangle functions, so a drawn button and its tap area stay aligned. A press becomes either a
 * series of drag steps or, on release, one tap that is routed by position. The timeframe chooser
 * writes its choice to the window and flags the settings for saving.
 */
#include "chart/chart_header.h"

#include "chart/chart_window.h"
#include "chart/chart_window_state.h"
#include "core/appdata.h"
#include "market/timeframe.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double iconLeft = 10.0;
constexpr double iconSize = 22.0;
constexpr double rowLeft = 40.0;
constexpr double buttonSize = 30.0;
// Movement below this many pixels still counts as a tap.
constexpr double tapSlop = 3.0;

QFont pixelFont(int px, bool bold = false)
{
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

} // namespace

ChartHeader::ChartHeader(ChartWindowState *state) : QWidget(state), mState(state)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    mTimeframe = new QComboBox(this);
    for (const Timeframe &tf : timeframes)
        mTimeframe->addItem(QString::fromLatin1(tf.name));
    mTimeframe->setToolTip(QStringLiteral("Timeframe"));
    // The activated signal fires on a user's choice only, so the setCurrentText call in refresh()
    // does not come back here and mark the settings as changed.
    connect(mTimeframe, &QComboBox::activated, this, [this](int index) {
        ChartWindow *w = mState->window;
        if (!isLive(w))
            return;
        w->setTF(mTimeframe->itemText(index));
        appData().mToSaveSetting = true;
        refresh();
    });
    refresh();
}

void ChartHeader::refresh()
{
    if (ChartWindow *w = mState->window)
        mTimeframe->setCurrentText(w->setting.tf);
    update();
}

QRectF ChartHeader::iconRect() const
{
    return {iconLeft, (height() - iconSize) / 2, iconSize, iconSize};
}

QRectF ChartHeader::newWindowRect() const
{
    return {width() - buttonSize - 8.0, (height() - buttonSize) / 2, buttonSize, buttonSize};
}

void ChartHeader::resizeEvent(QResizeEvent *)
{
    // The chooser is laid out from the right edge: at width 400 the button starts at 362, so a
    // chooser 80 px wide starts at 274.
    const QRectF button = newWindowRect();
    const QSize hint = mTimeframe->sizeHint();
    mTimeframe->setGeometry(int(button.left()) - hint.width() - 8, (height() - hint.height()) / 2,
                            hint.width(), hint.height());
}

void ChartHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // WA_OpaquePaintEvent means Qt does not clear the background, so the whole rectangle is filled
    // even when there is no window.
    p.fillRect(rect(), QColor(0xFFFAFAFA));
    p.setPen(QColor(0xFFE0E0E0));
    p.drawLine(0, height() - 1, width(), height() - 1);
    ChartWindow *w = mState->window;
    if (!w)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0xFF424242));
    p.setFont(pixelFont(18));
    // The master window opens the side menu here; every other window closes.
    p.drawText(iconRect(), Qt::AlignCenter,
               w->setting.isMaster ? QStringLiteral("\u2630") : QStringLiteral("\u2715"));
    p.setPen(Qt::black);
    p.setFont(pixelFont(14, true));
    p.drawText(QRectF(rowLeft, 0, width() / 2.0, height()), Qt::AlignLeft | Qt::AlignVCenter,
               w->symBox);
    p.setFont(pixelFont(22));
    p.setPen(QColor(0xFF2196F3));
    p.drawText(newWindowRect(), Qt::AlignCenter, QStringLiteral("+"));
}

void ChartHeader::mousePressEvent(QMouseEvent *event)
{
    mPressed = true;
    mDragged = false;
    mPressGlobal = mLastGlobal = event->globalPosition();
}

void ChartHeader::mouseMoveEvent(QMouseEvent *event)
{
    if (!mPressed)
        return;
    // Global positions are used because the header moves with its window during a drag, which
    // would distort deltas taken from local positions.
    const QPointF now = event->globalPosition();
    if (!mDragged && (now - mPressGlobal).manhattanLength() < tapSlop)
        return;
    mDragged = true;
    // The first step includes the distance held back by tapSlop: after moves of 2 and then 4 px
    // from the press, the first is ignored and the second sends 4.
    const QPointF delta = now - mLastGlobal;
    mLastGlobal = now;
    mState->onHeaderDrag(delta.x(), delta.y());
}

void ChartHeader::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = mPressed && !mDragged;
    mPressed = false;
    if (tap)
        tapAt(event->position());
}

void ChartHeader::tapAt(QPointF pos)
{
    ChartWindow *w = mState->window;
    if (!isLive(w))
        return;
    if (iconRect().contains(pos)) {
        if (w->setting.isMaster) {
            mState->sideMenuOpen = !mState->sideMenuOpen;
            mState->refresh();
        } else {
            mState->onCloseTap();
        }
        return;
    }
    if (newWindowRect().contains(pos)) {
        mState->newWindow();
        return;
    }
    mState->onHeaderTap();
    mState->raise();
}
