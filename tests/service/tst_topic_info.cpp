/*
 * Feeds topic strings and single user edits to TopicInfo and compares its fields, its sentences
 * and the topic it writes back with tables of expected values. The tests share the rules and
 * symbol codes kept in the object appData() returns, and init() sets both again before each test
 * and each data row, so one test may replace or clear the rules without affecting the next. A slot
 * ending in _data fills the table that the slot of the same base name fetches by column name, so
 * the two have to change together. Expected results that may be absent are optionals, where
 * "nothing" differs from an empty string.
 */
#include "core/all_translations.h"
#include "service/appdata.h"
#include "service/topic_info.h"
#include "service/topic_string.h"

#include <QtTest>

#include <optional>

using OptText = std::optional<QString>;
// Lets the optional be stored as a column type of a test table. QTest checks every streamed value
// against its column's type, so rows have to wrap the literal, as in OptText("RSI(14)"), or pass
// an empty OptText.
Q_DECLARE_METATYPE(OptText)

namespace {

// Alert rules in the shape of the shipped configuration, in its order.
AlertRules sampleRules()
{
    // Each group is a setting name followed by its series. In the expected values an entry without
    // an underscore gives reversal or showup, and one with an underscore gives cross plus a
    // subject: Momentum and Momentum_Zero yield the kinds reversal and cross and the subject Zero.
    // A _Number entry adds nothing to the subject list, so RSI offers just 30 and 70. Changing a
    // group here changes the expected values of many rows below.
    return {{"Price", {"Price_Number", "Price_MA(20)"}},
            {"Trend(20,3)", {"Trend"}},
            {"Pivot Point(10)", {"Pivot"}},
            {"Parabolic SAR(0.02,0.2)", {"SAR"}},
            {"MACD(9,12,26)", {"MACD_Signal", "MACD_Zero", "Signal_Zero"}},
            {"RSI(14)", {"RSI_30", "RSI_70", "RSI_Number"}},
            {"CCI(20)", {"CCI_-100", "CCI_0", "CCI_100"}},
            {"ADX(20)", {"ADX_20", "DMPlus_DMMinus"}},
            {"Standard Deviation(40)", {"STD_Number"}},
            {"BBUpper(20,2)", {"BBUpper_Price"}},
            {"BBLower(20,2)", {"BBLower_Price"}},
            {"Momentum(10)", {"Momentum", "Momentum_Zero"}},
            // As a configuration from the server may carry one: a name that holds none of its
            // indicators.
            {"Keltner Channel(20)", {"KCUpper_Price", "KCLower_Price"}}};
}

} // namespace

