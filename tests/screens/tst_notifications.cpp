/*
 * Drives the notifications screen with taps, typed text and swipes, and checks what its closing
 * leaves behind. init() gives the tests the same rules, symbols and topics in the shared app data,
 * from which the screen builds its cards. Since the save runs when the screen goes, a test opens
 * it, edits cards, destroys it and waits, then compares the calls recorded by the push fake with
 * the topic lists posted to the development server. Tests that open the screen again clear both
 * records in between, so that the second closing is judged alone.
 */
#include "platform/device_id.h"
#include "platform/push_messaging.h"
#include "platform/url_opener.h"
#include "core/all_translations.h"
#include "core/page_navigator.h"
#include "core/readers/app_conf_text.h"
#include "core/user_feedback.h"
#include "service/appdata.h"
#include "service/push_topics.h"
#include "screens/notifications.h"
#include "screens/pages.h"
#include "screens/topic_card.h"
#include "common/screen_fixture.h"
#include "common/server_profile.h"
#include "common/test_paths.h"
#include "common/user_input.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

namespace {

// Two plain topics that belong to the options and two alert topics. An alert topic starts with a
// dot and reads symbol, timeframe, then the series: .FPT_H1.RSI_70 is FPT on H1 with RSI crossing
// 70. Only the dotted ones get cards.
const QStringList kServerTopics{"signals", "vnsignals", ".VNM_D1.Trend", ".FPT_H1.RSI_70"};

// Maps a group, with its parameters, to its series. A series is an indicator, optionally followed
// by an underscore and a subject. Some groups have names unlike their indicators, such as STD in
// "Standard Deviation(40)", and MACD holds two indicators, MACD and Signal, so a group has to be
// found through its series.
AlertRules sampleRules()
{
    return {{"Price", {"Price_Number", "Price_MA(20)"}},
            {"Trend(20,3)", {"Trend"}},
            {"Pivot Point(10)", {"Pivot"}},
            {"MACD(9,12,26)", {"MACD_Signal", "MACD_Zero", "Signal_Zero"}},
            {"RSI(14)", {"RSI_30", "RSI_70", "RSI_Number"}},
            {"Momentum(10)", {"Momentum", "Momentum_Zero"}},
            {"Standard Deviation(40)", {"STD_Number"}},
            {"Bollinger Band(20,2)", {"BBUpper_Price", "BBLower_Price"}}};
}

// The alert rules of the configuration the program ships with, as its parser reads them.
AlertRules shippedRules()
{
    QFile file(QStringLiteral(":/assets/appv2.conf"));
    // A file that does not open, like one that does not parse, gives empty rules. The data
    // function of the subject tests checks for that, so it cannot pass as a run without rows.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto conf = AppConfText::parse(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')),
                                         ConfPlatform::Android);
    AlertRules rules;
    if (conf)
        for (const auto &[group, series] : conf->rules)
            rules.insert(group, series);
    return rules;
}

// Sets the codes together with the index from a lower-case first letter to the first code that has
// it. The two must change together. The codes of init() give a = 0, f = 1, h = 2 and v = 3. A code
// must not be empty, since its first character is read.
void setSymbols(const QStringList &codes)
{
    AppData &app = appData();
    app.mSymsName = codes;
    app.mSymLetterIndex.clear();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QChar first = codes[i].toLower().front();
        // Keeps the first position: VNM and VNMX come after VN30F1M and must not move the entry
        // for v.
        if (!app.mSymLetterIndex.contains(first))
            app.mSymLetterIndex.insert(first, i);
    }
}

// A choice that fails marks the test as failed and names the value, but QVERIFY2 returns from this
// helper only, so the caller goes on.
void choose(QComboBox *combo, const QString &value)
{
    QVERIFY2(user_input::choose(combo, value), qPrintable(value));
}

// Drags to 70 percent of the card's width at half its height, which is far enough for the card to
// be removed: on a card 400 wide the drag runs from x = 3 to x = 280.
void swipe(TopicCard *card)
{
    // From the card's edge, outside its boxes and choices, which keep a press to themselves.
    user_input::drag(card, QPoint(3, card->height() / 2),
                     QPoint(int(card->width() * 0.7), card->height() / 2));
}

// Creates the directory on demand, as saving a picture does not create missing directories.
QString screenshotPath(const QString &name)
{
    const QString dir = test_paths::screenshotDir();
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

using screen_fixture::StackNavigator;

// Keeps the snack bars' texts instead of showing them.
class RecordedFeedback : public UserFeedback
{
public:
    void showToast(QWidget *, const QString &text, int) override { toasts << text; }
    // Completes at once, so code that waits for the user's answer goes on without a dialog.
    QCoro::Task<> ackAlert(QWidget *, QString, QString) override { co_return; }
    bool isAlertOpen() const override { return false; }
    QStringList toasts;
};

} // namespace

