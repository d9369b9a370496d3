#pragma once
#include <QRectF>

#include <optional>
#include <vector>

// The boxes of one pane's texts in the price column. Every box is one label row high and lies
// inside the pane's band of the column, and no two boxes overlap, so that the labels of
// neighbouring panes never run into each other.
class PaneLabels
{
public:
    // The band runs from top to bottom; boxes are left wide and rowHeight high.
    PaneLabels(double top, double bottom, double left, double width, double rowHeight);

    // Tags wanted with their middles at these heights, in order: each is moved as little as it
    // takes to stay inside the band and clear of the others. A tag the band has no room for
    // gets no box. Tags are placed before the fixed labels, which give way to them.
    [[nodiscard]] std::vector<std::optional<QRectF>> placeTags(const std::vector<double> &middles);
    // A label with its middle at this height, unmoved: its box when it lies inside the band and
    // clear of every box placed so far, else none.
    [[nodiscard]] std::optional<QRectF> placeFixed(double middle);
    // The middles of the highest and the lowest box the band can hold.
    [[nodiscard]] double topMiddle() const { return mTop + mRow / 2; }
    [[nodiscard]] double bottomMiddle() const { return mBottom - mRow / 2; }

private:
    [[nodiscard]] QRectF boxAt(double middle) const;
    [[nodiscard]] bool isFree(const QRectF &box) const;

    double mTop, mBottom, mLeft, mWidth, mRow;
    std::vector<QRectF> mTaken;
};
