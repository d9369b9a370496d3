// The indicator parameter editor: row layouts by count and name, the number rule of whole and
// real rows, refused values, colours, and what is applied to the indicator.
#include "core/all_translations.h"
#include "analysis/indicators/envelopes_indicator.h"
#include "analysis/indicators/indicator.h"
#include "analysis/indicators/ma_indicator.h"
#include "chart/menu/page_bar.h"
#include "chart/settings/color_button.h"
#include "chart/settings/color_picker.h"
#include "chart/settings/indicator_param_state.h"
#include "common/chart_desk.h"
#include "common/user_input.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace chart_fixture;
using K = IndicatorParamState::RowKind;

namespace {

QString screenshotPath(const QString &name)
{
    return ChartDesk::screenshotPath(name);
}

// Writes a layout as one letter per row, so that a table can state it as text: Envelopes, with a
// colour, a whole number and a real one, is CWR. Anything neither Color nor Whole counts as R.
QString kinds(const std::vector<IndicatorParamState::ParamRow> &rows)
{
    QString out;
    for (const auto &row : rows)
        out += row.kind == K::Color ? 'C' : row.kind == K::Whole ? 'W' : 'R';
    return out;
}

// Null for a colour row, which has no text field. The layouts test relies on that to tell the rows
// apart; the other tests use the result unchecked and must name a number row.
QLineEdit *fieldOf(const IndicatorParamState &page, int row)
{
    return page.row(row)->findChild<QLineEdit *>();
}

} // namespace

// Lets a ParamValue be stored in a QVariant, as the test tables do with their columns. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(ParamValue)

