/*
 * Checks how symbol codes are sorted into the groups of a symbol directory. The rules for a single
 * code and the order of warrants are tested on tables first; then a symbol list is parsed into
 * local and world codes, which are grouped together with a file of stock descriptions. The stocks
 * come from that file and the other groups from the code lists, so a broken file must cost stocks
 * only. Tests that need the file write it themselves before reading it, so they do not depend on
 * each other's order.
 */
#include "core/readers/sym_list.h"
#include "market/sym_info.h"
#include "market/sym_info_groups.h"
#include "market/symbol.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// Lets a test table carry the optional group as a column type. The macro specializes a Qt
// template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<SymGroup>)

namespace {

using Group = std::optional<SymGroup>;

// The file is closed when the function returns, so the bytes are on hand for a reader that opens
// the path next. An existing file is replaced. A failed check leaves this helper only, not the
// slot that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps the order of the records, so a comparison with a list checks their order too.
QStringList stockCodes(const SymInfoGroups &groups)
{
    QStringList codes;
    for (const auto &stock : groups.stocks)
        codes << stock->mName;
    return codes;
}

// A symbol list as the server ships it (world codes with their "1"), read the way the program
// reads it in 2025: the 2023 warrant has expired.
const QByteArray kSymList =
    "VNINDEX,VN30F1M,HNXIndex,FUEVFVND,VNXAll,CHPG2401,CHPG2312,CFPT2402,CFPT2405,CHPG2515,"
    "CABCDEFG,AAA,HPG,IDI,GOLD,1US30,1FAANG,1AAPL.us,1BTC-USD,1EURUSD,1EUR-USD,1XAU-USD,1Bund,"
    "1DE30,1GOLD,1VN,1Brent";

// A "syminfo" file with a comma inside one name, a CRLF line end, a line of too few fields and
// a world code with its "1".
const QByteArray kSymInfo = "HPG,Hoa Phat Group,HPG,HOSE - Stock,\n"
                            "AAA,An Phat Plastic,AAA,HOSE - Stock,x\r\n"
                            "VNM,Vinamilk, Joint Stock Company,VNM,HOSE - Stock,\n"
                            "BAD,too few\n"
                            "IDI,I.D.I Corp,IDI,HOSE - Stock\n"
                            "1US30,US 30,US30,World index,\n";

} // namespace

