#pragma once
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

// The wait text above a spinning ring, centred in the widget; it spins only while shown and
// lets every pointer event through. The chart's status line goes below the ring.
class WaitIndicator : public QWidget
{
    Q_OBJECT
public:
    static constexpr double radius = 30.0;

    explicit WaitIndicator(QWidget *parent = nullptr);

    // The box of the ring in an indicator of this size.
    [[nodiscard]] static QRectF ringBox(QSizeF size);
    // The top of the free room below the ring, with a gap.
    [[nodiscard]] static double belowRing(QSizeF size);

    void setText(const QString &text);
    [[nodiscard]] QString text() const { return mText; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString mText;
    QTimer mSpin;
    int mAngle = 0;
};