// The notifications screen: its cards and options, and the save when it closes, against the
// push fake and the development server.
class TstNotifications : public QObject
{
    Q_OBJECT
    DevServerFixture mServer{relayServer()};
    // Made in init() and dropped in cleanup(), so push() and sentLists() may be used only in
    // between.
    std::unique_ptr<ServerProfile> mProfile;

    FakePushMessaging &push() { return mProfile->push(); }

    // The topic lists the server was sent since the last clear.
    QStringList sentLists()
    {
        QStringList lists;
        for (const QString &body : mProfile->bodies("/settopics"))
            lists << QJsonDocument::fromJson(body.toUtf8())
                         .object()
                         .value("token_topics")
                         .toString()
                         .section('|', 1);
        return lists;
    }

    // The screen has to be shown, not just built: tests ask for isVisible(), and taps and swipes
    // need real positions. The caller owns it, and destroying it is what triggers the save.
    std::unique_ptr<NotificationsState> openScreen()
    {
        auto screen = std::make_unique<NotificationsState>();
        screen->resize(430, 760);
        screen->show();
        // The boxes take the keyboard focus only in the active window.
        QApplication::setActiveWindow(screen.get());
        // Only a warning, so that tests that do not depend on the keyboard focus can still pass.
        if (!QTest::qWaitForWindowActive(screen.get()))
            qWarning("the screen did not become the active window");
        return screen;
    }

    // Types over the box's text with the keyboard, as the user does.
    static void typeInto(QLineEdit *box, const QString &text)
    {
        user_input::tap(box);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
    }
    // Typing a complete code such as HPG is enough for a valid card, as the save tests show; a
    // part such as VN leaves the card unfinished until a suggestion is tapped.
    static void typeSymbol(TopicCard *card, const QString &text)
    {
        typeInto(card->symbolBox(), text);
    }

    // The suggestion rows the user sees, top to bottom; rows of earlier lists are hidden.
    static QList<QPushButton *> suggestionRows(const NotificationsState &screen)
    {
        QList<QPushButton *> rows;
        for (QPushButton *row : screen.findChildren<QPushButton *>("suggestion"))
            if (row->isVisible())
                rows << row;
        std::sort(rows.begin(), rows.end(), [](const QPushButton *a, const QPushButton *b) {
            return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
        });
        return rows;
    }

    // A new card is put last. It starts with m30 and Trend, so typing HPG as its symbol already
    // makes the topic .HPG_m30.Trend.
    static TopicCard *addCard(NotificationsState &screen)
    {
        user_input::tap(screen.findChild<QPushButton *>("addButton"));
        return screen.cards().isEmpty() ? nullptr : screen.cards().back();
    }