// The temporary folder lives as long as the test object and is shared by the slots that write the
// fixture file; both use the same name and overwrite it with the same bytes.
class TestSymInfoGroups : public QObject
{
    Q_OBJECT
    QTemporaryDir mDir;

private slots:
    // One sign in front and blanks around are allowed, but at least one digit must remain and
    // nothing else may follow it.
    void decimalIntegers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("integer");
        QTest::newRow("digits") << "30" << true;
        QTest::newRow("leading plus") << "+5" << true;
        QTest::newRow("leading minus") << "-1" << true;
        QTest::newRow("blanks around") << " 7 " << true;
        QTest::newRow("letters") << "us" << false;
        QTest::newRow("digit and letter") << "3a" << false;
        QTest::newRow("sign alone") << "+" << false;
        QTest::newRow("blank") << "  " << false;
        QTest::newRow("sign after digits") << "5-" << false;
    }
    void decimalIntegers()
    {
        QFETCH(QString, text);
        QFETCH(bool, integer);
        QCOMPARE(isDecimalInteger(text), integer);
    }

    void worldCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<Group>("group");
        // An empty group means that the code is shown nowhere. Three characters are too few, while
        // four, as in Bund or ATMX, are enough.
        QTest::newRow("short") << "VIX" << Group();
        QTest::newRow("index future") << "US30" << Group(SymGroup::WorldIndices);
        // The ending +5 counts as a number just as the 30 of US30 does.
        QTest::newRow("signed ending") << "JPN+5" << Group(SymGroup::WorldIndices);
        QTest::newRow("equities") << "ChinaEquities" << Group(SymGroup::WorldIndices);
        // This name is an exception to its ending: JPYBasket below goes to Forex, so the special
        // case has to be decided before the general one.
        QTest::newRow("EM basket") << "EMBasket" << Group(SymGroup::WorldIndices);
        QTest::newRow("us stock") << "AAPL.us" << Group(SymGroup::UsStocks);
        QTest::newRow("US prefix") << "US.BANKS" << Group(SymGroup::UsStocks);
        // Neither this code nor FAANG has the .us ending or a US prefix; they are known by their
        // full names.
        QTest::newRow("named us code") << "CANNABIS" << Group(SymGroup::UsStocks);
        QTest::newRow("FAANG") << "FAANG" << Group(SymGroup::UsStocks);
        QTest::newRow("uk") << "BARC.uk" << Group(SymGroup::UkStocks);
        QTest::newRow("de") << "BMW.de" << Group(SymGroup::DeStocks);
        QTest::newRow("fr") << "AIR.fr" << Group(SymGroup::FrStocks);
        QTest::newRow("hk") << "0700.hk" << Group(SymGroup::HkStocks);
        QTest::newRow("CHN prefix") << "CHN.TECH" << Group(SymGroup::HkStocks);
        QTest::newRow("ATMX") << "ATMX" << Group(SymGroup::HkStocks);
        QTest::newRow("Bund") << "Bund" << Group(SymGroup::Treasury);
        QTest::newRow("crypto name") << "CryptoIdx" << Group(SymGroup::Crypto);
        // A dash alone does not mean Forex. BTC-USD is crypto, XAG-USD and XAU-EUR are
        // commodities, and EUR-USD is left as a currency pair, so the known first halves are
        // looked at before the dash.
        QTest::newRow("crypto pair with a dash") << "BTC-USD" << Group(SymGroup::Crypto);
        QTest::newRow("dollar index") << "DOLLAR.idx" << Group(SymGroup::Forex);
        QTest::newRow("basket") << "JPYBasket" << Group(SymGroup::Forex);
        QTest::newRow("pair with a dash") << "EUR-USD" << Group(SymGroup::Forex);
        QTest::newRow("silver with a dash") << "XAG-USD" << Group(SymGroup::Commodities);
        QTest::newRow("gold with a dash") << "XAU-EUR" << Group(SymGroup::Commodities);
        // Codes that bear no mark of another group end up among the commodities, as do Brent and
        // the lower-case bund below.
        QTest::newRow("pair without a dash") << "EURUSD" << Group(SymGroup::Commodities);
        QTest::newRow("oil") << "Brent" << Group(SymGroup::Commodities);
        QTest::newRow("case matters") << "bund" << Group(SymGroup::Commodities);
    }
    void worldCodes()
    {
        QFETCH(QString, code);
        QFETCH(Group, group);
        // Comparing the optionals covers both questions at once, whether there is a group and
        // which one.
        QCOMPARE(worldCodeGroup(code), group);
    }

    void localCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<Group>("group");
        // This code is in the set of world codes passed by localCodes(), which leaves it to the
        // world groups and keeps it from being shown twice.
        QTest::newRow("also a world code") << "EURUSD" << Group();
        QTest::newRow("index") << "HNXIndex" << Group(SymGroup::VnIndicesFutures);
        QTest::newRow("future") << "VN30F1M" << Group(SymGroup::VnIndicesFutures);
        // A warrant is eight characters, a C first and a number at the end: C, HPG, 2401. The two
        // rows below break one condition each, the number and the length, and fall to the funds.
        QTest::newRow("warrant") << "CHPG2401" << Group(SymGroup::CoveredWarrants);
        QTest::newRow("C code without a number") << "CABCDEFG" << Group(SymGroup::VnEtf);
        QTest::newRow("C code too long") << "CHPG24011" << Group(SymGroup::VnEtf);
        QTest::newRow("fund") << "FUEVFVND" << Group(SymGroup::VnEtf);
        // The word is matched with its case: HNXIndex is an index, VNINDEX is not and goes by its
        // length instead.
        QTest::newRow("index without the word") << "VNINDEX" << Group(SymGroup::VnEtf);
        QTest::newRow("VNXAll") << "VNXAll" << Group();
        // A plain stock gets no group from its code, as stocks are listed from the description
        // file.
        QTest::newRow("stock") << "HPG" << Group();
    }
    void localCodes()
    {
        QFETCH(QString, code);
        QFETCH(Group, group);
        QCOMPARE(localCodeGroup(code, {"EURUSD"}), group);
    }

    void warrantOrder_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("underlyings ascending") << QStringList{"CVNM2401", "CFPT2401", "CHPG2401"}
                                               << QStringList{"CFPT2401", "CHPG2401", "CVNM2401"};
        // Within one underlying the order is reversed, 2515 before 2401 before 2312, although the
        // underlyings themselves ascend.
        QTest::newRow("higher number first") << QStringList{"CHPG2312", "CHPG2401", "CHPG2515"}
                                             << QStringList{"CHPG2515", "CHPG2401", "CHPG2312"};
        QTest::newRow("both") << QStringList{"CHPG2312", "CFPT2402", "CHPG2401", "CFPT2405"}
                              << QStringList{"CFPT2405", "CFPT2402", "CHPG2401", "CHPG2312"};
    }
    void warrantOrder()
    {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, sorted);
        // The comparison must be a strict one, false for two equal codes, or the sort has
        // undefined behaviour.
        std::stable_sort(codes.begin(), codes.end(), warrantBefore);
        QCOMPARE(codes, sorted);
    }

    void groupsFromTheFixture()
    {
        // The 25 is the year that expiry is judged by: CHPG2312 is dropped, while the warrants of
        // 2024 and 2025 stay.
        const SymLists lists = parseSymList(kSymList, 25);
        const QString path = mDir.filePath("syminfo");
        writeFile(path, kSymInfo);
        const SymInfoGroups g = groupSymbols(lists.local, lists.world, path);
        // The line with too few fields is passed over without an error; only a file that cannot be
        // read to its end sets one.
        QVERIFY2(g.symInfoError.isEmpty(), qPrintable(g.symInfoError));
        // The groups are sorted by code, whatever the order of the list: there VN30F1M comes
        // before HNXIndex.
        QCOMPARE(g.of(SymGroup::VnIndicesFutures), (QStringList{"HNXIndex", "VN30F1M"}));
        // The 2023 warrant has expired; the others by underlying, the higher number first.
        QCOMPARE(g.of(SymGroup::CoveredWarrants),
                 (QStringList{"CFPT2405", "CFPT2402", "CHPG2515", "CHPG2401"}));
        QCOMPARE(g.of(SymGroup::VnEtf), (QStringList{"CABCDEFG", "FUEVFVND", "VNINDEX"}));
        QCOMPARE(g.of(SymGroup::WorldIndices), (QStringList{"DE30", "US30"}));
        QCOMPARE(g.of(SymGroup::UsStocks), (QStringList{"AAPL.us", "FAANG"}));
        QCOMPARE(g.of(SymGroup::Crypto), (QStringList{"BTC-USD"}));
        QCOMPARE(g.of(SymGroup::Forex), (QStringList{"EUR-USD"}));
        // GOLD is in the list twice, once plain and once as 1GOLD, and must appear here once.
        QCOMPARE(g.of(SymGroup::Commodities), (QStringList{"Brent", "EURUSD", "GOLD", "XAU-USD"}));
        QCOMPARE(g.of(SymGroup::Treasury), (QStringList{"Bund"}));
        // A code in both lists shows only among the world codes; "1VN" is too short for any.
        QVERIFY(!g.of(SymGroup::VnEtf).contains("GOLD"));
        // The short code is looked for in every group, since a wrong rule could put it in any of
        // them.
        for (const QStringList &codes : g.codes)
            QVERIFY(!codes.contains("VN"));

        // Stocks keep the order of their lines and are not sorted. The first field is taken as it
        // is, so the world code keeps its 1 here, unlike in the groups above.
        QCOMPARE(stockCodes(g), (QStringList{"HPG", "AAA", "VNM", "IDI", "1US30"}));
        QCOMPARE(g.count(SymGroup::VnStocks), 5);
        QCOMPARE(g.stocks[0]->mFullName, QString("Hoa Phat Group"));
        QCOMPARE(g.stocks[0]->mSubInfo, QString("HOSE - Stock"));
        QCOMPARE(g.stocks[1]->mSubInfo, QString("HOSE - Stock")); // the CRLF line
        // This is the last field of its line, where a carriage return left over from the line end
        // would show.
        QCOMPARE(g.stocks[1]->mExtraInfo, QString("x"));
        // The comma inside the name: both pieces kept, the trailing text from its own field.
        QCOMPARE(g.stocks[2]->mFullName, QString("Vinamilk Joint Stock Company"));
        // The extra comma makes six fields of this line instead of five and moves the description
        // from the fourth to the fifth, so the fields after the name have to be counted from the
        // end of the line.
        QCOMPARE(g.stocks[2]->mSubInfo, QString("HOSE - Stock"));
        QCOMPARE(g.stocks[3]->mFullName, QString("I.D.I Corp")); // four fields
        // Without the trailing comma there is no field for extra text, and the line is still
        // complete.
        QCOMPARE(g.stocks[3]->mSubInfo, QString("HOSE - Stock"));
        // The records are instruments that never load bars.
        for (const auto &stock : g.stocks)
            QVERIFY(stock->mT1Bars.empty() && !stock->mLoading);
    }

    void theStockIndexHasEveryLetter()
    {
        QCOMPARE(ALPHABETS.size(), 26);
        QVERIFY(ALPHABETS.contains("I"));
        QVERIFY(std::is_sorted(ALPHABETS.begin(), ALPHABETS.end()));
    }

    void unreadableSymInfo_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("asDirectory");
        QTest::addColumn<QStringList>("stocks");
        // No bytes and no folder means that nothing is created at the path, so opening it fails.
        QTest::newRow("missing") << QByteArray() << false << QStringList();
        QTest::newRow("a folder in its place") << QByteArray() << true << QStringList();
        // The bytes ff and fe never occur in UTF-8. The two lines before them are kept, the
        // damaged one and the good FPT line after it are not.
        QTest::newRow("not UTF-8 after two lines")
            << QByteArray("HPG,Hoa Phat,HPG,HOSE,\nAAA,An Phat,AAA,HOSE,\nVNM,Vina\xff\xfe,VNM,"
                          "HOSE,\nFPT,FPT Corp,FPT,HOSE,\n")
            << false << QStringList{"HPG", "AAA"};
        // Beyond the bounds of a file of symbol descriptions nothing more is read: a hostile
        // download must not make the directory build millions of records.
        QByteArray manyLines;
        QStringList boundedStocks;
        // Ten lines more than the bound are written, but only those within it are expected. Each
        // has four fields, all but the code empty, so no line is dropped for being short.
        for (qsizetype i = 0; i < kSymInfoLines + 10; ++i) {
            manyLines += "S" + QByteArray::number(i) + ",,,\n";
            if (i < kSymInfoLines)
                boundedStocks << "S" + QString::number(i);
        }
        QTest::newRow("more lines than a directory holds") << manyLines << false << boundedStocks;
        // The filler alone is as long as the cap, so the first line pushes the file over it. Here
        // even that good line is not read, whereas too many lines still leave those within the
        // bound.
        QTest::newRow("larger than a file of descriptions")
            << QByteArray("HPG,Hoa Phat,HPG,HOSE,\n") + QByteArray(kSymInfoCap, 'x') << false
            << QStringList();
    }
    void unreadableSymInfo()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asDirectory);
        QFETCH(QStringList, stocks);
        // A folder of its own for each row, so that the missing file is really missing and not
        // left over from another slot.
        QTemporaryDir dir;
        const QString path = dir.filePath("syminfo");
        if (asDirectory)
            QVERIFY(QDir().mkpath(path));
        else if (!bytes.isEmpty())
            writeFile(path, bytes);
        const SymLists lists = parseSymList(kSymList, 25);
        const SymInfoGroups g = groupSymbols(lists.local, lists.world, path);
        // Each row must report an error, even those that still yield stocks; a partial directory
        // is not passed off as a complete one.
        QVERIFY(!g.symInfoError.isEmpty());
        QCOMPARE(stockCodes(g), stocks);
        // The groups of the symbol lists are there all the same.
        QCOMPARE(g.of(SymGroup::VnIndicesFutures), (QStringList{"HNXIndex", "VN30F1M"}));
        QCOMPARE(g.of(SymGroup::Treasury), (QStringList{"Bund"}));
    }

    void theInstrumentStillFindsItsLine()
    {
        const QString path = mDir.filePath("syminfo");
        writeFile(path, kSymInfo);
        // Looks up a single code in the file without building the groups. The joined name and the
        // extra text without a carriage return must match what groupSymbols() makes of the same
        // lines.
        const auto vnm = findSymInfo(path, "VNM");
        QVERIFY(vnm);
        QCOMPARE(vnm->fullName, QString("Vinamilk Joint Stock Company"));
        const auto aaa = findSymInfo(path, "AAA");
        QVERIFY(aaa);
        QCOMPARE(aaa->extraInfo, QString("x"));
    }
};

// Instruments are created here without any window, so the test runs on a core application.
QTEST_GUILESS_MAIN(TestSymInfoGroups)
#include "tst_sym_info_groups.moc"
