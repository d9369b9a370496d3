/*
 * Draws the three stored parts of the indicator's data together with what is derived from them and
 * the closes. One pass over the visible bars gathers line segments into strokes and hands the
 * spans' heights to a Cloud, which cuts them into polygons wherever the spans cross. The closes
 * are read mKijunsenPeriod bars ahead and the spans the same number behind. The lines are painted
 * first and the half-transparent cloud goes over them.
 */
#include "analysis/indicators/ichimoku_indicator.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace {

// The cloud between the two leading spans, built piece by piece along the
// visible steps; each piece ends where the spans cross.
class Cloud
{
public:
    // One step from x1 to x2 with the spans' heights in pixels at both ends.
    void addStep(double x1, double x2, double a0, double a1, double b0, double b1, bool last)
    {
        // The spans have changed sides between the two ends. Equal heights count as a not being
        // above b.
        const bool crossed = (a0 > b0) != (a1 > b1);
        QPointF cross(-1, 0);
        if (!crossed) {
            if (mUpper.empty()) {
                mUpper.append({x1, a0});
                mLower.append({x1, b0});
            }
            mUpper.append({x2, a1});
            mLower.append({x2, b1});
            // An open piece reaches the lists only through closePiece, so the last step has to
            // close it even without a crossing.
            if (!last)
                return;
        } else {
            // For x from 100 to 106, a from 10 to 30 and b level at 20, t is 0.5 and the crossing
            // is (103, 20).
            cross = GetCrossPt(x1, x2, b0, b1, a0, a1);
            if (cross.x() > 0)
                mUpper.append(cross);
        }
        closePiece(a0 > b0);
        // The crossing is also the first tip of the next piece. It goes in after closePiece, which
        // clears both edges; one edge is enough, as the polygon closes itself.
        if (crossed && cross.x() > 0)
            mLower.append(cross);
    }

    void fill(QPainter &canvas, IndicatorColor upColor, IndicatorColor downColor) const
    {
        // Keeps the pen, brush and opacity set here from reaching later drawing.
        canvas.save();
        canvas.setPen(Qt::NoPen);
        canvas.setOpacity(0.5);
        for (const auto &[pieces, color] : {std::pair{&mUp, upColor}, std::pair{&mDown, downColor}}) {
            canvas.setBrush(QColor::fromRgba(color.argb));
            for (const QPolygonF &piece : *pieces)
                canvas.drawPolygon(piece);
        }
        canvas.restore();
    }

private:
    void closePiece(bool up)
    {
        // Two points or fewer enclose no area.
        if (mUpper.size() + mLower.size() > 2) {
            QPolygonF piece = mUpper;
            // The upper edge runs left to right and the lower one back, so the outline goes once
            // round the piece.
            std::reverse_copy(mLower.begin(), mLower.end(), std::back_inserter(piece));
            (up ? mUp : mDown).append(piece);
        }
        mUpper.clear();
        mLower.clear();
    }

    QPolygonF mUpper;
    QPolygonF mLower;
    QList<QPolygonF> mUp;
    QList<QPolygonF> mDown;
};

} // namespace

void IchimokuIndicator::draw(QPainter &canvas, const QRectF &rect, int count, double fMin,
                             double fMax)
{
    drawAll(canvas, rect, count, fMin, fMax);
}

void IchimokuIndicator::drawAll(QPainter &canvas, const QRectF &rect, int count, double fMin,
                                double fMax)
{
    const PaneScale scale = priceScale(rect, fMin, fMax);
    const auto &bars = getBars();
    const qint64 first = firstVisible();
    const int visible = visibleCount(mTenkansen.size(), count);
    const qint64 size = qint64(bars.size());
    const qint64 kp = mKijunsenPeriod;
    std::vector<Stroke> strokes{
        {mTenkansenColor, 1.0, {}}, {mKijunsenColor, 1.0, {}}, {mChikouSpanColor, 1.0, {}}};
    Cloud cloud;
    auto spanA = [&](std::size_t c) { return (mTenkansen.at(c).value() + mKijunsen.at(c).value()) / 2; };
    // A cloud step needs both spans at both of its ends: with a span B window shorter than
    // the base line's, the first steps past it have no base line yet.
    auto hasSpans = [&](std::size_t c) {
        for (std::size_t e : {c, c + 1}) {
            if (!mTenkansen.at(e).hasValue() || !mKijunsen.at(e).hasValue()
                || !mSenkouSpanB.at(e).hasValue())
                return false;
        }
        return true;
    };
    const bool drawn = guarded("draw", [&] {
        for (int i = 0; i < visible - 1; ++i) {
            const qint64 d = first + i;
            const auto j = std::size_t(d);
            if (d >= mTenkansenPeriod)
                addSegment(strokes[0], scale, i, mTenkansen, j);
            if (d >= kp)
                addSegment(strokes[1], scale, i, mKijunsen, j);
            // Both closes must exist: with 100 bars and a period of 26 the last step is d = 72,
            // which reads bars 98 and 99.
            if (d < size - kp - 1) {
                addSegment(strokes[2], scale, i, bars.at(std::size_t(d + kp)).mClose,
                           bars.at(std::size_t(d + kp + 1)).mClose);
            }
            // The spans drawn at d come from bar d - kp. With periods 26 and 52 the first step is
            // d = 79, read from bar 53.
            if (d > kp + mSenkouSpanBPeriod && hasSpans(std::size_t(d - kp))) {
                const auto c = std::size_t(d - kp);
                const double x1 = barX(i);
                cloud.addStep(x1, x1 + getPixPerBar(), scale.y(spanA(c)), scale.y(spanA(c + 1)),
                              scale.y(mSenkouSpanB.at(c).value()),
                              scale.y(mSenkouSpanB.at(c + 1).value()), i == visible - 2);
            }
        }
    });
    paint(canvas, strokes);
    // A pass that did not complete leaves the cloud out, as its last piece may still be open.
    if (drawn)
        cloud.fill(canvas, mUpKumoColor, mDownKumoColor);
}
