/*
 * Checks how chart window records, whole layouts and indicator settings travel between stored JSON
 * text and memory, and what happens when that text is damaged. Most tests feed a text to the
 * parser or a reader and compare members with their defaults; others write a record out and demand
 * the exact text, since member order and number forms are part of the format. Settings from an
 * older file are written into a temporary folder and read from there when no stored layout is
 * given. The later tests apply stored maps to freshly made indicators and hold the reader and the
 * parameter editor to the same ranges.
 */
#include "analysis/indicators/indicator_list.h"
#include "analysis/indicators/indicator_settings.h"
#include "chart/settings/indicator_param_state.h"
#include "chart/window/idc_setting.h"
#include "chart/window/layout_store.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// Text that does not parse is replaced by an empty object, so a slip in a test's JSON shows up as
// a record full of defaults and not as a parse failure.
ChartWindowSetting recordOf(const QString &text)
{
    const auto node = parseJson(text);
    return ChartWindowSetting(node ? *node : JsonNode::object());
}

// The content reaches the disk when f is destroyed at the end of the function, so a reader called
// afterwards finds the whole file. A failed QVERIFY returns from this helper only: the test is
// marked as failed, but its remaining lines still run.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

// Qt Test runs the private slots in the order they stand here, and a slot ending in _data supplies
// the rows for the slot of the same name. Because a class with Q_OBJECT is declared in a .cpp, the
// generated .moc has to be included at the end.
class TestLayoutStore : public QObject
{
    Q_OBJECT

private slots:
    // An object without members must give a complete, usable record. The switches are a sequence
    // and not a sorted map: thirty entries that start with "AB", end with "D" and are all off.
    void emptyRecordGivesDefaults()
    {
        const ChartWindowSetting s = recordOf("{}");
        QCOMPARE(s.sym, QString("VN30F1M"));
        QCOMPARE(s.tf, QString("D1"));
        QCOMPARE(s.hBarsRatio, 0.0);
        QCOMPARE(s.barDrawSzIdx, 1);
        QVERIFY(!s.useAllPatterns);
        QCOMPARE(s.tableOffsetX, 0.0);
        QCOMPARE(s.tableOffsetY, -1.0);
        QVERIFY(!s.isMaster);
        QCOMPARE(s.currentWidth, 500.0);
        QCOMPARE(s.currentHeight, 300.0);
        QCOMPARE(s.x, 0.0);
        QCOMPARE(s.y, 0.0);
        QCOMPARE(s.idc.size(), 0);
        QCOMPARE(s.pattern.size(), size_t(30));
        QCOMPARE(s.pattern.front().first, QString("AB"));
        QCOMPARE(s.pattern.back().first, QString("D"));
        for (const auto &entry : s.pattern)
            QVERIFY(!entry.second);
    }

    // A stored pattern map replaces the thirty default switches as a whole and is not merged into
    // them. One stored entry therefore leaves a list of one, and asking for a name that is not in
    // it answers off.
    void storedPatternMapIsTakenAsItIs()
    {
        const ChartWindowSetting s = recordOf(R"({"pattern":{"AB":true}})");
        QCOMPARE(s.pattern.size(), size_t(1));
        QVERIFY(s.patternOn(u"AB"));
        QVERIFY(!s.patternOn(u"DC"));
    }

