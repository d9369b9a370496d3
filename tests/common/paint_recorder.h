/*
 * Turns painting into a list that a test can read. A QPainter opened on PaintRecorder draws
 * through its RecordingEngine: updateState() keeps the current pen, brush and transform, and each
 * draw call appends a Drawn made from them. Integer overloads pass on to the floating-point ones,
 * so a figure is mapped and recorded once. The list grows over the recorder's whole life, since
 * begin() does not clear it.
 */
#pragma once
// A paint device that keeps what is drawn on it, in drawing order: each line, rectangle,
// shape and text with its pen and brush, in device coordinates. Tests check the drawing
// against the rules (which colour, which text, where) instead of sampling pixels.
#include <QBrush>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QTransform>

#include <climits>
#include <vector>

namespace paint_recorder {

struct Drawn
{
    enum Kind { Line, Rect, Shape, Text, Image };
    Kind kind = Line;
    QLineF line; // Line
    QRectF rect; // Rect, Shape, Image: the bounds; Text: the text's box (top-left, advance, height)
    QString text; // Text
    // Stays empty for paths and ellipses, which leave only their bounds in rect.
    QPolygonF points; // Shape drawn as a polygon: its corners, in drawing order
    QColor pen;   // no colour when the pen is off
    QColor brush; // no colour when the shape is not filled
    qreal penWidth = 0;

    // Validity, not opacity, decides: a brush of a fully transparent colour still counts as
    // filled.
    [[nodiscard]] bool filled() const { return brush.isValid(); }
};

class RecordingEngine : public QPaintEngine
{
public:
    // Claiming all features keeps QPainter from emulating or transforming figures beforehand, so
    // they arrive in the painter's own coordinates and are mapped here.
    RecordingEngine() : QPaintEngine(AllFeatures) {}

    std::vector<Drawn> drawn;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState &state) override
    {
        // Only the flagged parts have changed; the others keep their values from earlier updates.
        const auto flags = state.state();
        if (flags & DirtyPen)
            mPen = state.pen();
        if (flags & DirtyBrush)
            mBrush = state.brush();
        if (flags & DirtyTransform)
            mTransform = state.transform();
    }

    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            Drawn d = styled(Drawn::Line);
            d.line = mTransform.map(lines[i]);
            // A line has no inside, so the brush that happens to be set is dropped.
            d.brush = QColor();
            drawn.push_back(d);
        }
    }
    void drawLines(const QLine *lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            // Left unmapped here, because the overload it calls applies the transform.
            const QLineF line(lines[i]);
            drawLines(&line, 1);
        }
    }
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            Drawn d = styled(Drawn::Rect);
            // Under a rotation this is the upright box around the turned rectangle: a 10 by 10
            // square at 45 degrees gives about 14.1 by 14.1.
            d.rect = mTransform.mapRect(rects[i]);
            drawn.push_back(d);
        }
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QRectF rect(rects[i]);
            drawRects(&rect, 1);
        }
    }
    // Mapped before the bounds are taken, so the box fits the turned path and not its turned box.
    void drawPath(const QPainterPath &path) override { shape(mTransform.map(path).boundingRect()); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        const QPolygonF polygon = mTransform.map(QPolygonF(QList<QPointF>(points, points + count)));
        // A polyline of two points is recorded as a Line, so tests find it in one form. It passes
        // on the original points, as drawLines() would otherwise map them twice.
        if (mode == PolylineMode && count == 2) {
            const QLineF line(points[0], points[1]);
            drawLines(&line, 1);
            return;
        }
        Drawn d = styled(Drawn::Shape);
        // An open polyline is not filled, even with a brush set.
        if (mode == PolylineMode)
            d.brush = QColor();
        d.rect = polygon.boundingRect();
        d.points = polygon;
        drawn.push_back(d);
    }
    void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override
    {
        std::vector<QPointF> f(points, points + count);
        drawPolygon(f.data(), count, mode);
    }
    void drawEllipse(const QRectF &r) override { shape(mTransform.mapRect(r)); }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        Drawn d = styled(Drawn::Text);
        // Text is drawn with the pen, so the brush says nothing about it.
        d.brush = QColor();
        d.text = item.text();
        // The given point lies on the baseline: at y = 50 with ascent 12 and descent 3, the box
        // starts at 38 and is 15 high.
        d.rect = mTransform.mapRect(QRectF(p.x(), p.y() - item.ascent(), item.width(),
                                           item.ascent() + item.descent()));
        drawn.push_back(d);
    }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override { image(r); }
    void drawImage(const QRectF &r, const QImage &, const QRectF &,
                   Qt::ImageConversionFlags) override
    {
        image(r);
    }

private:
    Drawn styled(Drawn::Kind kind) const
    {
        Drawn d;
        d.kind = kind;
        if (mPen.style() != Qt::NoPen) {
            d.pen = mPen.color();
            // The width as set on the pen; unlike the coordinates it is not scaled by the
            // transform.
            d.penWidth = mPen.widthF();
        }
        if (mBrush.style() != Qt::NoBrush)
            d.brush = mBrush.color();
        return d;
    }
    void shape(const QRectF &bounds)
    {
        Drawn d = styled(Drawn::Shape);
        d.rect = bounds;
        drawn.push_back(d);
    }
    void image(const QRectF &r)
    {
        // Pen and brush are whatever was current and do not affect the picture, whose pixels are
        // not kept.
        Drawn d = styled(Drawn::Image);
        d.rect = mTransform.mapRect(r);
        drawn.push_back(d);
    }

    QPen mPen;
    QBrush mBrush;
    QTransform mTransform;
};

// Sized like the image a test would paint into, with the screen's resolution.
class PaintRecorder : public QPaintDevice
{
public:
    explicit PaintRecorder(QSize size) : mSize(size) {}

    // QPaintDevice asks for the engine through a const method, hence the mutable member. The
    // engine belongs to the recorder, so the list from drawn() lives only as long as it does.
    [[nodiscard]] QPaintEngine *paintEngine() const override { return &mEngine; }
    [[nodiscard]] const std::vector<Drawn> &drawn() const { return mEngine.drawn; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return mSize.width();
        case PdmHeight:
            return mSize.height();
        case PdmWidthMM:
            // Millimetres at the 96 dpi reported below: 960 pixels are 10 inches, or 254 mm.
            // Multiplying first keeps the integer division from losing more than the fraction, so
            // 100 pixels give 26.
            return mSize.width() * 254 / 960;
        case PdmHeightMM:
            return mSize.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            // With a ratio of 1, device coordinates equal the logical ones a test computes with.
            return 1;
        case PdmDevicePixelRatioScaled:
            // The same ratio of 1 in Qt's fixed-point form, so both answers have to change
            // together.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    QSize mSize;
    mutable RecordingEngine mEngine;
};

} // namespace paint_recorder