    // Closes the screen and waits for what the close started.
    void close(std::unique_ptr<NotificationsState> &screen)
    {
        screen.reset();
        QTest::qWait(150);
    }

private Q_SLOTS:
    // Runs once. Language and locale are fixed to English because the tests compare complete
    // texts.
    void initTestCase()
    {
        QVERIFY2(mServer.start(), qPrintable(mServer.errorString()));
        QLocale::setDefault(QLocale(QLocale::English));
        const int font =
            QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        // The id is negative when the font file is missing; the default font then stays.
        if (font >= 0)
            QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(font).first()));
        QCoro::waitFor(allTranslations().setNewLanguage(QStringLiteral("en")));
    }
    // Runs before each test and each data row, and sets again whatever an earlier one may have
    // changed in the shared app data.
    void init()
    {
        mProfile = std::make_unique<ServerProfile>(mServer, "phone-notifications");
        AppData &app = appData();
        app.mToken = mServer.demoToken();
        app.mFirebaseToken = QStringLiteral("push-1");
        app.mRules = sampleRules();
        app.mSignalsNotiOption = true;
        app.mVNSignalsNotiOption = true;
        app.mSymHistory.clear();
        // In sorted order, with three codes that start with VN, so that a typed prefix has several
        // matches and VNM is itself the start of VNMX.
        setSymbols({"ABC.X", "FPT", "HPG", "VN30F1M", "VNM", "VNMX"});
        app.mTopics = kServerTopics;
        // Replaces the opener so that a tap on a help button opens no browser during the tests.
        auto urls = std::make_unique<FakeUrlOpener>();
        UrlOpener::setInstance(std::move(urls));
    }
    void cleanup()
    {
        // The wait must come before the profile is dropped, so that late requests still find it.
        QTest::qWait(200); // requests a closed screen started
        mProfile.reset();
    }

    void cardsFromTheTopics()
    {
        // Five topics give three cards: the two without a leading dot are passed over, while .bad
        // gets a card although it cannot be read.
        appData().mTopics =
            QStringList{"signals", ".VNM_D1.Trend", "news2", ".bad", ".FPT_H1.RSI_70"};
        auto screen = openScreen();
        QCOMPARE(screen->cards().size(), 3);
        QCOMPARE(screen->cards()[0]->symbolBox()->text(), QStringLiteral("VNM"));
        QCOMPARE(screen->cards()[0]->timeframeChoice()->currentText(), QStringLiteral("D1"));
        QCOMPARE(screen->cards()[0]->indicatorChoice()->currentText(), QStringLiteral("Trend"));
        // Trend has a single kind of alert and no subject, so the card shows fixed text in place
        // of a choice and hides the subject box.
        QVERIFY(screen->cards()[0]->kindText()->isVisible());
        QVERIFY(!screen->cards()[0]->subjectBox()->isVisible());
        // An empty card for the topic that does not parse: nothing selected.
        QCOMPARE(screen->cards()[1]->symbolBox()->text(), QString());
        QCOMPARE(screen->cards()[1]->indicatorChoice()->currentIndex(), -1);
        QVERIFY(screen->cards()[2]->subjectBox()->isVisible());
        QCOMPARE(screen->cards()[2]->subjectBox()->text(), QStringLiteral("70"));
        // The indicator choice offers every short name of the rules once, in their order.
        QCOMPARE(screen->idcNames, (QStringList{"Price", "Trend", "Pivot", "MACD", "Signal", "RSI",
                                                "Momentum", "STD", "BBUpper", "BBLower"}));
        const auto rules = screen->findChildren<QLabel *>("ruleLine");
        // The rule line shows the group's name with its parameters, not the short name Trend from
        // the topic.
        QCOMPARE(rules.first()->text(), QStringLiteral("Rule: Trend(20,3) reversal"));
    }

    void notesAndSections()
    {
        auto screen = openScreen();
        QVERIFY(screen->findChild<QLabel *>("loginNote")->isVisible());
        QVERIFY(!screen->findChild<QLabel *>("confNote")->isVisible());
        QVERIFY(screen->findChild<QWidget *>("topicsSection")->isVisible());
        // Closes the first screen before the app data changes, so that its save still sees the
        // rules it was opened with.
        screen.reset();
        appData().mRules.clear();
        // A channel and a subscription together stand for a logged-in user here; the socket is
        // never connected.
        appData().mChannel.reset(new QWebSocket);
        appData().mSubscription = FeedSubscription{};
        screen = openScreen();
        QVERIFY(!screen->findChild<QLabel *>("loginNote")->isVisible());
        QVERIFY(screen->findChild<QLabel *>("confNote")->isVisible());
        // Without rules the alert section shows nothing, though the device has topics.
        QVERIFY(!screen->findChild<QWidget *>("topicsSection")->isVisible());
    }

    // Expected push calls come with subscriptions before unsubscriptions. In the expected list the
    // topics that stay keep their order and new ones go to the end.
    void saveOnClose_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("nothing changed: no call, no request")
            << "" << QStringList{} << QStringList{};
        QTest::newRow("added")
            << "add" << QStringList{"subscribe .HPG_m30.Trend"}
            << QStringList{"signals;vnsignals;.VNM_D1.Trend;.FPT_H1.RSI_70;.HPG_m30.Trend"};
        QTest::newRow("two cards with the same topic subscribe it once")
            << "add twice" << QStringList{"subscribe .HPG_m30.Trend"}
            << QStringList{"signals;vnsignals;.VNM_D1.Trend;.FPT_H1.RSI_70;.HPG_m30.Trend"};
        // A changed card is a new topic and a removed old one: .VNM_H4.Trend moves to the end and
        // does not take the place of .VNM_D1.Trend.
        QTest::newRow("changed") << "timeframe"
                                 << QStringList{"subscribe .VNM_H4.Trend",
                                                "unsubscribe .VNM_D1.Trend"}
                                 << QStringList{"signals;vnsignals;.FPT_H1.RSI_70;.VNM_H4.Trend"};
        QTest::newRow("cross chosen: the topic carries the tapped subject")
            << "cross"
            << QStringList{"subscribe .FPT_H1.Momentum_Zero", "unsubscribe .FPT_H1.RSI_70"}
            << QStringList{"signals;vnsignals;.VNM_D1.Trend;.FPT_H1.Momentum_Zero"};
        QTest::newRow("deleted") << "swipe" << QStringList{"unsubscribe .FPT_H1.RSI_70"}
                                 << QStringList{"signals;vnsignals;.VNM_D1.Trend"};
        // Editing a saved card and leaving it unfinished loses its old topic, since VN is no code
        // and the card no longer describes any alert.
        QTest::newRow("unfinished: a typed symbol never confirmed")
            << "unfinished" << QStringList{"unsubscribe .VNM_D1.Trend"}
            << QStringList{"signals;vnsignals;.FPT_H1.RSI_70"};
        QTest::newRow("a typed number not tapped leaves the card unfinished")
            << "untapped number" << QStringList{"unsubscribe .FPT_H1.RSI_70"}
            << QStringList{"signals;vnsignals;.VNM_D1.Trend"};
        QTest::newRow("signals option cleared")
            << "signals off" << QStringList{"unsubscribe signals"}
            << QStringList{"vnsignals;.VNM_D1.Trend;.FPT_H1.RSI_70"};
        // An empty card has no topic, so the list stays equal to the stored one and nothing is
        // sent.
        QTest::newRow("an empty card added and left")
            << "add empty" << QStringList{} << QStringList{};
        // An option is an ordinary entry of the list: switched on again, signals is appended after
        // the alert topics.
        QTest::newRow("signals option set again")
            << "signals on" << QStringList{"subscribe signals"}
            << QStringList{"vnsignals;.VNM_D1.Trend;.FPT_H1.RSI_70;signals"};
        // The unreadable topic gets an empty card, and an empty card yields no topic, so the save
        // unsubscribes it and leaves it out of the list.
        QTest::newRow("a topic from the server that does not parse")
            << "bad topic" << QStringList{"unsubscribe .VNM_D1_X.Trend"}
            << QStringList{"signals;vnsignals;.VNM_D1.Trend;.FPT_H1.RSI_70"};
        QTest::newRow("Bollinger band topics stay")
            << "bands" << QStringList{} << QStringList{};
        // Without rules the alert section is hidden and no card can stand for a topic; the save
        // must not take that for deleted alerts.
        QTest::newRow("no rules loaded: the topics stay")
            << "no rules" << QStringList{} << QStringList{};
    }
    void saveOnClose()
    {
        QFETCH(QString, action);
        AppData &app = appData();
        // These changes have to come before the screen opens, because it builds its cards and
        // options from the app data at that moment.
        if (action == "signals on") {
            // The topic and the option are cleared together, so that the later tap turns the
            // option on and the topic is missing from the list.
            app.mTopics->removeAll("signals");
            app.mSignalsNotiOption = false;
        } else if (action == "bad topic") {
            app.mTopics->append(".VNM_D1_X.Trend");
        } else if (action == "no rules") {
            app.mRules.clear();
        } else if (action == "bands") {
            app.mTopics->append(".VNM_D1.BBUpper_Price");
            app.mTopics->append(".FPT_H4.BBLower_Price");
        }
        auto screen = openScreen();
        // A copy taken before the action. After a swipe it still holds the removed card, which is
        // why the count below is read from the screen again.
        const QList<TopicCard *> cards = screen->cards();
        if (action == "add") {
            typeSymbol(addCard(*screen), "HPG");
        } else if (action == "add twice") {
            typeSymbol(addCard(*screen), "HPG");
            typeSymbol(addCard(*screen), "HPG");
        } else if (action == "timeframe") {
            choose(cards[0]->timeframeChoice(), "H4");
        } else if (action == "cross") {
            choose(cards[1]->indicatorChoice(), "Momentum");
            // Momentum has a series without a subject and one with it, so the card first stands on
            // the plain alert and asks for a subject only after "cross" is chosen.
            QVERIFY(!cards[1]->subjectBox()->isVisible());
            choose(cards[1]->kindChoice(), "cross");
            QVERIFY(cards[1]->subjectBox()->isVisible());
            user_input::tap(cards[1]->subjectBox());
            // The group Momentum(10) names one subject, Zero, from the series Momentum_Zero.
            QTRY_COMPARE(screen->suggestions(cards[1]), QStringList{"Zero"});
            const auto rows = suggestionRows(*screen);
            QCOMPARE(rows.size(), 1);
            user_input::tap(rows.first());
        } else if (action == "swipe") {
            swipe(cards[1]);
            QCOMPARE(screen->cards().size(), 1);
        } else if (action == "unfinished") {
            typeSymbol(cards[0], "VN");
            // The prefix matches three codes and none is tapped, so the card stays in editing when
            // the screen closes.
            QCOMPARE(screen->suggestions(cards[0]), (QStringList{"VN30F1M", "VNM", "VNMX"}));
        } else if (action == "untapped number") {
            typeInto(cards[1]->subjectBox(), "45");
            // The series RSI_Number allows a number of the user's own, so the typed 45 is offered
            // first, before the fixed 30 and 70. It counts only once tapped.
            QCOMPARE(screen->suggestions(cards[1]), (QStringList{"45", "30", "70"}));
        } else if (action == "signals off") {
            user_input::tap(screen->findChild<QCheckBox *>("signalsOption"));
            QVERIFY(!appData().mSignalsNotiOption);
            // The option is stored as soon as it is tapped, without waiting for the screen to
            // close.
            QTRY_COMPARE(QSettings().value("signalsOption").toBool(), false);
        } else if (action == "add empty") {
            addCard(*screen);
        } else if (action == "signals on") {
            user_input::tap(screen->findChild<QCheckBox *>("signalsOption"));
            QTRY_COMPARE(QSettings().value("signalsOption").toBool(), true);
        } else if (action == "bad topic") {
            QCOMPARE(cards.size(), 3);
            QCOMPARE(cards[2]->symbolBox()->text(), QString());
        }
        close(screen);
        QTEST(push().calls, "calls");
        QTEST(sentLists(), "sent");
    }

    // Every subject a series of the shipped rules names is offered by the card of its indicator:
    // the rules' group names and the lookup of an indicator's group agree.
    void shippedRulesOfferEverySubject_data()
    {
        QTest::addColumn<QString>("indicator");
        QTest::addColumn<QStringList>("subjects");
        const AlertRules rules = shippedRules();
        QVERIFY(!rules.isEmpty());
        // The hash has no fixed order, so this list keeps the indicators in the order of the rules
        // and with it the order of the rows.
        QStringList indicators;
        QHash<QString, QStringList> subjects;
        for (const auto &[group, seriesList] : rules) {
            for (const QString &series : seriesList) {
                const QStringList pieces = series.split('_');
                if (!indicators.contains(pieces[0]))
                    indicators << pieces[0];
                if (pieces.size() == 2 && pieces[1] != "Number")
                    subjects[pieces[0]] << pieces[1];
            }
        }
        for (const QString &indicator : indicators)
            if (subjects.contains(indicator))
                QTest::newRow(qPrintable(indicator)) << indicator << subjects.value(indicator);
    }
    void shippedRulesOfferEverySubject()
    {
        QFETCH(QString, indicator);
        QFETCH(QStringList, subjects);
        appData().mRules = shippedRules();
        auto screen = openScreen();
        TopicCard *card = addCard(*screen);
        choose(card->indicatorChoice(), indicator);
        // The choice is shown only where an indicator has both a plain and a cross alert; the
        // others ask for a subject right away.
        if (card->kindChoice()->isVisible())
            choose(card->kindChoice(), "cross");
        QVERIFY(card->subjectBox()->isVisible());
        user_input::tap(card->subjectBox());
        // The list is filled after the tap, not within it, so the test waits for it.
        QTRY_VERIFY(!screen->suggestions(card).isEmpty());
        // A card offers the subjects of its indicator's whole group, its own among them.
        const QStringList shown = screen->suggestions(card);
        // A group can hold several indicators, and the name of one can be a subject of another, so
        // the indicator of the card itself is not expected among its own subjects.
        for (const QString &subject : subjects)
            if (subject != indicator)
                QVERIFY2(shown.contains(subject), qPrintable(subject + " in " + shown.join(',')));
        screen->dispose(); // nothing to save
    }

    // Every cross alert the shipped rules allow can be made by a tap on its first subject, and
    // the server is sent the topic with it.
    void aTappedSubjectMakesTheAlert_data() { shippedRulesOfferEverySubject_data(); }
    void aTappedSubjectMakesTheAlert()
    {
        QFETCH(QString, indicator);
        appData().mRules = shippedRules();
        auto screen = openScreen();
        TopicCard *card = addCard(*screen);
        typeSymbol(card, "HPG");
        choose(card->indicatorChoice(), indicator);
        if (card->kindChoice()->isVisible())
            choose(card->kindChoice(), "cross");
        user_input::tap(card->subjectBox());
        // Waits for visible rows and not just for the suggestions, because the next step taps a
        // row.
        QTRY_VERIFY(!suggestionRows(*screen).isEmpty());
        QPushButton *first = suggestionRows(*screen).first();
        // Read before the tap, which closes the list and may take the row with it.
        const QString subject = first->text();
        user_input::tap(first);
        QCOMPARE(card->subjectBox()->text(), subject);
        close(screen);
        // Built by hand from the card's defaults: BBUpper with Price gives .HPG_m30.BBUpper_Price.
        const QString topic = ".HPG_m30." + indicator + "_" + subject;
        QCOMPARE(push().calls, QStringList{"subscribe " + topic});
        QCOMPARE(sentLists(), QStringList{"signals;vnsignals;.VNM_D1.Trend;.FPT_H1.RSI_70;" + topic});
    }

    // A Bollinger band alert made on the screen with the shipped rules reaches the server and
    // comes back as its card at the next opening.
    void bandAlertIsMadeAndKept_data()
    {
        QTest::addColumn<QString>("band");
        QTest::newRow("upper band") << "BBUpper";
        QTest::newRow("lower band") << "BBLower";
    }
    void bandAlertIsMadeAndKept()
    {
        QFETCH(QString, band);
        appData().mRules = shippedRules();
        auto screen = openScreen();
        TopicCard *card = addCard(*screen);
        typeSymbol(card, "HPG");
        choose(card->timeframeChoice(), "D1");
        choose(card->indicatorChoice(), band);
        QVERIFY(card->subjectBox()->isVisible());
        const auto rules = screen->findChildren<QLabel *>("ruleLine");
        // The text ends after "crosses " because no subject is chosen yet; the name of the band
        // takes the parameters of its group, (20,2).
        QCOMPARE(rules.last()->text(), QStringLiteral("Rule: %1(20,2) crosses ").arg(band));
        typeInto(card->subjectBox(), "Pr");
        // Typed text narrows the subjects to those that match it, so Pr leaves Price.
        QTRY_COMPARE(screen->suggestions(card), QStringList{"Price"});
        const auto rows = suggestionRows(*screen);
        QCOMPARE(rows.size(), 1);
        user_input::tap(rows.first());
        QCOMPARE(card->subjectBox()->text(), QStringLiteral("Price"));
        const QString topic = QStringLiteral(".HPG_D1.%1_Price").arg(band);
        close(screen);
        QCOMPARE(push().calls, QStringList{"subscribe " + topic});
        QCOMPARE(sentLists(), QStringList{"signals;vnsignals;.VNM_D1.Trend;.FPT_H1.RSI_70;" + topic});

        // Drops what the first closing recorded, so that the empty lists at the end speak for the
        // second one only.
        push().calls.clear();
        mProfile->clearRecord();
        // The screen is built from the topics the first save left in the app data, so the new
        // alert comes back as the third and last card.
        screen = openScreen();
        QCOMPARE(screen->cards().size(), 3);
        TopicCard *kept = screen->cards().back();
        QCOMPARE(kept->indicatorChoice()->currentText(), band);
        QCOMPARE(kept->subjectBox()->text(), QStringLiteral("Price"));
        QCOMPARE(screen->findChildren<QLabel *>("ruleLine").last()->text(),
                 QStringLiteral("Rule: %1(20,2) crosses Price").arg(band));
        close(screen);
        // Reading the topic into a card and writing it back must give the same text; any
        // difference would show up here as a subscribe and an unsubscribe.
        QCOMPARE(push().calls, QStringList{});
        QCOMPARE(sentLists(), QStringList{});
    }

    void typedSymbolSearch()
    {
        // The history is stored oldest first, so HPG is the most recent code.
        appData().mSymHistory = {"FPT", "VNM", "HPG"};
        auto screen = openScreen();
        TopicCard *card = addCard(*screen);
        typeSymbol(card, "v");
        // The lower-case letter finds upper-case codes.
        QCOMPARE(screen->symbolList, (QStringList{"VN30F1M", "VNM", "VNMX"}));
        QVERIFY(card->info().beingEdited);
        // A tap on a code confirms it and closes the list.
        const auto rows = suggestionRows(*screen);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1]->text(), QStringLiteral("VNM"));
        user_input::tap(rows[1]);
        QCOMPARE(card->symbolBox()->text(), QStringLiteral("VNM"));
        // The tap ends the editing and takes the focus from the box, so the list does not open
        // again at once.
        QVERIFY(!card->info().beingEdited);
        QVERIFY(!card->symbolBox()->hasFocus());
        QVERIFY(screen->symbolList.isEmpty());
        // The most recent code typed exactly offers the recent codes, newest first.
        typeSymbol(card, "HPG");
        // The stored history reversed. Typing another code would list matches instead; here the
        // user is more likely to want a different recent code.
        QCOMPARE(screen->symbolList, (QStringList{"HPG", "VNM", "FPT"}));
        QVERIFY(card->info().beingEdited);
    }

    // A subscription that fails keeps its topic listed, and the next close tries it again.
    void failedSubscriptionIsRetriedAtTheNextClose()
    {
        // Makes the fake turn down this one topic, while other calls still work.
        push().refused = {".HPG_m30.Trend"};
        auto screen = openScreen();
        typeSymbol(addCard(*screen), "HPG");
        close(screen);
        // One closing tries a refused subscription twice before it gives up.
        QCOMPARE(push().calls,
                 (QStringList{"subscribe .HPG_m30.Trend", "subscribe .HPG_m30.Trend"}));
        QVERIFY(appData().mTopics->contains(".HPG_m30.Trend"));
        // The failed push call does not hold back the list: the server is told about the topic
        // once.
        QCOMPARE(sentLists().size(), 1);

        push().refused.clear();
        push().calls.clear();
        mProfile->clearRecord();
        screen = openScreen();
        QCOMPARE(screen->cards().size(), 3);
        close(screen);
        // The topic is already in the list, so only the remembered failure can cause this call. It
        // succeeds at the first try now.
        QCOMPARE(push().calls, QStringList{"subscribe .HPG_m30.Trend"});
        QCOMPARE(sentLists(), QStringList{}); // the list itself did not change
        // The fake lists only what was subscribed through it, so the topics set by init() are not
        // in it.
        QCOMPARE(push().subscribed, QStringList{".HPG_m30.Trend"});

        screen = openScreen();
        // Cleared after the opening, so that only calls made by the closing count.
        push().calls.clear();
        close(screen);
        QCOMPARE(push().calls, QStringList{}); // subscribed now: nothing to try
    }

    void closePaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("the back button") << "back";
        QTest::newRow("deleted with the program, as at quit") << "quit";
        QTest::newRow("disposed, then deleted") << "dispose";
    }
    // Every way the screen goes saves once.
    void closePaths()
    {
        QFETCH(QString, path);
        StackNavigator navigator;
        navigator.resize(430, 760);
        navigator.show();
        // The guarded pointer turns null when the page is deleted, which the back button causes
        // some time after the tap.
        QPointer<QWidget> page = openNotifications();
        auto *screen = qobject_cast<NotificationsState *>(page.data());
        QVERIFY(screen);
        typeSymbol(addCard(*screen), "HPG");
        if (path == "back") {
            user_input::tap(screen->findChild<QAbstractButton *>("backButton"));
            QTRY_VERIFY(!page);
            QVERIFY(navigator.isHomeTop());
        } else if (path == "quit") {
            // Deleted without a call to dispose() first, so the destructor has to do the save
            // itself.
            delete screen;
        } else {
            // dispose() saves, and the delete that follows must not save a second time.
            screen->dispose();
            delete screen;
        }
        // These paths do not use close(), so the wait for the requests is made here.
        QTest::qWait(150);
        QCOMPARE(push().calls, QStringList{"subscribe .HPG_m30.Trend"});
        QCOMPARE(sentLists().size(), 1);
    }

    void swipeShowsANotice()
    {
        RecordedFeedback feedback;
        // The recorder lives on the stack and is installed by address, so it has to be taken out
        // again before the test ends; the calls between the two lines are the ones recorded.
        installUserFeedback(&feedback);
        auto screen = openScreen();
        swipe(screen->cards()[0]);
        installUserFeedback(nullptr);
        // The notice names the removed alert by its readable text, not by the topic .VNM_D1.Trend.
        QCOMPARE(feedback.toasts, QStringList{"VNM D1: Trend reversal removed"});
        QCOMPARE(screen->topics().size(), std::size_t(1));
    }

    // Both buttons in both languages. Only the path of the page is compared, not the host.
    void helpPages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("path");
        QTest::newRow("signals, English") << "en"
                                          << "signalsHelp"
                                          << "/blog/trade-signals-faq";
        QTest::newRow("alerts, English") << "en"
                                         << "topicsHelp"
                                         << "/blog/using-user-defined-alerts";
        QTest::newRow("signals, Vietnamese") << "vi"
                                             << "signalsHelp"
                                             << "/blog/tn-hiu-cc-cu-hi-thng-gp";
        QTest::newRow("alerts, Vietnamese") << "vi"
                                            << "topicsHelp"
                                            << "/blog/s-dng-cnh-bo-t-t";
    }
    void helpPages()
    {
        QFETCH(QString, language);
        QFETCH(QString, button);
        auto urls = std::make_unique<FakeUrlOpener>();
        // The reference is taken before ownership moves to UrlOpener and stays valid as long as
        // this opener is installed.
        FakeUrlOpener &opener = *urls;
        UrlOpener::setInstance(std::move(urls));
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        auto screen = openScreen();
        user_input::tap(screen->findChild<QPushButton *>(button));
        // English is set back before the checks: a failed check leaves the function at once, and
        // later tests would then run in the other language.
        QCoro::waitFor(allTranslations().setNewLanguage(QStringLiteral("en")));
        QCOMPARE(opener.opened.size(), 1);
        QTEST(opener.opened.first().path(), "path");
    }

    // Cards saved on one run are on the server, so the next run's screen shows them.
    void savedCardsComeBackAfterARestart()
    {
        // A device id of its own, so that the server has no topics stored for it yet.
        mProfile->deviceId().id = QStringLiteral("phone-restart");
        AppData &app = appData();
        // No value means the topics are not loaded, which differs from the empty list expected
        // after the load.
        app.mTopics.reset();
        QCOMPARE(finish(getTopics(true)), std::optional<bool>(true));
        QCOMPARE(app.mTopics, std::optional<QStringList>(QStringList{}));
        auto screen = openScreen();
        QVERIFY(screen->findChild<QWidget *>("topicsSection")->isVisible());
        typeSymbol(addCard(*screen), "HPG");
        TopicCard *cross = addCard(*screen);
        QVERIFY(cross);
        typeSymbol(cross, "VN30F1M");
        choose(cross->timeframeChoice(), "D1");
        choose(cross->indicatorChoice(), "Price");
        typeInto(cross->subjectBox(), "70.5");
        // The group Price offers the typed number through Price_Number and the fixed subject
        // MA(20) through Price_MA(20). The text in the box does not hide MA(20).
        QTRY_COMPARE(screen->suggestions(cross), (QStringList{"70.5", "MA(20)"}));
        const auto rows = suggestionRows(*screen);
        QCOMPARE(rows.size(), 2);
        user_input::tap(rows.first());
        close(screen);
        // The list starts with signals and vnsignals although the loaded list was empty, because
        // both options are on in the app data.
        QTRY_COMPARE(sentLists(),
                     QStringList{"signals;vnsignals;.HPG_m30.Trend;.VN30F1M_D1.Price_70.5"});

        // The server is started anew, and the topics and the fake's subscriptions are cleared
        // below, so whatever appears afterwards must have been stored by the server.
        QVERIFY(mServer.restart());
        app.mTopics.reset();
        push().subscribed.clear();
        QCOMPARE(finish(getTopics(true)), std::optional<bool>(true));
        // A load also subscribes the device to what the server returned, in the order of the list.
        QCOMPARE(push().subscribed,
                 (QStringList{"signals", "vnsignals", ".HPG_m30.Trend", ".VN30F1M_D1.Price_70.5"}));
        QTest::qWait(200); // the list the load sends back with the push token
        // Removes the list sent by the load, which would otherwise be counted for the closing
        // below.
        mProfile->clearRecord();
        screen = openScreen();
        QCOMPARE(screen->cards().size(), 2);
        QCOMPARE(screen->cards()[0]->symbolBox()->text(), QStringLiteral("HPG"));
        // The whole chain is checked here: number, timeframe and symbol of the second card survive
        // the way to the server and back.
        QCOMPARE(screen->cards()[1]->info().topicTxt,
                 QStringLiteral("VN30F1M D1: Price crosses 70.5"));
        QCOMPARE(screen->cards()[1]->subjectBox()->text(), QStringLiteral("70.5"));
        close(screen);
        QCOMPARE(sentLists(), QStringList{});
    }

    // The band's card with its subject offered, in both languages, with the shipped rules.
    void bandAlertScreenshots_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Vietnamese") << "vi";
    }
    void bandAlertScreenshots()
    {
        QFETCH(QString, language);
        AppData &app = appData();
        app.mRules = shippedRules();
        // Gives the screen the logged-in state, which keeps the login note out of the picture.
        app.mChannel.reset(new QWebSocket);
        app.mSubscription = FeedSubscription{};
        app.mTopics = QStringList{"signals", "vnsignals", ".FPT_D1.BBLower_Price"};
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        auto screen = openScreen();
        TopicCard *card = addCard(*screen);
        typeSymbol(card, "HPG");
        choose(card->timeframeChoice(), "D1");
        choose(card->indicatorChoice(), "BBUpper");
        user_input::tap(card->subjectBox());
        QTRY_COMPARE(screen->suggestions(card), QStringList{"Price"});
        QTest::qWait(50); // the layout settles as it does between two frames
        // The result is kept and checked only after the language is set back, so that a picture
        // that cannot be saved does not leave later tests in Vietnamese.
        const bool saved =
            screen->grab().save(screenshotPath("notifications_band_" + language + ".png"));
        // The tapped subject fills the box and closes the list.
        const auto rows = suggestionRows(*screen);
        QCOMPARE(rows.size(), 1);
        user_input::tap(rows.first());
        QCOMPARE(card->subjectBox()->text(), QStringLiteral("Price"));
        // The tap must hide the rows before the second picture, which shows the finished card.
        QVERIFY(suggestionRows(*screen).isEmpty());
        QTest::qWait(50);
        const bool picked =
            screen->grab().save(screenshotPath("notifications_band_picked_" + language + ".png"));
        screen->dispose(); // no save from a screenshot
        QCoro::waitFor(allTranslations().setNewLanguage(QStringLiteral("en")));
        QVERIFY(saved);
        QVERIFY(picked);
    }

    void screenshots()
    {
        AppData &app = appData();
        app.mChannel.reset(new QWebSocket);
        app.mSubscription = FeedSubscription{};
        // The last topic carries a number, the others a fixed subject or none, so the picture
        // shows the different forms of a card.
        app.mTopics = QStringList{"signals", ".VN30F1M_m30.Trend", ".FPT_D1.RSI_70",
                                  ".VNM_H1.Pivot", ".HPG_D1.Price_70.5"};
        // Matches the list above, which has no vnsignals.
        app.mVNSignalsNotiOption = false;
        auto screen = openScreen();
        // Takes the screen by reference, so each call pictures its state at that moment.
        const auto grab = [&screen](const char *name) {
            QTest::qWait(50); // the layout settles as it does between two frames
            return screen->grab().save(screenshotPath(QLatin1String(name)));
        };
        QVERIFY(grab("notifications_cards.png"));
        TopicCard *card = addCard(*screen);
        typeSymbol(card, "V");
        QVERIFY(!suggestionRows(*screen).isEmpty());
        QVERIFY(grab("notifications_symbol_suggestions.png"));
        // The card of .FPT_D1.RSI_70, second of the four made from the topics.
        TopicCard *rsi = screen->cards()[1];
        user_input::tap(rsi->subjectBox());
        // The box already holds 70, yet a tap offers both subjects: only typed text narrows the
        // list.
        QTRY_COMPARE(screen->suggestions(rsi), (QStringList{"30", "70"}));
        QVERIFY(grab("notifications_subject_suggestions.png"));
        screen->dispose(); // no save from a screenshot
    }
};

// The screens are widgets and need the QApplication that this macro creates when Qt Widgets is in
// use. The .moc include has to follow, as the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TstNotifications)
#include "tst_notifications.moc"
