#include "chart/window/chart_header.h"

#include "core/all_translations.h"
#include "service/appdata.h"
#include "chart/widgets/fit_text_field.h"
#include "chart/widgets/icon_font.h"
#include "chart/widgets/timeframe_chooser.h"
#include "chart/window/chart_window.h"
#include "chart/window/chart_window_state.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr double iconLeft = 10.0;
constexpr double iconSize = 22.0;
constexpr int rowLeft = 40;
constexpr int buttonSize = 30;
constexpr int glyphSize = 22;
constexpr int rowGap = 4;
constexpr int rightMargin = 8;
// Movement below this many pixels still counts as a tap.
constexpr double tapSlop = 3.0;

} // namespace

ChartHeader::ChartHeader(ChartWindowState *state) : QWidget(state), mState(state)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    makeSymbolField();
    makeTimeframeChooser();
    mSettings = makeButton(icon_glyph::settings);
    connect(mSettings, &QToolButton::clicked, this, &ChartHeader::settingsRequested);
    mNewWindow = makeButton(icon_glyph::newWindow);
    connect(mNewWindow, &QToolButton::clicked, this, [this] { mState->newWindow(); });
    for (QWidget *control : std::initializer_list<QWidget *>{mField, mTimeframe, mSettings, mNewWindow})
        control->installEventFilter(this);
    refresh();
}

void ChartHeader::makeSymbolField()
{
    mField = new FitTextField(this);
    mField->minWidth = 40.0;
    QFont f = font();
    f.setPixelSize(14);
    mField->setTextStyle(f, Qt::black);
    mField->onChanged = [this](const QString &text) {
        mState->onSymbolTextChanged(text);
        layoutRow();
    };
    connect(mField, &FitTextField::focusChanged, this,
            [this](bool focused) { mState->onSymbolFocusChanged(focused); });
    connect(mField, &QLineEdit::returnPressed, this, [this] { mState->onSymbolEntered(); });
    if (ChartWindow *w = mState->window)
        mField->setText(w->symBox);
    mField->initState();
}

void ChartHeader::makeTimeframeChooser()
{
    mTimeframe = new TimeframeChooser(this);
    mTimeframe->onChosen = [this](const QString &tf) {
        ChartWindow *w = mState->window;
        if (!isLive(w))
            return;
        w->setTF(tf);
        appData().mToSaveSetting = true;
        refresh();
    };
}

QToolButton *ChartHeader::makeButton(char32_t glyph)
{
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(iconFont(glyphSize));
    button->setText(glyphText(glyph));
    button->setFixedSize(buttonSize, buttonSize);
    return button;
}

void ChartHeader::retranslate()
{
    mField->setPlaceholderText(translated("caption", "sym_hint"));
    mField->setToolTip(translated("msg", "sym_tooltip"));
    mTimeframe->setToolTip(translated("msg", "tf_tooltip"));
    mSettings->setToolTip(translated("msg", "setting_tooltip"));
    mNewWindow->setToolTip(translated("msg", "new_chart_tooltip"));
}

void ChartHeader::refresh()
{
    retranslate();
    if (ChartWindow *w = mState->window) {
        // The window's text is the entry's: a code set from elsewhere shows here, and what the
        // user types has already been copied into it.
        if (mField->text() != w->symBox)
            mField->setText(w->symBox);
        mTimeframe->setCurrent(w->setting.tf);
    }
    layoutRow();
    update();
}

QRectF ChartHeader::iconRect() const
{
    return {iconLeft, (height() - iconSize) / 2, iconSize, iconSize};
}

void ChartHeader::resizeEvent(QResizeEvent *)
{
    layoutRow();
}

// Entry on the left, then a flexible gap, then chooser and the two buttons at the right edge.
void ChartHeader::layoutRow()
{
    const int h = height();
    const int fieldHeight = mField->sizeHint().height();
    mField->move(rowLeft, (h - fieldHeight) / 2);
    mField->setFixedHeight(fieldHeight);
    int right = width() - rightMargin;
    for (QToolButton *button : {mNewWindow, mSettings}) {
        right -= button->width();
        button->move(right, (h - button->height()) / 2);
        right -= rowGap;
    }
    const QSize hint = mTimeframe->sizeHint();
    mTimeframe->setGeometry(right - hint.width(), (h - hint.height()) / 2, hint.width(),
                            hint.height());
}

void ChartHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFFFAFAFA));
    p.setPen(QColor(0xFFE0E0E0));
    p.drawLine(0, height() - 1, width(), height() - 1);
    ChartWindow *w = mState->window;
    if (!w)
        return;
    // The master window opens the side menu here; every other window closes.
    drawIcon(p, iconRect(), w->setting.isMaster ? icon_glyph::menu : icon_glyph::close,
             QColor(0xFF424242));
}

// A press on any of the header's controls raises the window before the control acts.
bool ChartHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        mState->bringToFront();
    return QWidget::eventFilter(watched, event);
}

// The menu and close icon is one of the header's controls: a press on it leaves the window
// order as it is, so that the front window stays the one the menu's screens pick for.
void ChartHeader::mousePressEvent(QMouseEvent *event)
{
    if (!iconRect().contains(event->position()))
        mState->bringToFront();
    mPressed = true;
    mDragged = false;
    mPressGlobal = mLastGlobal = event->globalPosition();
}

void ChartHeader::mouseMoveEvent(QMouseEvent *event)
{
    if (!mPressed)
        return;
    const QPointF now = event->globalPosition();
    if (!mDragged && (now - mPressGlobal).manhattanLength() < tapSlop)
        return;
    mDragged = true;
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
            mState->toggleSideMenu();
        } else {
            mState->onCloseTap();
        }
        return;
    }
    mState->onHeaderTap();
    mState->raise();
}
