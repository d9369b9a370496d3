#include "analysis/indicators/pane_labels.h"

#include <algorithm>
#include <numeric>

namespace {
// Boxes that only touch do not overlap.
constexpr double touchSlack = 1e-6;
} // namespace

PaneLabels::PaneLabels(double top, double bottom, double left, double width, double rowHeight)
    : mTop(top), mBottom(bottom), mLeft(left), mWidth(width), mRow(rowHeight)
{
}

QRectF PaneLabels::boxAt(double middle) const
{
    return {mLeft, middle - mRow / 2, mWidth, mRow};
}

bool PaneLabels::isFree(const QRectF &box) const
{
    if (box.top() < mTop - touchSlack || box.bottom() > mBottom + touchSlack)
        return false;
    return std::none_of(mTaken.begin(), mTaken.end(), [&box](const QRectF &taken) {
        return box.top() < taken.bottom() - touchSlack && taken.top() < box.bottom() - touchSlack;
    });
}

std::vector<std::optional<QRectF>> PaneLabels::placeTags(const std::vector<double> &middles)
{
    std::vector<std::optional<QRectF>> boxes(middles.size());
    const double rows = mRow > 0 ? (mBottom - mTop) / mRow + touchSlack : double(middles.size());
    const auto fits = std::size_t(std::clamp(rows, 0.0, double(middles.size())));
    if (fits == 0)
        return boxes;
    // From the top down, equal heights in the order asked; the tags the band cannot hold are
    // the last ones asked for.
    std::vector<std::size_t> order(fits);
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
              [&middles](std::size_t a, std::size_t b) { return middles[a] < middles[b]; });
    std::vector<double> placed(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        double m = std::clamp(middles[order[i]], topMiddle(), bottomMiddle());
        if (i > 0)
            m = std::max(m, placed[i - 1] + mRow);
        placed[i] = m;
    }
    // Pushed past the bottom, the lowest ones move back up as far as the band needs.
    for (std::size_t i = order.size(); i-- > 0;) {
        const double limit = i + 1 < order.size() ? placed[i + 1] - mRow : bottomMiddle();
        placed[i] = std::min(placed[i], limit);
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        const QRectF box = boxAt(placed[i]);
        boxes[order[i]] = box;
        mTaken.push_back(box);
    }
    return boxes;
}

std::optional<QRectF> PaneLabels::placeFixed(double middle)
{
    const QRectF box = boxAt(middle);
    if (!isFree(box))
        return std::nullopt;
    mTaken.push_back(box);
    return box;
}
