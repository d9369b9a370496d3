/*
 * Loads the icon font and draws single glyphs from it, with simple line drawings in its place. The
 * functions reach the font through family, which runs loadFamily on first use and keeps the
 * answer; an empty name means no font was found. drawIcon asks hasGlyph and then either draws the
 * character in iconFont or turns to drawStandIn, so a missing font or glyph still gives a picture.
 */
#include "chart/widgets/icon_font.h"

#include "chart/log.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr auto familyFallback = "Material Icons";

QString loadFamily()
{
    const QString path = QString::fromLatin1(iconFontPath);
    if (QFile::exists(path)) {
        const int id = QFontDatabase::addApplicationFont(path);
        // A file that could not be loaded has the id -1, for which Qt returns no families; the
        // search then goes on below.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            return families.first();
        qCWarning(lcChart) << "icon font" << path << "could not be read";
    }
    // The font may still be known to the system's font configuration.
    if (QFontDatabase::hasFamily(QString::fromLatin1(familyFallback)))
        return QString::fromLatin1(familyFallback);
    qCWarning(lcChart).noquote()
        << "icon font missing:" << path
        << "(install fonts-material-design-icons-iconfont); icons are drawn without it";
    return {};
}

const QString &family()
{
    // A failure is kept as well: the font is not searched for again, and the warnings are not
    // repeated.
    static const QString loaded = loadFamily();
    return loaded;
}

// Stand-ins for a machine without the font: a magnifier with a plus or a minus, a crossed
// cloud-like circle, three bars, a cross.
void drawStandIn(QPainter &p, const QRectF &box, char32_t glyph, const QColor &colour)
{
    const double s = box.height();
    const QPointF c = box.center();
    // Sizes scale with the box height: at 50 the pen is 5 wide and r is 14; below 15 the pen stays
    // at 1.5.
    QPen pen(colour, std::max(1.5, s / 10.0));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double r = s * 0.28;
    switch (glyph) {
    case icon_glyph::zoomIn:
    case icon_glyph::zoomOut: {
        const QPointF lens = c - QPointF(s * 0.08, s * 0.08);
        p.drawEllipse(lens, r, r);
        p.drawLine(lens + QPointF(r * 0.7, r * 0.7), c + QPointF(s * 0.4, s * 0.4));
        p.drawLine(lens - QPointF(r * 0.5, 0), lens + QPointF(r * 0.5, 0));
        if (glyph == icon_glyph::zoomIn)
            p.drawLine(lens - QPointF(0, r * 0.5), lens + QPointF(0, r * 0.5));
        break;
    }
    case icon_glyph::offline:
        p.drawEllipse(c, r * 1.3, r);
        p.drawLine(c - QPointF(s * 0.4, s * 0.4), c + QPointF(s * 0.4, s * 0.4));
        break;
    case icon_glyph::menu:
        for (int i = -1; i <= 1; ++i)
            p.drawLine(c + QPointF(-s * 0.35, i * s * 0.25), c + QPointF(s * 0.35, i * s * 0.25));
        break;
    default:
        p.drawLine(c - QPointF(r, r), c + QPointF(r, r));
        p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
        break;
    }
}

} // namespace

bool loadIconFont()
{
    return !family().isEmpty();
}

QString iconFontFamily()
{
    return family();
}

QFont iconFont(double pixelSize)
{
    QFont font;
    if (!family().isEmpty())
        font = QFont(family());
    // QFont needs a pixel size above zero, so a box of no height still asks for 1.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    return font;
}

QString glyphText(char32_t glyph)
{
    return QString::fromUcs4(&glyph, 1);
}

bool hasGlyph(char32_t glyph)
{
    if (family().isEmpty())
        return false;
    // The font is asked about a glyph once and the answer is remembered; the size of 24 has no
    // bearing on it.
    static QHash<char32_t, bool> known;
    const auto found = known.constFind(glyph);
    if (found != known.constEnd())
        return *found;
    const bool held = QFontMetricsF(iconFont(24)).inFontUcs4(glyph);
    known.insert(glyph, held);
    return held;
}

void drawIcon(QPainter &painter, const QRectF &box, char32_t glyph, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hasGlyph(glyph)) {
        painter.setFont(iconFont(box.height()));
        painter.setPen(colour);
        painter.drawText(box, Qt::AlignCenter, glyphText(glyph));
    } else {
        drawStandIn(painter, box, glyph, colour);
    }
    painter.restore();
}