    // Each member must have its field's type exactly; anything else keeps the default.
    void memberTypes_data()
    {
        // Each row gives a record text and then the three members expected from it. The columns a
        // row does not aim at hold the defaults 300.0, 1 and "VN30F1M", which also shows that one
        // refused member leaves the others alone.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("height");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<QString>("sym");
        QTest::newRow("double form") << R"({"currentHeight":400.0})" << 400.0 << qint64(1) << "VN30F1M";
        QTest::newRow("exponent form") << R"({"currentHeight":4e2})" << 400.0 << qint64(1) << "VN30F1M";
        // The parser keeps integers and doubles apart by how they are written. 400 equals 400.0 in
        // value, yet it is refused for a double member and the height stays at 300.0.
        QTest::newRow("integer form refused") << R"({"currentHeight":400})" << 300.0 << qint64(1) << "VN30F1M";
        // This number and the next have the right form for a double member, so it is their size
        // alone that gets them refused. They are replaced by the default, not cut down to a limit.
        QTest::newRow("beyond any pixel refused") << R"({"currentHeight":1.5e300})" << 300.0 << qint64(1) << "VN30F1M";
        QTest::newRow("far below refused") << R"({"currentHeight":-3e9})" << 300.0 << qint64(1) << "VN30F1M";
        QTest::newRow("null is absent") << R"({"currentHeight":null,"sym":null})" << 300.0 << qint64(1) << "VN30F1M";
        QTest::newRow("integer step") << R"({"barDrawSzIdx":3})" << 300.0 << qint64(3) << "VN30F1M";
        // The mirror of the integer height above: an integer member does not take 3.0, although
        // nothing would be lost in converting it.
        QTest::newRow("double step refused") << R"({"barDrawSzIdx":3.0})" << 300.0 << qint64(1) << "VN30F1M";
        QTest::newRow("number as code refused") << R"({"sym":12})" << 300.0 << qint64(1) << "VN30F1M";
        QTest::newRow("code") << R"({"sym":"FPT"})" << 300.0 << qint64(1) << "FPT";
    }
    void memberTypes()
    {
        QFETCH(QString, text);
        const ChartWindowSetting s = recordOf(text);
        // QTEST finds the column by name and needs its type to be exactly that of the value
        // compared, which is why the step column is declared as qint64.
        QTEST(s.currentHeight, "height");
        QTEST(s.barDrawSzIdx, "step");
        QTEST(s.sym, "sym");
    }

    // Cloning must drop the master mark and copy deeply. Both maps are changed in the copy and
    // then read in the source: "AB" must still be off there and "idc.MACD" still true, so the two
    // records share no data.
    void cloneIsNeverMasterAndOwnsItsMaps()
    {
        ChartWindowSetting master = defaultMasterSetting();
        QVERIFY(master.isMaster);
        master.idc.insert("idc.MACD", JsonNode::fromBool(true));
        ChartWindowSetting copy = ChartWindowSetting::clone(master);
        QVERIFY(!copy.isMaster);
        copy.setPattern("AB", true);
        // The key already exists in the copied map, so this also replaces a value in place, the
        // case in which shared storage would show through in the master.
        copy.idc.insert("idc.MACD", JsonNode::fromBool(false));
        QVERIFY(!master.patternOn(u"AB"));
        QCOMPARE(master.idc.find(u"idc.MACD")->toBool(), true);
    }

