#pragma once
#include <QPointF>
#include <QRectF>
#include <QWidget>

class ChartWindowState;
class FitTextField;
class QToolButton;
class TimeframeChooser;

// The 50 px header bar of a chart window: the close icon (the menu icon on the master
// window), then the symbol entry, the timeframe chooser, the settings button and the
// new-window button. A drag moves the window, a tap brings it to the front.
class ChartHeader : public QWidget
{
    Q_OBJECT
public:
    explicit ChartHeader(ChartWindowState *state);

    // Re-reads the window's code, entry text and timeframe.
    void refresh();

    [[nodiscard]] QRectF iconRect() const;
    [[nodiscard]] FitTextField *symbolField() const { return mField; }
    [[nodiscard]] TimeframeChooser *timeframeChooser() const { return mTimeframe; }
    [[nodiscard]] QToolButton *settingsButton() const { return mSettings; }
    [[nodiscard]] QToolButton *newWindowButton() const { return mNewWindow; }

Q_SIGNALS:
    // The settings button: the chart settings page of the window's instrument.
    void settingsRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void makeSymbolField();
    void makeTimeframeChooser();
    [[nodiscard]] QToolButton *makeButton(char32_t glyph);
    void retranslate();
    void layoutRow();
    void tapAt(QPointF pos);

    ChartWindowState *mState;
    FitTextField *mField = nullptr;
    TimeframeChooser *mTimeframe = nullptr;
    QToolButton *mSettings = nullptr;
    QToolButton *mNewWindow = nullptr;
    QPointF mPressGlobal;
    QPointF mLastGlobal;
    bool mPressed = false;
    bool mDragged = false;
};
