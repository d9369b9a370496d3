#pragma once
// A paint device that keeps every text painted on it with the rectangle it covers (from the
// top of its ascent to the bottom of its descent, in device pixels), and draws nothing else.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QTransform>

#include <climits>

#include <vector>

namespace painted_texts {

struct PaintedText
{
    QString text;
    QRectF rect;
};

class TextRecorderEngine : public QPaintEngine
{
public:
    TextRecorderEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    std::vector<PaintedText> texts;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            mTransform = state.transform();
    }
    // Everything but text is left out (the defaults of these call one another).
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath &) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPoints(const QPoint *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        const QRectF local(p.x(), p.y() - item.ascent(), item.width(),
                           item.ascent() + item.descent());
        texts.push_back({item.text(), mTransform.mapRect(local)});
    }
    [[nodiscard]] Type type() const override { return QPaintEngine::User; }

private:
    QTransform mTransform;
};

class TextRecorder : public QPaintDevice
{
public:
    explicit TextRecorder(QSize size) : mSize(size) {}
    ~TextRecorder() override = default;
    TextRecorder(const TextRecorder &) = delete;
    TextRecorder &operator=(const TextRecorder &) = delete;

    [[nodiscard]] const std::vector<PaintedText> &texts() const { return mEngine.texts; }
    [[nodiscard]] QPaintEngine *paintEngine() const override { return &mEngine; }

protected:
    [[nodiscard]] int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return mSize.width();
        case PdmHeight:
            return mSize.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize mSize;
    mutable TextRecorderEngine mEngine;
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