class TestIndicatorParam : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useFixedTextStyle();
        // Waits until the translations are loaded, since labels and notes are compared with their
        // English text.
        QCoro::waitFor(allTranslations().init("en"));
    }

    // The layout of every indicator of an instrument, by its own count and name.
    void layouts_data()
    {
        // In the rows column each letter is one parameter, as kinds() writes them. The count alone
        // does not settle a layout: Support/ Resistance and Pivot Point both have one parameter,
        // but a colour and a number, and Envelopes and Parabolic SAR, both with three, differ in
        // the second row.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<QString>("lastLabel");
        QTest::newRow("levels") << "Support/ Resistance"
                                << "C"
                                << "Color"
                                << "Color";
        QTest::newRow("pivots") << "Pivot Point"
                                << "W"
                                << "Period"
                                << "Period";
        QTest::newRow("trend") << "Trend"
                               << "CC"
                               << "Uptrend Color"
                               << "Downtrend Color";
        QTest::newRow("atr") << "Average True Range"
                             << "CW"
                             << "Color"
                             << "Period";
        QTest::newRow("rsi") << "Relative Strength Index"
                             << "CW"
                             << "Color"
                             << "Period";
        QTest::newRow("envelopes") << "Envelopes"
                                   << "CWR"
                                   << "Envelopes Color"
                                   << "Envelopes Width in Percents";
        QTest::newRow("sar") << "Parabolic SAR"
                             << "CRR"
                             << "Color"
                             << "Maximum";
        QTest::newRow("adx") << "Average Directional Index"
                             << "CCCW"
                             << "Color"
                             << "Period";
        QTest::newRow("stochastic") << "Stochastic Oscillator"
                                    << "CCWW"
                                    << "Color"
                                    << "D Period";
        QTest::newRow("macd") << "MACD"
                              << "CCWWW"
                              << "MACD Color"
                              << "Slow Period";
        QTest::newRow("ichimoku") << "Ichimoku"
                                  << "CCCCCWWW"
                                  << "Tenkansen Color"
                                  << "SenkouSpanB Period";
    }
    void layouts()
    {
        QFETCH(QString, name);
        QFETCH(QString, rows);
        QFETCH(QString, firstLabel);
        QFETCH(QString, lastLabel);
        auto w = windowWithBars(dailyBars(60));
        IndicatorParamState page(name, w->symbol);
        QVERIFY(page.indicator);
        // The same string is checked against three sources: the indicator's own parameter count,
        // the layout chosen for it and the rows the page built. An indicator that gains a
        // parameter fails here until its layout follows.
        QCOMPARE(page.indicator->getParamCount(), int(rows.size()));
        const auto layout = IndicatorParamState::layoutOf(name, page.indicator->getParamCount());
        QCOMPARE(kinds(layout), rows);
        QCOMPARE(page.rowCount(), int(rows.size()));
        QCOMPARE(page.row(0)->findChild<QLabel *>()->text(), firstLabel);
        QCOMPARE(page.row(page.rowCount() - 1)->findChild<QLabel *>()->text(), lastLabel);
        for (int i = 0; i < page.rowCount(); ++i)
            QCOMPARE(fieldOf(page, i) != nullptr, rows[i] != 'C');
        QCOMPARE(page.findChild<PageBar *>()->findChild<QLabel *>()->text(), name);
    }

    void noLayoutForOtherCounts()
    {
        QVERIFY(IndicatorParamState::layoutOf("Anything", 6).empty());
        QVERIFY(IndicatorParamState::layoutOf("Anything", 0).empty());
    }

    void numberRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("real");
        QTest::addColumn<ParamValue>("passed"); // monostate: nothing is passed on
        const ParamValue none;
        // The lower limit is tested on the number as typed and rounding comes after: 2.4 becomes 2
        // and 2.5 becomes 3, but 1.9 is refused although it would round to 2.
        QTest::newRow("2.4 -> 2") << "2.4" << false << ParamValue(qint64(2));
        QTest::newRow("2.5 -> 3") << "2.5" << false << ParamValue(qint64(3));
        QTest::newRow("26") << "26" << false << ParamValue(qint64(26));
        QTest::newRow("1.9") << "1.9" << false << none;
        QTest::newRow("0") << "0" << false << none;
        QTest::newRow("-5") << "-5" << false << none;
        QTest::newRow("empty") << "" << false << none;
        QTest::newRow("letters") << "abc" << false << none;
        QTest::newRow("exponent") << "3e1" << false << ParamValue(qint64(30));
        QTest::newRow("blanks around") << " 12 " << false << ParamValue(qint64(12));
        QTest::newRow("a million") << "1000000" << false << ParamValue(qint64(1000000));
        QTest::newRow("too large to be a period") << "1000001" << false << none;
        QTest::newRow("far too large") << "1e300" << false << none;
        // The 1e300 above is a finite double stopped by the limit, whereas 1e400 exceeds what a
        // double can hold. Both have to be refused before any conversion to qint64, which is
        // undefined for values out of its range.
        QTest::newRow("beyond a double") << "1e400" << false << none;
        QTest::newRow("infinity") << "Infinity" << false << none;
        QTest::newRow("inf") << "inf" << false << none;
        QTest::newRow("nan") << "nan" << false << none;
        QTest::newRow("real 0.05") << "0.05" << true << ParamValue(0.05);
        // The minimum of 2 belongs to the whole row. The real row takes anything above 0 up to its
        // highest, so 0.01 passes and 0 does not.
        QTest::newRow("real 0.01, below 2") << "0.01" << true << ParamValue(0.01);
        QTest::newRow("real 0") << "0" << true << none;
        QTest::newRow("real negative") << "-0.1" << true << none;
        QTest::newRow("real 1e400") << "1e400" << true << none;
        // Rounds to 0 as a double, and 0 is not accepted.
        QTest::newRow("real below what a double holds") << "1e-400" << true << none;
        QTest::newRow("real infinity") << "Infinity" << true << none;
        QTest::newRow("real 2.5") << "2.5" << true << ParamValue(2.5);
        // The real row here is the envelopes' width, at most 50.
        QTest::newRow("real at its highest") << "50" << true << ParamValue(50.0);
        QTest::newRow("real above its highest") << "50.5" << true << none;
        // A finite double, unlike 1e400, so it is the limit of 50 that refuses it.
        QTest::newRow("real 1e308") << "1e308" << true << none;
    }
    void numberRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, real);
        QFETCH(ParamValue, passed);
        // The limits come from the indicators themselves: parameter 2 of Envelopes is its width
        // and parameter 1 of the moving average its period. Changing a limit there changes which
        // rows of the table hold.
        const std::optional<ParamRange> range =
            real ? EnvelopesIndicator().paramRange(2) : MAIndicator().paramRange(1);
        QVERIFY(range);
        const auto accepted = IndicatorParamState::acceptedNumber(text, *range);
        // A refusal becomes monostate, so one comparison covers both outcomes. It also checks the
        // type held: a whole row must give a qint64, as a double of 2.0 is not equal to
        // ParamValue(qint64(2)).
        QCOMPARE(accepted.value_or(ParamValue()), passed);
    }

    void numberText_data()
    {
        QTest::addColumn<ParamValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << ParamValue(qint64(20)) << "20";
        QTest::newRow("0.02") << ParamValue(0.02) << "0.02";
        QTest::newRow("0.5") << ParamValue(0.5) << "0.5";
        QTest::newRow("1.0") << ParamValue(1.0) << "1.0";
        // The sum is not exactly 0.3. All 17 digits are needed for the text to read back as the
        // same double, so the field shows the value without rounding it.
        QTest::newRow("0.1 + 0.2") << ParamValue(0.1 + 0.2) << "0.30000000000000004";
    }
    void numberText()
    {
        QFETCH(ParamValue, value);
        QFETCH(QString, text);
        QCOMPARE(IndicatorParamState::numberText(value), text);
    }

    // Typed into the field, every keystroke runs the rule: 26 applies 2, then 26; a refused
    // text leaves the last accepted value, and a new editor shows it.
    void typingAppliesAndRefuses()
    {
        auto w = windowWithBars(dailyBars(80), {"Moving Average"});
        // Values are read back through the indicator the chart holds, which shows that the page's
        // edits reach the chart and do not stay in the editor.
        Indicator *ma = w->symbol->getIndicator("Moving Average");
        {
            // The block destroys this page before the second is built, so the second can take its
            // text only from the indicator.
            IndicatorParamState page("Moving Average", w->symbol);
            page.show();
            QLineEdit *field = fieldOf(page, 1);
            QCOMPARE(field->text(), QString::number(ma->mPeriod));
            QCOMPARE(field->placeholderText(), QStringLiteral("Enter number..."));
            QList<qint64> applied;
            field->clear();
            for (QChar c : QStringLiteral("26")) {
                QTest::keyClick(field, c.toLatin1());
                // Read after each key to catch the value in between: 2 is already a valid period
                // and is applied before 26. std::get would throw if the row had stored anything
                // but a qint64.
                applied << std::get<qint64>(ma->getParam(1));
            }
            QCOMPARE(applied, (QList<qint64>{2, 26}));
            // 26e is not a number, 26e9 and 26e99 are above a million and 26e999 overflows a
            // double. The field keeps the text as typed while the period stays 26.
            QTest::keyClicks(field, "e999");
            QCOMPARE(field->text(), QStringLiteral("26e999"));
            QCOMPARE(ma->getParam(1), ParamValue(qint64(26)));
            // setText emits textChanged but not textEdited, so the rule has to run for text set by
            // code as well. The 1.5 that follows is below 2 and is not rounded up to it.
            field->setText("inf");
            field->setText("1.5");
            QCOMPARE(ma->getParam(1), ParamValue(qint64(26)));
        }
        IndicatorParamState again("Moving Average", w->symbol);
        QCOMPARE(fieldOf(again, 1)->text(), QStringLiteral("26"));
    }

    void realRows()
    {
        auto w = windowWithBars(dailyBars(80), {"Parabolic SAR"});
        IndicatorParamState page("Parabolic SAR", w->symbol);
        QCOMPARE(fieldOf(page, 1)->text(), QStringLiteral("0.02"));
        QCOMPARE(fieldOf(page, 2)->text(), QStringLiteral("0.2"));
        fieldOf(page, 1)->setText("0.05");
        QCOMPARE(page.indicator->getParam(1), ParamValue(0.05));
        fieldOf(page, 1)->setText("1e400");
        fieldOf(page, 1)->setText("0");
        QCOMPARE(page.indicator->getParam(1), ParamValue(0.05));
        // Each row is held to its own range only: 0.01 is taken as the maximum although the step
        // is now 0.05.
        fieldOf(page, 2)->setText("0.01");
        QCOMPARE(page.indicator->getParam(2), ParamValue(0.01));
    }

    // A real parameter takes only what keeps the chart drawable: a refused entry keeps the old
    // value, and the note beside the field says so until an accepted one replaces it.
    void refusedRealEntry_data()
    {
        QTest::addColumn<QString>("indicator");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("refused");
        // Has to be written the way numberText writes it, as the two are compared: 0.05 will do,
        // 0.050 would not.
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QString>("note");
        QTest::newRow("envelopes width") << "Envelopes" << 2 << "1e308" << "2.5"
                                         << "Not applied: above 0, at most 50.0";
        QTest::newRow("SAR step") << "Parabolic SAR" << 1 << "3" << "0.05"
                                  << "Not applied: above 0, at most 1.0";
        QTest::newRow("SAR maximum") << "Parabolic SAR" << 2 << "1000" << "0.3"
                                     << "Not applied: above 0, at most 1.0";
        QTest::newRow("a period") << "Envelopes" << 1 << "1" << "30"
                                  << "Not applied: a whole number from 2 to 1,000,000";
    }
    void refusedRealEntry()
    {
        QFETCH(QString, indicator);
        QFETCH(int, row);
        QFETCH(QString, refused);
        QFETCH(QString, accepted);
        QFETCH(QString, note);
        auto w = windowWithBars(dailyBars(80), {indicator});
        IndicatorParamState page(indicator, w->symbol);
        page.resize(480, 420);
        page.show();
        // isVisible() is true only once the page itself is shown. On a page not shown, the first
        // check of the note would hold for the wrong reason and the later one would fail.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const ParamValue before = page.indicator->getParam(row);
        auto *shown = page.row(row)->findChild<QLabel *>("refusedNote");
        QVERIFY(shown);
        QVERIFY(!shown->isVisible());
        fieldOf(page, row)->setText(refused);
        QCOMPARE(page.indicator->getParam(row), before);
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->text(), note);
        if (QTest::currentDataTag() == QLatin1String("envelopes width"))
            QVERIFY(page.grab().save(screenshotPath("indicator-param-refused.png")));
        fieldOf(page, row)->setText(accepted);
        QCOMPARE(IndicatorParamState::numberText(page.indicator->getParam(row)), accepted);
        QVERIFY(!shown->isVisible());
    }

    // The refusal note speaks the language shown, writes its numbers as the chart does, and
    // reads on one line of a wide page and at most two of a phone's, whole inside its row and
    // the page, beside a field that stays on the page.
    void refusalNoteInTheLanguageShown_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("real");
        QTest::addColumn<QString>("whole");
        // Index 0 is the note of the real row and index 1 that of the whole one. The numbers look
        // the same in both languages: 50.0 with its decimal, 1,000,000 with commas.
        const QString en[] = {"Not applied: above 0, at most 50.0",
                              "Not applied: a whole number from 2 to 1,000,000"};
        const QString vi[] = {QStringLiteral("Chưa áp dụng: lớn hơn 0, tối đa 50.0"),
                              QStringLiteral("Chưa áp dụng: số nguyên từ 2 đến 1,000,000")};
        QTest::newRow("English, wide") << "en" << 700 << 1 << en[0] << en[1];
        QTest::newRow("English, narrow") << "en" << 360 << 2 << en[0] << en[1];
        QTest::newRow("Vietnamese, wide") << "vi" << 700 << 1 << vi[0] << vi[1];
        QTest::newRow("Vietnamese, narrow") << "vi" << 360 << 2 << vi[0] << vi[1];
    }
    void refusalNoteInTheLanguageShown()
    {
        QFETCH(QString, language);
        QFETCH(int, width);
        QFETCH(int, lines);
        QFETCH(QString, real);
        QFETCH(QString, whole);
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        auto w = windowWithBars(dailyBars(80), {"Envelopes"});
        IndicatorParamState page("Envelopes", w->symbol);
        page.resize(width, 420);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const std::pair<int, QString> rows[] = {{2, real}, {1, whole}};
        for (const auto &[row, note] : rows) {
            fieldOf(page, row)->setText(row == 2 ? "1e308" : "1");
            // Showing the note changes the layout, which Qt updates through posted events. Without
            // running them, the sizes read below could be those from before the note appeared.
            QCoreApplication::processEvents();
            auto *shown = page.row(row)->findChild<QLabel *>("refusedNote");
            QCOMPARE(shown->text(), note);
            QVERIFY(shown->isVisible());
            // Laid out: the label's text lines, and the whole note inside its row and the page.
            const QRect text = shown->contentsRect();
            const int spacing = QFontMetrics(shown->font()).lineSpacing();
            // The note must have at least one line's height and at most that of the allowed lines,
            // with one pixel to spare: at a spacing of 16, two lines allow 16 to 33 pixels.
            QVERIFY2(text.height() <= lines * spacing + 1 && text.height() >= spacing,
                     qPrintable(QStringLiteral("%1 px, lines of %2").arg(text.height()).arg(spacing)));
            // The height the wrapped text needs at this width must fit the height it got, or its
            // last line would be cut off.
            QVERIFY(shown->heightForWidth(shown->width()) <= shown->height());
            const QRect inRow(shown->mapTo(page.row(row), QPoint(0, 0)), shown->size());
            QVERIFY(page.row(row)->rect().contains(inRow));
            QVERIFY(inRow.right() < width);
            // The right edge of the field in page coordinates: a long note must not push the field
            // off a narrow page.
            QVERIFY(fieldOf(page, row)->mapTo(&page, QPoint(fieldOf(page, row)->width(), 0)).x() <
                    width);
        }
        QVERIFY(page.grab().save(
            screenshotPath(QStringLiteral("indicator-param-refused-%1-%2.png").arg(language).arg(width))));
        // The language is shared by the whole test program, so English is restored for the slots
        // after this one.
        QCoro::waitFor(allTranslations().setNewLanguage("en"));
    }

    void colourRows()
    {
        auto w = windowWithBars(dailyBars(80), {"MACD"});
        IndicatorParamState page("MACD", w->symbol);
        page.resize(480, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *button = page.row(1)->findChild<ColorButton *>();
        const ParamValue before = page.indicator->getParam(1);
        QCOMPARE(button->color().rgba(), std::get<IndicatorColor>(before).argb);
        // Dismissed: nothing changes.
        user_input::tap(button);
        auto *picker = page.findChild<ColorPicker *>();
        QVERIFY(picker);
        user_input::tap(picker, QPoint(2, 2));
        // The picker may go away only once the event loop runs, so the check is retried while
        // events are handled instead of being made once.
        QTRY_VERIFY(!page.findChild<ColorPicker *>());
        QCOMPARE(page.indicator->getParam(1), before);
        // Picked: the indicator and the button take the shade, and the picker is gone.
        user_input::tap(button);
        picker = page.findChild<ColorPicker *>();
        QVERIFY(picker);
        // Has to come before shadeButtons(), whose index 7 counts within the family shown; here
        // that shade is #388E3C.
        picker->showFamily(9); // green
        user_input::tap(picker->shadeButtons()[7]);
        QTRY_VERIFY(!page.findChild<ColorPicker *>());
        const QColor green700(0xFF388E3C);
        QCOMPARE(page.indicator->getParam(1), ParamValue(IndicatorColor{green700.rgba()}));
        QCOMPARE(button->color(), green700);
        // The editor's picker labels the chosen shade with its code.
        user_input::tap(button);
        picker = page.findChild<ColorPicker *>();
        // No family is selected by hand this time: the picker finds family 9 from the colour just
        // applied.
        QCOMPARE(picker->shownFamily(), 9);
        QCOMPARE(picker->shadeButtons()[7]->text(), QStringLiteral("#388E3C"));
        picker->dismiss();
    }

    // The picker opens on the colour in use, labelled with its code: a shade of the palette
    // in its family, any other colour first above the shades of the family nearest to it.
    void pickerOpensOnTheCurrentColour_data()
    {
        QTest::addColumn<QString>("indicator");
        QTest::addColumn<int>("row");
        QTest::addColumn<quint32>("colour"); // 0: the indicator's own
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("code");
        QTest::newRow("a shade of the palette") << "MACD" << 1 << 0xFF388E3Cu << "green"
                                                << "#388E3C";
        QTest::newRow("the moving average's own blue") << "Moving Average" << 0 << 0u << "blue"
                                                       << "#448AFF";
        QTest::newRow("the ADX's cornflower") << "Average Directional Index" << 0 << 0u << "blue"
                                              << "#6495ED";
        QTest::newRow("the MACD's silver") << "MACD" << 0 << 0u << "grey"
                                           << "#C0C0C0";
    }
    void pickerOpensOnTheCurrentColour()
    {
        QFETCH(QString, indicator);
        QFETCH(int, row);
        QFETCH(quint32, colour);
        QFETCH(QString, family);
        QFETCH(QString, code);
        auto w = windowWithBars(dailyBars(80), {indicator});
        IndicatorParamState page(indicator, w->symbol);
        page.resize(480, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // 0 can serve as "no colour" because an opaque colour has its alpha bits set and so
        // differs from 0.
        if (colour)
            page.indicator->setParam(row, IndicatorColor{colour});
        // setParam goes to the indicator directly, past the page, so the page has to take up the
        // new colour before the button is tapped.
        page.refresh();
        user_input::tap(page.row(row)->findChild<ColorButton *>());
        auto *picker = page.findChild<ColorPicker *>();
        QVERIFY(picker);
        QCOMPARE(ColorPicker::families()[std::size_t(picker->shownFamily())].name, family);
        // Collects each code shown, whether on a palette shade or on the extra button for a colour
        // outside the palette. Comparing with a list of one proves that exactly one button is
        // labelled: none or two would fail.
        QStringList labelled;
        for (const QAbstractButton *shade : picker->shadeButtons())
            if (!shade->text().isEmpty())
                labelled << shade->text();
        if (picker->currentButton())
            labelled << picker->currentButton()->text();
        QCOMPARE(labelled, QStringList{code});
        if (QTest::currentDataTag() == QLatin1String("the ADX's cornflower"))
            QVERIFY(page.grab().save(screenshotPath("color-picker-current.png")));
        // A tap on the colour in use keeps it.
        const ParamValue before = page.indicator->getParam(row);
        // The extra button is there for a colour that is none of the shades; for a palette shade
        // it is null, and the picker is simply dismissed.
        if (picker->currentButton())
            user_input::tap(picker->currentButton());
        else
            picker->dismiss();
        QTRY_VERIFY(!page.findChild<ColorPicker *>());
        QCOMPARE(page.indicator->getParam(row), before);
    }

    void screenshotOfAThreeParameterEditor()
    {
        auto w = windowWithBars(dailyBars(80), {"Envelopes"});
        IndicatorParamState page("Envelopes", w->symbol);
        page.resize(480, 420);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.grab().save(screenshotPath("indicator-param-envelopes.png")));
        // An untouched editor shows the indicator's value in the form numberText gives it.
        QCOMPARE(fieldOf(page, 2)->text(),
                 IndicatorParamState::numberText(page.indicator->getParam(2)));
    }
};

QTEST_MAIN(TestIndicatorParam)
#include "tst_indicator_param.moc"