    // Doubles are written with a decimal point and without an exponent. The ".0" on whole numbers
    // matters on the way back in, since a double member refuses the integer form and would fall
    // back to its default.
    void doubleText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 300.0 << "300.0";
        QTest::newRow("negative whole") << -1.0 << "-1.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("step") << 0.02 << "0.02";
        // 250/300 has no finite decimal form. The sixteen digits are the shortest ones that read
        // back as the same double, so a stored ratio does not drift from one save to the next.
        QTest::newRow("ratio") << 250.0 / 300.0 << "0.8333333333333334";
        QTest::newRow("tiny, no exponent") << 1e-7 << "0.0000001";
        QTest::newRow("huge, no exponent") << 1e21 << "1000000000000000000000.0";
        // JSON has no way to write a value that is not a number, so it goes out as zero and the
        // text stays readable.
        QTest::newRow("not finite") << qQNaN() << "0.0";
    }
    void doubleText()
    {
        QFETCH(double, value);
        QTEST(jsonDoubleText(value), "text");
    }

    // Compares the complete text, so a reordered member or a changed number form fails here. Note
    // that currentHeight stands before currentWidth, and that barDrawSzIdx is the one number
    // without a point because it is an integer. The second argument supplies the "idc" part, here
    // an empty object.
    void recordTextHasMemberOrderAndNumberForms()
    {
        const QString text = chartSettingText(defaultMasterSetting(), JsonNode::object());
        QString patterns;
        for (const auto &entry : defaultPatternSwitches())
            patterns += (patterns.isEmpty() ? "" : ",") + QString("\"%1\":false").arg(entry.first);
        QCOMPARE(text, QString(R"({"sym":"VN30F1M","tf":"D1","hBarsRatio":0.0,"barDrawSzIdx":1,)"
                               R"("useAllPatterns":false,"tableOffsetX":0.0,"tableOffsetY":-1.0,)"
                               R"("isMaster":true,"currentHeight":300.0,"currentWidth":500.0,)"
                               R"("x":0.0,"y":0.0,"pattern":{%1},"idc":{}})")
                           .arg(patterns));
    }

    // Writes a record, reads it back and writes it again. The values are picked to strain the
    // format: a code with a quote and a backslash needs escaping, 2/3 needs all its digits, and
    // -7.0 is a negative whole number.
    void recordSurvivesItsOwnText()
    {
        ChartWindowSetting s;
        s.sym = "A\"B\\C";
        s.x = 12.5;
        s.y = -7.0;
        s.currentWidth = 640.0;
        s.hBarsRatio = 2.0 / 3.0;
        s.barDrawSzIdx = 4;
        s.setPattern("E", true);
        const QString text = chartSettingText(s, JsonNode::object());
        const ChartWindowSetting back = recordOf(text);
        QCOMPARE(back.sym, s.sym);
        QCOMPARE(back.x, 12.5);
        QCOMPARE(back.y, -7.0);
        QCOMPARE(back.currentWidth, 640.0);
        QCOMPARE(back.hBarsRatio, 2.0 / 3.0);
        QCOMPARE(back.barDrawSzIdx, 4);
        QVERIFY(back.patternOn(u"E"));
        // QCOMPARE treats doubles as equal when they are merely very close, so the comparison of
        // the two texts is the strict one. It also covers members not compared above, such as the
        // height.
        QCOMPARE(chartSettingText(back, JsonNode::object()), text);
    }

    // A layout is an object whose keys are positions and whose values are records stored as texts,
    // not as nested objects. That is why the quotes of the inner JSON are escaped once more.
    void layoutKeepsTextOrder()
    {
        const QString text = layoutText({R"({"sym":"AAA"})", R"({"sym":"BBB"})"});
        QCOMPARE(text, QString("{\"0\":\"{\\\"sym\\\":\\\"AAA\\\"}\",\"1\":\"{\\\"sym\\\":\\\"BBB\\\"}\"}"));
        // Members stand as "1" before "0": the window under "1" is restored behind.
        const auto records =
            readLayoutText("{\"1\":\"{\\\"sym\\\":\\\"BBB\\\"}\",\"0\":\"{\\\"sym\\\":\\\"AAA\\\"}\"}");
        // The order of the members in the text decides, not the number in the key. Sorting by key
        // would put "AAA" first and swap which window lies behind the other.
        QCOMPARE(records.size(), size_t(2));
        QCOMPARE(records[0].sym, QString("BBB"));
        QCOMPARE(records[1].sym, QString("AAA"));
    }

    // Unusable entries are dropped one by one and the rest of the layout survives. When nothing
    // usable is left, a single default record takes its place, so the reader hands back at least
    // one window in these cases.
    void damagedLayouts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("empty object") << "{}" << QStringList{"VN30F1M"};
        QTest::newRow("not json") << "{\"0\":" << QStringList{"VN30F1M"};
        QTest::newRow("array") << "[]" << QStringList{"VN30F1M"};
        // The value under "0" is a real object, not a text holding one, so it is skipped even
        // though its content would make a valid record.
        QTest::newRow("value not a text")
            << "{\"0\":{\"sym\":\"AAA\"},\"1\":\"{\\\"sym\\\":\\\"BBB\\\"}\"}" << QStringList{"BBB"};
        // "[1]" parses but is an array, and "nonsense" does not parse at all. Both are dropped,
        // and the good entry between them is kept.
        QTest::newRow("text not an object")
            << "{\"0\":\"[1]\",\"1\":\"{\\\"sym\\\":\\\"BBB\\\"}\",\"2\":\"nonsense\"}" << QStringList{"BBB"};
    }
    void damagedLayouts()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        const StoredLayout layout = readStoredLayout(text, QString());
        QStringList got;
        for (const auto &r : layout.records)
            got << r.sym;
        QCOMPARE(got, codes);
        QVERIFY(!layout.legacy);
        // The master mark is checked only for the fallback record. A surviving "BBB" never claimed
        // to be master, and this test leaves open what it should be.
        if (layout.records.front().sym == "VN30F1M")
            QVERIFY(layout.records.front().isMaster);
    }

    // The old settings may lie under a "tarnwell" object or directly at the top level, and each
    // form has a row. The last three columns are values that belong to no window record and come
    // back in the separate legacy part.
    void legacyFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("sym");
        QTest::addColumn<QString>("tf");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRgb>("up");
        QTest::addColumn<QRgb>("down");
        QTest::addColumn<qint64>("tip");
        // With a recent count of 2 the code in SYM1.NAME is taken. The key spelled showDekstopTip
        // is the one that has to fill showDesktopTip, so its spelling here must stay; the stored 0
        // must arrive as 0 and not count as missing.
        QTest::newRow("nested under tarnwell")
            << QByteArray(R"({"tarnwell":{"RECENT_SYMS_COUNT":2,"SYM1.NAME":"FPT","TF":"H1",)"
                          R"("HBarsRatio":0.6,"UpBarColor":"0xff00ff00","DownBarColor":"0xffff0000",)"
                          R"("showDekstopTip":0}})")
            << "FPT" << "H1" << 0.6 << QRgb(0xff00ff00) << QRgb(0xffff0000) << qint64(0);
        // A recent count of 0 means SYM1.NAME is ignored and the default code stands. "red" is not
        // in the 0x form, so the up colour falls back to 0xffffffff, and the absent down colour to
        // 0xff000000.
        QTest::newRow("no recent codes, plain colours")
            << QByteArray(R"({"RECENT_SYMS_COUNT":0,"SYM1.NAME":"FPT","UpBarColor":"red"})")
            << "VN30F1M" << "D1" << 0.0 << QRgb(0xffffffff) << QRgb(0xff000000) << qint64(-1);
    }
    void legacyFile()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        writeFile(dir.filePath(legacySettingsFileName), content);
        // An absent stored layout, passed as nullopt, is what sends the reader to the old file in
        // the given folder.
        const StoredLayout layout = readStoredLayout(std::nullopt, dir.path());
        QCOMPARE(layout.records.size(), size_t(1));
        const ChartWindowSetting &r = layout.records.front();
        QVERIFY(r.isMaster);
        QTEST(r.sym, "sym");
        QTEST(r.tf, "tf");
        QTEST(r.hBarsRatio, "ratio");
        // Members the old file does not carry get the same defaults as those of an empty record.
        QCOMPARE(r.tableOffsetY, -1.0);
        QCOMPARE(r.pattern.size(), size_t(30));
        QVERIFY(layout.legacy);
        QTEST(layout.legacy->upBarColor.rgba(), "up");
        QTEST(layout.legacy->downBarColor.rgba(), "down");
        // The tip is optional. Reading a missing one as -1 keeps it apart from a stored 0, which
        // is a real setting.
        QTEST(layout.legacy->showDesktopTip.value_or(-1), "tip");
    }

    // Old files keep indicator keys beside all other settings. They have to be gathered into the
    // record's own map with their types unchanged: a switch stays a boolean and a parameter stays
    // a text.
    void legacyIndicatorKeysBecomeTheIndicatorMap()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(legacySettingsFileName),
                  R"({"idc.MACD":false,"idc.MACD.2":"12"})");
        const StoredLayout layout = readStoredLayout(std::nullopt, dir.path());
        const JsonNode &idc = layout.records.front().idc;
        // The pointer is tested first because find gives null for a missing key. Without that, a
        // lost key would crash the test where it should fail it.
        QVERIFY(idc.find(u"idc.MACD") && !idc.find(u"idc.MACD")->toBool());
        QCOMPARE(idc.find(u"idc.MACD.2")->toString(), QString("12"));
    }

    // An empty layout text is still a stored layout, unlike nullopt. It gives the default code,
    // and neither "OLD" nor any other legacy value may leak in from the file.
    void preferenceWinsOverLegacyFile()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(legacySettingsFileName), R"({"RECENT_SYMS_COUNT":1,"SYM1.NAME":"OLD"})");
        const StoredLayout layout = readStoredLayout(QString("{}"), dir.path());
        QCOMPARE(layout.records.front().sym, QString("VN30F1M"));
        QVERIFY(!layout.legacy);
    }

    // An old file that cannot be parsed counts as no file: one default master, and no legacy part
    // whose colours could be applied.
    void damagedLegacyFileGivesDefaultMaster()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(legacySettingsFileName), "{not json");
        const StoredLayout layout = readStoredLayout(std::nullopt, dir.path());
        QCOMPARE(layout.records.size(), size_t(1));
        QVERIFY(layout.records.front().isMaster);
        QVERIFY(!layout.legacy);
    }

    // The whole record text of the first start's master window: the member order, the number
    // forms and the sixty-one indicator members of the sixteen indicators at their defaults.
    void masterRecordTextWithDefaultIndicators()
    {
        const auto indicators = makeIndicators();
        // The list only borrows its pointers; the indicators stay owned by the container above,
        // which has to outlive the list.
        std::vector<Indicator *> list;
        for (const auto &i : indicators)
            list.push_back(i.get());
        // Each row holds a name, the switch and then the parameters in index order. The row order
        // is the order in which the indicators are written, so both the rows and the cells count.
        const QList<QStringList> defaults = {
            {"Support/ Resistance", "true", "0xff795548"},
            {"Average True Range", "false", "0xff673ab7", "20"},
            {"Average Directional Index", "true", "0xff6495ed", "0xffff8c00", "0xffff0000", "20"},
            {"Trend", "true", "0xff3f51b5", "0xfff44336"},
            {"Moving Average", "false", "0xff448aff", "40"},
            {"Standard Deviation", "false", "0xff795548", "40"},
            {"Bollinger Band", "true", "0xff607d8b", "40"},
            {"MACD", "true", "0xffc0c0c0", "0xffff0000", "9", "12", "26"},
            {"Envelopes", "false", "0xff69f0ae", "40", "0.5"},
            {"Ichimoku", "false", "0xffff8c00", "0xff0000ff", "0xff00ff00", "0xfff4a460",
             "0xffd8bfd8", "9", "26", "52"},
            {"Parabolic SAR", "false", "0xff3f51b5", "0.02", "0.2"},
            {"Commodity Channel Index", "false", "0xffff6e40", "20"},
            {"Momentum", "false", "0xff40c4ff", "20"},
            {"Relative Strength Index", "true", "0xff795548", "20"},
            {"Stochastic Oscillator", "false", "0xff795548", "0xff7c4dff", "10", "5"},
            {"Pivot Point", "false", "10"}};
        QStringList idc;
        // A row gives one member for the switch and one for each parameter. MACD has seven cells
        // and so six members, from "idc.MACD" to "idc.MACD.4". Switches are written as bare
        // booleans and parameters as quoted texts, even where they are numbers.
        for (const QStringList &row : defaults) {
            idc << QString("\"idc.%1\":%2").arg(row[0], row[1]);
            for (int i = 2; i < row.size(); ++i)
                idc << QString("\"idc.%1.%2\":\"%3\"").arg(row[0]).arg(i - 2).arg(row[i]);
        }
        // Guards the table itself: a row or cell lost while editing is reported here, before the
        // long text comparison.
        QCOMPARE(idc.size(), 61);
        QStringList patterns;
        for (const auto &entry : defaultPatternSwitches())
            patterns << QString("\"%1\":false").arg(entry.first);
        const QString expected =
            "{\"sym\":\"VN30F1M\",\"tf\":\"D1\",\"hBarsRatio\":0.0,\"barDrawSzIdx\":1,"
            "\"useAllPatterns\":false,\"tableOffsetX\":0.0,\"tableOffsetY\":-1.0,"
            "\"isMaster\":true,\"currentHeight\":300.0,\"currentWidth\":500.0,\"x\":0.0,"
            "\"y\":0.0,\"pattern\":{" + patterns.join(',') + "},\"idc\":{" + idc.join(',') + "}}";
        QCOMPARE(getChartSetting(defaultMasterSetting(), list), expected);
    }

    // A damaged parameter text is skipped; the indicator's other stored values still apply.
    void storedParameterThatIsNoNumberIsSkipped_data()
    {
        // Each text fails in its own way: "a.b" has a point like a double, and "0x" has the start
        // of a colour but no digits after it.
        QTest::addColumn<QString>("period");
        QTest::newRow("letters") << "abc";
        QTest::newRow("letters with a point") << "a.b";
        QTest::newRow("colour without digits") << "0x";
        QTest::newRow("empty") << "";
    }
    void storedParameterThatIsNoNumberIsSkipped()
    {
        QFETCH(QString, period);
        const auto indicators = makeIndicators();
        Indicator &ma = *indicators.at(4);
        // The indicator is picked by position, so its name is checked first. If the order of the
        // indicators changes, the test stops here and does not go on with another one.
        QCOMPARE(ma.mName, QString("Moving Average"));
        JsonNode idc = JsonNode::object();
        idc.insert("idc.Moving Average", JsonNode::fromBool(true));
        idc.insert("idc.Moving Average.0", JsonNode::fromString("0xff112233"));
        idc.insert("idc.Moving Average.1", JsonNode::fromString(period));
        applyIndicatorSetting(ma, idc);
        QVERIFY(ma.mEnabled);
        // std::get throws if the parameter holds another type, so these two lines also check that
        // the colour stayed a colour and the period an integer. 40 is the default that the
        // unreadable text must leave in place.
        QCOMPARE(std::get<IndicatorColor>(ma.getParam(0)).argb, 0xff112233u);
        QCOMPARE(std::get<qint64>(ma.getParam(1)), qint64(40));
    }

    // One range for each number parameter: what the editor refuses, a stored layout cannot
    // bring in (an earlier build stored envelopes of 1e308 % and a SAR step of 1e300); such a
    // value reads as the parameter's default.
    void storedParameterOutsideItsRange_data()
    {
        // "reads": the parameter's text after reading; empty for its default.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("reads");
        // An empty text marks a row whose stored value must be refused. The default itself is
        // looked up while the test runs, so the rows need no change when a default does.
        const QString byDefault;
        QTest::newRow("envelopes 1e308") << "Envelopes" << 2 << "1.0e+308" << byDefault;
        QTest::newRow("envelopes 50.5") << "Envelopes" << 2 << "50.5" << byDefault;
        // The upper limit itself is allowed: 50.0 is kept while 50.5 above is not.
        QTest::newRow("envelopes at 50") << "Envelopes" << 2 << "50.0" << "50.0";
        QTest::newRow("envelopes 0") << "Envelopes" << 2 << "0.0" << byDefault;
        // A parameter stored as "3" is taken for a double and reads as "3.0". This is looser than
        // the window record, where the integer form is refused.
        QTest::newRow("envelopes stored whole") << "Envelopes" << 2 << "3" << "3.0";
        QTest::newRow("sar step 1e300") << "Parabolic SAR" << 1 << "1.0e+300" << byDefault;
        QTest::newRow("sar step negative") << "Parabolic SAR" << 1 << "-0.02" << byDefault;
        QTest::newRow("sar step 0.05") << "Parabolic SAR" << 1 << "0.05" << "0.05";
        QTest::newRow("sar maximum 1.5") << "Parabolic SAR" << 2 << "1.5" << byDefault;
        QTest::newRow("sar maximum at 1") << "Parabolic SAR" << 2 << "1.0" << "1.0";
        QTest::newRow("average period 1") << "Moving Average" << 1 << "1" << byDefault;
        QTest::newRow("momentum period 1") << "Momentum" << 1 << "1" << byDefault;
        QTest::newRow("macd slow period 1") << "MACD" << 4 << "1" << byDefault;
        QTest::newRow("pivot period 1") << "Pivot Point" << 0 << "1" << byDefault;
        // Index 7 is the last of the three periods, since five colours come first. One million is
        // the largest period let in, as the next row shows with a value exactly on the limit.
        QTest::newRow("ichimoku period past a million")
            << "Ichimoku" << 7 << "1000001" << byDefault;
        QTest::newRow("stochastic period a million")
            << "Stochastic Oscillator" << 2 << "1000000" << "1000000";
        QTest::newRow("adx period 2") << "Average Directional Index" << 3 << "2" << "2";
    }
    void storedParameterOutsideItsRange()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QString, stored);
        QFETCH(QString, reads);
        const auto indicators = makeIndicators();
        const auto found = std::find_if(indicators.begin(), indicators.end(),
                                        [&](const auto &i) { return i->mName == name; });
        QVERIFY(found != indicators.end());
        Indicator &indicator = **found;
        // Has to be read before the stored map is applied. Read afterwards, it would equal
        // whatever was stored and a refused value could not be told from an accepted one.
        const QString defaultText = paramToText(indicator.getParam(index));
        JsonNode idc = JsonNode::object();
        idc.insert("idc." + name, JsonNode::fromBool(true));
        idc.insert("idc." + name + "." + QString::number(index), JsonNode::fromString(stored));
        applyIndicatorSetting(indicator, idc);
        QVERIFY(indicator.mEnabled);
        QCOMPARE(paramToText(indicator.getParam(index)), reads.isEmpty() ? defaultText : reads);
        // The editor takes the same number typed, and refuses it alike.
        const auto range = indicator.paramRange(index);
        QVERIFY(range);
        // Holds both ways in to one rule. For "50.5" the stored value reads as the default and the
        // editor must give no number; for "50.0" both must accept.
        QCOMPARE(IndicatorParamState::acceptedNumber(stored, *range).has_value(), !reads.isEmpty());
    }

    // The key without an index is what makes an entry count. With only "idc.Moving Average.1"
    // present, the period 60 is ignored, 40 stays and the indicator remains off.
    void entryWithoutItsSwitchAppliesNothing()
    {
        const auto indicators = makeIndicators();
        Indicator &ma = *indicators.at(4);
        JsonNode idc = JsonNode::object();
        idc.insert("idc.Moving Average.1", JsonNode::fromString("60"));
        applyIndicatorSetting(ma, idc);
        QCOMPARE(std::get<qint64>(ma.getParam(1)), qint64(40));
        QVERIFY(!ma.mEnabled);
    }

    // A broken text must give no result at all, never the part that was read before the error.
    void parserRejectsBrokenText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("trailing") << "{} x";
        QTest::newRow("unterminated string") << "{\"a\":\"b";
        QTest::newRow("bad escape") << "{\"a\":\"\\q\"}";
        QTest::newRow("lonely minus") << R"({"a":-})";
        // The brackets are balanced, so this is well-formed JSON. It is refused for its depth of
        // 200, which keeps a hostile or damaged text from driving the parser too deep.
        QTest::newRow("deep nesting") << QString(200, '[') + QString(200, ']');
        QTest::newRow("missing colon") << R"({"a" 1})";
    }
    void parserRejectsBrokenText()
    {
        QFETCH(QString, text);
        QVERIFY(!parseJson(text));
    }
};

// No window is opened here, so the application object without a GUI is enough and the tests run
// without a display.
QTEST_GUILESS_MAIN(TestLayoutStore)
#include "tst_layout_store.moc"
