#pragma once
// The texts painted on a recording device with the rectangle each covers (from the top of its
// ascent to the bottom of its descent, in device pixels).
#include "common/paint_recorder.h"

#include <QRectF>
#include <QString>

#include <vector>

namespace painted_texts {

struct PaintedText
{
    QString text;
    QRectF rect;
};

// The texts of a recorded drawing, in the order they were painted.
class TextRecorder : public paint_recorder::PaintRecorder
{
public:
    using PaintRecorder::PaintRecorder;

    [[nodiscard]] std::vector<PaintedText> texts() const
    {
        std::vector<PaintedText> out;
        for (const paint_recorder::Drawn &d : drawn())
            if (d.kind == paint_recorder::Drawn::Text)
                out.push_back({d.text, d.rect});
        return out;
    }
};

// The texts whose left edge lies at or right of x: those of the price-label column.
inline std::vector<PaintedText> textsFrom(const std::vector<PaintedText> &texts, double x)
{
    std::vector<PaintedText> out;
    for (const PaintedText &t : texts) {
        if (t.rect.left() >= x - 0.5)
            out.push_back(t);
    }
    return out;
}

// A readable list of texts and their rectangles for failure messages.
inline QString describe(const std::vector<PaintedText> &texts)
{
    QString out;
    for (const PaintedText &t : texts) {
        out += QStringLiteral("\"%1\" (%2, %3 %4x%5) ")
                   .arg(t.text)
                   .arg(t.rect.x())
                   .arg(t.rect.y())
                   .arg(t.rect.width())
                   .arg(t.rect.height());
    }
    return out;
}

// Two rectangles that share more than an edge.
inline bool overlap(const QRectF &a, const QRectF &b)
{
    return a.adjusted(0.5, 0.5, -0.5, -0.5).intersects(b.adjusted(0.5, 0.5, -0.5, -0.5));
}

// The first two texts that overlap, described; empty when no two do.
inline QString firstOverlap(const std::vector<PaintedText> &texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (overlap(texts[i].rect, texts[j].rect))
                return describe({texts[i], texts[j]});
    return {};
}

} // namespace painted_texts
