#pragma once
#include <QWidget>

// The two zoom buttons at the top right of the chart: zoom in, a gap of one glyph, zoom out.
// A button at its end of the bar size steps is grey and ignores presses.
class ZoomButtons : public QWidget
{
    Q_OBJECT
public:
    static constexpr int glyphSize = 15;

    explicit ZoomButtons(QWidget *parent = nullptr);

    // The window's bar size step and the number of steps.
    void setStep(int index, int count);
    [[nodiscard]] bool zoomInEnabled() const { return mIndex < mCount - 1; }
    [[nodiscard]] bool zoomOutEnabled() const { return mIndex > 0; }
    [[nodiscard]] QRect zoomInRect() const;
    [[nodiscard]] QRect zoomOutRect() const;

Q_SIGNALS:
    void zoomInPressed();
    void zoomOutPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int mIndex = 0;
    int mCount = 1;
};
