#pragma once
#include <QPointF>
#include <QWidget>

#include <optional>

class QHBoxLayout;

// One row of a page's list. Its labels sit on content(), which a horizontal swipe moves aside
// over a red background; a swipe past a third of the row's width dismisses it. A press and
// release without a swipe is a tap.
class ListRow : public QWidget
{
    Q_OBJECT
public:
    explicit ListRow(QWidget *parent = nullptr);

    [[nodiscard]] QWidget *content() const { return mContent; }
    [[nodiscard]] QHBoxLayout *contentLayout() const { return mLayout; }
    void setSwipeable(bool swipeable) { mSwipeable = swipeable; }
    [[nodiscard]] int swipeOffset() const { return mOffset; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    // Wrapped texts make a narrow row taller.
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] int heightForWidth(int width) const override;

Q_SIGNALS:
    void tapped();
    void swiped();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setOffset(int offset);

    QWidget *mContent = nullptr;
    QHBoxLayout *mLayout = nullptr;
    bool mSwipeable = false;
    bool mSwiping = false;
    std::optional<QPointF> mPressAt;
    int mOffset = 0;
};