// Alert topics: reading a topic name into a card's record, what the rules allow it, the user's
// edits and the name written back.
class TstTopicInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before the other tests. The sentences in the tables are English, so a wrong
    // language would make them all differ; if the comparison here fails, QTest skips the remaining
    // tests instead of reporting each of them.
    void initTestCase()
    {
        // The language change is asynchronous. waitFor() runs an event loop until it has finished,
        // so the next line doesn't look at the language too early.
        QCoro::waitFor(allTranslations().setNewLanguage(QStringLiteral("en")));
        QCOMPARE(allTranslations().currentLanguage(), QStringLiteral("en"));
    }
    // QTest calls this before every test function and again for every data row, but after the
    // _data slot has run. A _data slot therefore can't count on these rules and should only build
    // plain values.
    void init()
    {
        // "../evil" and "A_B" are listed as symbols so that the rows which refuse them prove that
        // the form of the code is checked, and not merely its presence in the list.
        AppData &app = appData();
        app.mRules = sampleRules();
        app.mSymsName = {"../evil", "A_B", "ABC.X", "FPT", "VN30F1M", "VNM"};
    }

    // Each row gives a topic and the whole record expected from reading it. An empty "setting"
    // means no setting name was found for the indicator; an empty "raw" means the record makes no
    // topic, even where the other fields were read.
    void reads_data()
    {
        // Values are streamed into a row by position, so the order of these columns is the order
        // of the values in every row below.
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("sym");
        QTest::addColumn<QString>("tf");
        QTest::addColumn<QString>("idc");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<OptText>("setting");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QStringList>("subjects");
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptText>("raw");

        const OptText none;
        // The basic shape: a leading point, the symbol up to the underscore, the timeframe up to
        // the next point, then the indicator. "Trend(20,3)" is found as the setting because it
        // contains "Trend".
        QTest::newRow("reversal") << ".VN30F1M_m30.Trend"
                                  << "VN30F1M"
                                  << "m30"
                                  << "Trend"
                                  << "reversal"
                                  << "" << OptText("Trend(20,3)") << QStringList{"reversal"}
                                  << QStringList{} << "VN30F1M m30: Trend reversal"
                                  << OptText(".VN30F1M_m30.Trend");
        // The kind is corrected from the rules, since Pivot stands there without a subject and is
        // offered as showup. The sentence in topicTxt is still expected to say reversal, so the
        // two columns differ here.
        QTest::newRow("show-up: the reader's reversal becomes the only kind")
            << ".VNM_H1.Pivot"
            << "VNM"
            << "H1"
            << "Pivot"
            << "showup"
            << "" << OptText("Pivot Point(10)") << QStringList{"showup"} << QStringList{}
            << "VNM H1: Pivot reversal" << OptText(".VNM_H1.Pivot");
        QTest::newRow("cross over a series subject")
            << ".FPT_D1.RSI_70"
            << "FPT"
            << "D1"
            << "RSI"
            << "cross"
            << "70" << OptText("RSI(14)") << QStringList{"cross"} << QStringList{"30", "70"}
            << "FPT D1: RSI crosses 70" << OptText(".FPT_D1.RSI_70");
        // Split at the points, this topic gives an empty piece, "VN30F1M_D1", "Price_70" and "5".
        // The last two belong together as the subject 70.5, which Price_Number then allows
        // although the subject list holds only MA(20).
        QTest::newRow("cross over a decimal: the split point is joined back")
            << ".VN30F1M_D1.Price_70.5"
            << "VN30F1M"
            << "D1"
            << "Price"
            << "cross"
            << "70.5" << OptText("Price") << QStringList{"cross"} << QStringList{"MA(20)"}
            << "VN30F1M D1: Price crosses 70.5" << OptText(".VN30F1M_D1.Price_70.5");
        QTest::newRow("a negative decimal")
            << ".VNM_D1.Price_-0.5"
            << "VNM"
            << "D1"
            << "Price"
            << "cross"
            << "-0.5" << OptText("Price") << QStringList{"cross"} << QStringList{"MA(20)"}
            << "VNM D1: Price crosses -0.5" << OptText(".VNM_D1.Price_-0.5");
        // This splits into four pieces just like the decimal row above: empty, "ABC", "X_H4" and
        // "Trend". The number of pieces can't decide between a dotted symbol and a decimal
        // subject; the place of the underscore has to.
        QTest::newRow("a dotted symbol")
            << ".ABC.X_H4.Trend"
            << "ABC.X"
            << "H4"
            << "Trend"
            << "reversal"
            << "" << OptText("Trend(20,3)") << QStringList{"reversal"} << QStringList{}
            << "ABC.X H4: Trend reversal" << OptText(".ABC.X_H4.Trend");
        // Both cases at once, in five pieces. The symbol takes "ABC" and "X", the subject takes
        // "70" and "25". Five pieces alone don't make a topic valid: ".A.B.C_D1.Trend" below has
        // as many and doesn't parse.
        QTest::newRow("a dotted symbol with a decimal subject")
            << ".ABC.X_D1.Price_70.25"
            << "ABC.X"
            << "D1"
            << "Price"
            << "cross"
            << "70.25" << OptText("Price") << QStringList{"cross"} << QStringList{"MA(20)"}
            << "ABC.X D1: Price crosses 70.25" << OptText(".ABC.X_D1.Price_70.25");
        // "MACD(9,12,26)" doesn't contain "Signal", so the search by name can't find it. The
        // subjects come from the whole group, MACD_Signal, MACD_Zero and Signal_Zero, with the
        // repeated Zero listed once.
        QTest::newRow("a fixed setting name, its group's subjects")
            << ".VNM_D1.Signal_Zero"
            << "VNM"
            << "D1"
            << "Signal"
            << "cross"
            << "Zero" << OptText("MACD(9,12,26)") << QStringList{"cross"}
            << QStringList{"Signal", "Zero"} << "VNM D1: Signal crosses Zero"
            << OptText(".VNM_D1.Signal_Zero");
        QTest::newRow("two kinds, in the order the rules give them")
            << ".VNM_W1.Momentum"
            << "VNM"
            << "W1"
            << "Momentum"
            << "reversal"
            << "" << OptText("Momentum(10)") << QStringList{"reversal", "cross"}
            << QStringList{"Zero"} << "VNM W1: Momentum reversal" << OptText(".VNM_W1.Momentum");
        // newRow() copies its tag, so the temporary string behind qPrintable() may end with the
        // statement.
        for (const char *band : {"BBUpper", "BBLower"})
            QTest::newRow(qPrintable(QStringLiteral("a Bollinger band: ") + band))
                << QStringLiteral(".VNM_D1.%1_Price").arg(band) << "VNM"
                << "D1" << band << "cross"
                << "Price" << OptText(QStringLiteral("%1(20,2)").arg(band)) << QStringList{"cross"}
                << QStringList{"Price"} << QStringLiteral("VNM D1: %1 crosses Price").arg(band)
                << OptText(QStringLiteral(".VNM_D1.%1_Price").arg(band));
        // No setting name holds "KCUpper": the pair is allowed by its series alone.
        QTest::newRow("a group whose name holds no indicator")
            << ".VNM_D1.KCUpper_Price"
            << "VNM"
            << "D1"
            << "KCUpper"
            << "cross"
            << "Price" << none << QStringList{"cross"} << QStringList{}
            << "VNM D1: KCUpper crosses Price" << OptText(".VNM_D1.KCUpper_Price");
        // Reading and permission are separate steps: every field is filled from the text, and only
        // getRaw() refuses, because the group lists BBUpper_Price and no BBUpper_Close.
        QTest::newRow("a subject no series of the indicator names makes no topic")
            << ".VNM_D1.BBUpper_Close"
            << "VNM"
            << "D1"
            << "BBUpper"
            << "cross"
            << "Close" << OptText("BBUpper(20,2)") << QStringList{"cross"}
            << QStringList{"Price"} << "VNM D1: BBUpper crosses Close" << none;
        QTest::newRow("a subject no series of a group without a name names makes no topic")
            << ".VNM_D1.KCUpper_Close"
            << "VNM"
            << "D1"
            << "KCUpper"
            << "cross"
            << "Close" << none << QStringList{"cross"} << QStringList{}
            << "VNM D1: KCUpper crosses Close" << none;
        // Symbol codes are compared with their letter case, so "vnm" doesn't match the listed
        // "VNM". The record still shows the code as it was read.
        QTest::newRow("a code in another letter case reads, but makes no topic")
            << ".vnm_D1.Trend"
            << "vnm"
            << "D1"
            << "Trend"
            << "reversal"
            << "" << OptText("Trend(20,3)") << QStringList{"reversal"} << QStringList{}
            << "vnm D1: Trend reversal" << none;
        // Price_Number allows a number, but only a plain decimal counts as one. numberTexts()
        // below shows the same text passing isDecimalText() and failing isPlainDecimal().
        QTest::newRow("an exponent subject from elsewhere makes no topic")
            << ".VNM_D1.Price_1e5"
            << "VNM"
            << "D1"
            << "Price"
            << "cross"
            << "1e5" << OptText("Price") << QStringList{"cross"} << QStringList{"MA(20)"}
            << "VNM D1: Price crosses 1e5" << none;
        // The code is in the symbol list, yet the topic is refused while parsing. What remains is
        // the same record an empty topic gives: timeframe m30, kind cross and everything else
        // empty.
        QTest::newRow("a code with points and a slash does not parse")
            << ".../evil_D1.Trend"
            << ""
            << "m30"
            << ""
            << "cross"
            << "" << none << QStringList{} << QStringList{} << "" << none;
        QTest::newRow("a timeframe that is none of the eleven makes no topic")
            << ".VNM_m2.Trend"
            << "VNM"
            << "m2"
            << "Trend"
            << "reversal"
            << "" << OptText("Trend(20,3)") << QStringList{"reversal"} << QStringList{}
            << "VNM m2: Trend reversal" << none;
        // Texts that do not parse give the empty topic.
        for (const char *bad : {"", ".", "garbage", ".VNM.D1.Trend", ".A.B.C_D1.Trend",
                                ".VNM_D1_X.Trend", ".VNM_D1.Price_1.5e3", ".VNM"})
            QTest::newRow(qPrintable(QStringLiteral("no parse: ") + bad))
                << bad << ""
                << "m30"
                << ""
                << "cross"
                << "" << none << QStringList{} << QStringList{} << "" << none;
    }
    // QTEST compares a value with the column of the given name. The subject column is used twice
    // because, after a read, the text of the subject box must equal the subject itself, and the
    // record must not count as being edited.
    void reads()
    {
        QFETCH(QString, topic);
        TopicInfo info(topic);
        QTEST(info.symBox, "sym");
        QTEST(info.tf, "tf");
        QTEST(info.idc, "idc");
        QTEST(info.alertKind, "kind");
        QTEST(info.subject, "subject");
        QTEST(info.subjBox, "subject");
        QTEST(info.idcSetting, "setting");
        QTEST(info.availKinds, "kinds");
        QTEST(info.availSubjList, "subjects");
        QTEST(info.topicTxt, "text");
        QVERIFY(!info.beingEdited);
        QTEST(info.getRaw(), "raw");
    }

    // The first setting name in the configuration's order that contains the indicator's name
    // wins, even when a later one matches better: a sorted map would pick the later one here.
    void firstContainingSettingWins()
    {
        // "MA" is contained in "MAMA(3)", so the first group is taken and its subjects are 1 and
        // 2, including the one from MAMA_1. Sorted by name, "MA(20)" would come first and the
        // subject would be Close.
        appData().mRules = {{"MAMA(3)", {"MAMA_1", "MA_2"}}, {"MA(20)", {"MA_Close"}}};
        TopicInfo info(".VNM_D1.MA_2");
        QCOMPARE(info.idcSetting, OptText("MAMA(3)"));
        QCOMPARE(info.availSubjList, (QStringList{"1", "2"}));
        QCOMPARE(info.availKinds, QStringList{"cross"});
    }

    // An indicator the rules allow nothing keeps its previous kind and subjects.
    void indicatorWithoutKindKeepsItsState()
    {
        // The indicator is written straight into the field and refreshed by hand. Going through
        // pickIndicator() would also empty the subject, as the rows of getRawForEachState show,
        // and hide what updateIndicator() leaves alone.
        TopicInfo info(".VNM_D1.RSI_30");
        info.idc = "Volume";
        info.updateIndicator();
        QCOMPARE(info.availKinds, QStringList{});
        QCOMPARE(info.alertKind, QStringLiteral("cross"));
        QCOMPARE(info.availSubjList, (QStringList{"30", "70"}));
        QCOMPARE(info.idcSetting, OptText());
        QCOMPARE(info.getRaw(), OptText());
    }

    // Each row reads a topic, applies one action with one value and states the topic and subject
    // expected afterwards. An empty action leaves the record as it was read.
    void getRawForEachState_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("value");
        QTest::addColumn<OptText>("raw");
        QTest::addColumn<QString>("subject");
        const OptText none;
        QTest::newRow("untouched") << ".VNM_D1.RSI_30"
                                   << ""
                                   << "" << OptText(".VNM_D1.RSI_30") << "30";
        // FPT is a listed symbol, so the missing topic comes only from the lack of confirmation:
        // enterSymbol() alone isn't enough, pickSymbol() is.
        QTest::newRow("a typed symbol not confirmed") << ".VNM_D1.RSI_30"
                                                      << "type symbol"
                                                      << "FPT" << none << "30";
        QTest::newRow("a symbol confirmed") << ".VNM_D1.RSI_30"
                                            << "pick symbol"
                                            << "FPT" << OptText(".FPT_D1.RSI_30") << "30";
        QTest::newRow("a listed code that is no safe file name") << ".VNM_D1.RSI_30"
                                                                 << "pick symbol"
                                                                 << "../evil" << none << "30";
        // The underscore separates symbol from timeframe, so a code containing one would write a
        // topic that couldn't be read back.
        QTest::newRow("a listed code with the separator in it") << ".VNM_D1.RSI_30"
                                                                << "pick symbol"
                                                                << "A_B" << none << "30";
        QTest::newRow("the symbol emptied") << ".VNM_D1.RSI_30"
                                            << "pick symbol"
                                            << "" << none << "30";
        QTest::newRow("another timeframe") << ".VNM_D1.RSI_30"
                                           << "timeframe"
                                           << "H4" << OptText(".VNM_H4.RSI_30") << "30";
        QTest::newRow("another indicator: its first kind, no subject")
            << ".VNM_D1.RSI_30"
            << "indicator"
            << "Trend" << OptText(".VNM_D1.Trend") << "";
        QTest::newRow("a cross indicator picked: no subject yet") << ".VNM_D1.Trend"
                                                                  << "indicator"
                                                                  << "RSI" << none << "";
        // The subject field keeps "Zero" while the topic is written without it: getRaw() goes by
        // the kind, not by whether a subject happens to be set.
        QTest::newRow("reversal chosen over cross drops the subject")
            << ".VNM_D1.Momentum_Zero"
            << "kind"
            << "reversal" << OptText(".VNM_D1.Momentum") << "Zero";
        QTest::newRow("a subject picked") << ".VNM_D1.RSI_30"
                                          << "pick subject"
                                          << "70" << OptText(".VNM_D1.RSI_70") << "70";
        // RSI_Number would allow 45, but while named subjects are on offer, typed text changes
        // neither the subject nor the topic until pickSubject() confirms it; in between there is
        // no topic.
        QTest::newRow("a number typed where named subjects exist waits for a tap")
            << ".VNM_D1.RSI_30"
            << "type subject"
            << "45" << none << "30";
        // STD has only STD_Number and so no named subjects. Typed text that is a plain decimal
        // goes straight into the subject, with no pickSubject() needed.
        QTest::newRow("a trailing point is dropped") << ".VNM_D1.STD_1"
                                                     << "type subject"
                                                     << "70." << OptText(".VNM_D1.STD_70") << "70";
        QTest::newRow("blanks around are trimmed")
            << ".VNM_D1.STD_1"
            << "type subject"
            << " 2.5 " << OptText(".VNM_D1.STD_2.5") << "2.5";
        QTest::newRow("a negative number") << ".VNM_D1.STD_1"
                                           << "type subject"
                                           << "-3" << OptText(".VNM_D1.STD_-3") << "-3";
        // Refused text leaves the last good subject in force, so the topic is still the one for 1
        // rather than none.
        QTest::newRow("letters leave the subject") << ".VNM_D1.STD_1"
                                                   << "type subject"
                                                   << "abc" << OptText(".VNM_D1.STD_1") << "1";
        // Only a single trailing point is forgiven: "70." above becomes 70, while "70.." is
        // refused as a whole. "1e5" and ".5" are here because the wider isDecimalText() accepts
        // them.
        for (const char *bad :
             {"1e5", "1E+5", "inf", "nan", "7 0", "1.2.3", "-", "+5", "0x10", ".5", "70.."})
            QTest::newRow(qPrintable(QStringLiteral("no plain decimal: ") + bad))
                << ".VNM_D1.STD_1"
                << "type subject" << bad << OptText(".VNM_D1.STD_1") << "1";
        // pickSubject() stores what it is given, and the check against the rules happens in
        // getRaw(). The subject therefore shows the odd text while no topic is made.
        QTest::newRow("a subject picked that the rules do not offer") << ".VNM_D1.RSI_30"
                                                                      << "pick subject"
                                                                      << "30;rm" << none << "30;rm";
    }
    void getRawForEachState()
    {
        QFETCH(QString, topic);
        QFETCH(QString, action);
        QFETCH(QString, value);
        TopicInfo info(topic);
        // An action name that matches no branch does nothing, so a misspelt one in a row would
        // silently test an untouched record.
        if (action == "type symbol")
            info.enterSymbol(value);
        else if (action == "pick symbol")
            info.pickSymbol(value);
        else if (action == "timeframe")
            info.tf = value;
        else if (action == "indicator")
            info.pickIndicator(value);
        else if (action == "kind")
            info.alertKind = value;
        else if (action == "pick subject")
            info.pickSubject(value);
        else if (action == "type subject")
            info.enterSubject(value);
        QTEST(info.getRaw(), "raw");
        QTEST(info.subject, "subject");
    }

    // A number typed for an indicator with named subjects is offered first; typing again
    // replaces it, and the subjects of the rules stay, numbers among them.
    void typedNumberIsOfferedFirst()
    {
        // The subject stays "0" through all the typing. "45" replaces the earlier "4" at the
        // front, "45x" is no number and removes the typed entry, and "100" adds nothing because
        // the rules already list it. pickSubject() then sets the subject and ends the editing.
        TopicInfo info(".VNM_D1.CCI_0");
        QCOMPARE(info.availSubjList, (QStringList{"-100", "0", "100"}));
        info.enterSubject("4");
        QVERIFY(info.beingEdited);
        QCOMPARE(info.availSubjList, (QStringList{"4", "-100", "0", "100"}));
        info.enterSubject("45");
        QCOMPARE(info.availSubjList, (QStringList{"45", "-100", "0", "100"}));
        info.enterSubject("45x");
        QCOMPARE(info.availSubjList, (QStringList{"-100", "0", "100"}));
        info.enterSubject("100");
        QCOMPARE(info.availSubjList, (QStringList{"-100", "0", "100"}));
        QCOMPARE(info.subject, QStringLiteral("0"));
        info.pickSubject("100");
        QVERIFY(!info.beingEdited);
        QCOMPARE(info.getRaw(), OptText(".VNM_D1.CCI_100"));
    }

    // Before a configuration is parsed nothing can be checked against the rules: a topic read
    // comes back exactly as it was, an edited one makes none.
    void withoutRulesATopicStaysAsRead()
    {
        // The symbol list from init() stays filled, so the unlisted ZZZ gives no topic even when
        // unedited. Changing the timeframe to H1, a valid one, is enough to lose the topic,
        // because an edited record needs rules to be checked against.
        appData().mRules.clear();
        TopicInfo cross(".VNM_D1.RSI_70");
        QCOMPARE(cross.availKinds, QStringList{});
        QCOMPARE(cross.getRaw(), OptText(".VNM_D1.RSI_70"));
        TopicInfo trend(".VNM_D1.Trend");
        trend.tf = "H1";
        QCOMPARE(trend.getRaw(), OptText());
        QCOMPARE(TopicInfo(".ZZZ_D1.Trend").getRaw(), OptText());
    }

    // The rule line uses the setting name with its parameters, unlike topicTxt, which uses the
    // bare indicator.
    void ruleLines_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<OptText>("rule");
        QTest::newRow("reversal: no subject")
            << ".VNM_D1.Trend" << OptText("Rule: Trend(20,3) reversal");
        // The wording follows the corrected kind, showup, where the sentence for the same
        // indicator in reads_data() says reversal.
        QTest::newRow("show-up") << ".VNM_D1.Pivot" << OptText("Rule: Pivot Point(10) shows up");
        QTest::newRow("cross") << ".VNM_D1.RSI_70" << OptText("Rule: RSI(14) crosses 70");
        // The subject MA is written out as MA(40), although the Price group in sampleRules() names
        // MA(20), so the number isn't copied from that entry.
        QTest::newRow("a described subject")
            << ".VNM_D1.Price_MA" << OptText("Rule: Price crosses MA(40)");
        // The topic itself is allowed, but without a setting name there is nothing to put in the
        // line, so the result is an empty optional and not an empty string.
        QTest::newRow("no setting name") << ".VNM_D1.KCUpper_Price" << OptText();
        QTest::newRow("a Bollinger band")
            << ".VNM_D1.BBUpper_Price" << OptText("Rule: BBUpper(20,2) crosses Price");
    }
    void ruleLines()
    {
        QFETCH(QString, topic);
        QTEST(TopicInfo(topic).ruleText(), "rule");
    }

    // Three checks from strict to loose: in these rows every integer is also plain, and every
    // plain decimal also passes isDecimalText(). Only the loosest accepts empty text, a leading
    // point or an exponent.
    void numberTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("integer");
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<bool>("plain");
        QTest::newRow("digits") << "70" << true << true << true;
        QTest::newRow("minus digits") << "-5" << true << true << true;
        QTest::newRow("empty") << "" << false << true << false;
        QTest::newRow("point") << "70.5" << false << true << true;
        // Counts as plain, which is why a typed "70." is accepted above and only then loses its
        // point.
        QTest::newRow("trailing point") << "70." << false << true << true;
        QTest::newRow("leading point") << ".5" << false << true << false;
        QTest::newRow("exponent") << "1e5" << false << true << false;
        QTest::newRow("signed exponent") << "1.5E-3" << false << true << false;
        QTest::newRow("bare minus") << "-" << false << false << false;
        QTest::newRow("plus") << "+5" << false << false << false;
        QTest::newRow("two points") << "1.2.3" << false << false << false;
        QTest::newRow("blank inside") << "7 0" << false << false << false;
        QTest::newRow("inf") << "inf" << false << false << false;
        // An exponent mark needs digits after it even for the loosest check, whereas a point may
        // stand at the end.
        QTest::newRow("letters after the exponent") << "1e" << false << false << false;
    }
    void numberTexts()
    {
        QFETCH(QString, text);
        QTEST(isIntegerText(text), "integer");
        QTEST(isDecimalText(text), "decimal");
        QTEST(isPlainDecimal(text), "plain");
    }
};

QTEST_GUILESS_MAIN(TstTopicInfo)
#include "tst_topic_info.moc"
