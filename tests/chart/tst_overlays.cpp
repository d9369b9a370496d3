#include "chart/icon_font.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtTest>

class TestOverlays : public QObject
{
    Q_OBJECT

private slots:
    // Another build of the same icons numbers them differently: a code point that this font
    // leaves empty (or fills with another icon) would show a blank or a wrong picture.
    void iconFontHoldsEveryGlyph_data()
    {
        QTest::addColumn<uint>("glyph");
        QTest::newRow("zoom in") << uint(icon_glyph::zoomIn);
        QTest::newRow("zoom out") << uint(icon_glyph::zoomOut);
        QTest::newRow("offline") << uint(icon_glyph::offline);
        QTest::newRow("menu") << uint(icon_glyph::menu);
        QTest::newRow("close") << uint(icon_glyph::close);
        QTest::newRow("settings") << uint(icon_glyph::settings);
        QTest::newRow("new window") << uint(icon_glyph::newWindow);
        QTest::newRow("favorite") << uint(icon_glyph::favorite);
    }
    void iconFontHoldsEveryGlyph()
    {
        QFETCH(uint, glyph);
        QVERIFY2(loadIconFont(), iconFontPath);
        QCOMPARE(iconFontFamily(), QStringLiteral("Material Icons"));
        QVERIFY(hasGlyph(char32_t(glyph)));
        // The glyph leaves ink: it is not an empty box of the font.
        QImage image(40, 40, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        drawIcon(p, QRectF(4, 4, 32, 32), char32_t(glyph), Qt::black);
        p.end();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        QVERIFY2(dark > 20, qPrintable(QString::number(dark)));
    }
};

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
