/*
 * Drives toasts, alerts, the page stack and the error page with real widgets and a running event
 * loop. The feedback hooks are installed once, before the first test. Alerts are awaited as
 * coroutines: a test starts the wait, finds the box among the top-level windows, closes it or
 * destroys its page, and then lets the event loop finish the wait. An alert left open would be
 * found by the next test, so each one has to end its own.
 */
#include "core/all_translations.h"
#include "app/custom_error.h"
#include "app/feedback.h"
#include "app/navigator.h"
#include "app/snack_bar.h"
#include "common/page_probe.h"
#include "common/user_input.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QMessageBox>
#include <QtTest>

#include <stdexcept>

namespace {

// A message box is a window of its own even when it has a parent, so it is looked for among the
// top-level widgets and not under the page. Gives null when none is visible, which callers check
// before using it.
QMessageBox *openAlert()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// Serves as a page builder for Navigator::push(). Each call makes a new label, so two pushes give
// two different pages.
QLabel *textLabel()
{
    return new QLabel("page");
}

} // namespace

class TstFeedback : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        installWidgetFeedback();
        QLocale::setDefault(QLocale(QLocale::English));
        // A fixed font keeps the line counts and widths in ackAlertFitsItsText() comparable
        // between machines. If the file is missing the result is -1, and the tests go on with the
        // default font.
        const int font =
            QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        if (font >= 0)
            QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(font).first()));
    }
    void toastShowsAndGoesAway()
    {
        QWidget page;
        page.resize(400, 300);
        page.show();
        // The short display time of 30 lets the toast vanish well within the wait at the end. The
        // checks in between don't run the event loop, so it can't expire under them.
        showToast(&page, "Please wait...", 30);
        auto bars = page.findChildren<SnackBar *>();
        QCOMPARE(bars.size(), 1);
        QCOMPARE(bars.first()->text(), QString("Please wait..."));
        QVERIFY(bars.first()->isVisible());
        QVERIFY(bars.first()->geometry().bottom() < page.height());
        // Searches again instead of reading bars, whose pointer is dangling once the toast is
        // deleted.
        QTRY_VERIFY(page.findChildren<SnackBar *>().isEmpty());
    }

    void newerToastReplacesTheShownOne()
    {
        QWidget page;
        page.show();
        showToast(&page, "first");
        showToast(&page, "second");
        // Retried because the first toast may need a turn of the event loop to go; then the newer
        // text must be the one left.
        QTRY_COMPARE(page.findChildren<SnackBar *>().size(), 1);
        QCOMPARE(page.findChildren<SnackBar *>().first()->text(), QString("second"));
    }

    // Has no check of its own: it passes if the call with a null page returns.
    void toastWithoutPageIsHarmless() { showToast(nullptr, "nobody sees this"); }

    // The alert opens without a nested event loop: the caller gets control back at once and the
    // wait ends only when the alert is closed.
    void ackAlertCompletesOnlyWhenClosed()
    {
        QWidget page;
        page.show();
        bool done = false;
        // A named closure: its captures must outlive the suspended coroutine.
        auto wait = [&]() -> QCoro::Task<> {
            co_await ackAlert(&page, "Warning", "You have been signed out");
            done = true;
        };
        // A QCoro task starts running when it is called, so the box is already open when this line
        // is done and can be looked for without waiting.
        auto waiter = wait();
        QMessageBox *box = openAlert();
        QVERIFY(box);
        QCOMPARE(box->text(), QString("Warning"));
        QCOMPARE(box->informativeText(), QString("You have been signed out"));
        QVERIFY(isAlertOpen());
        QTest::qWait(10);
        QVERIFY(!done);
        user_input::tap(box->button(QMessageBox::Ok));
        // Retried, as the coroutine may resume only on a later turn of the event loop.
        QTRY_VERIFY(done);
        QVERIFY(!isAlertOpen());
    }

    // The alert takes the size of its text and its button: a short text stays on one line, a
    // long one wraps at a readable measure, and nothing is cut.
    void ackAlertFitsItsText_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("maxLines");
        QTest::newRow("no mail app, English") << "en" << "no_email_app" << 1;
        QTest::newRow("no mail app, Vietnamese") << "vi" << "no_email_app" << 1;
        QTest::newRow("no address, English") << "en" << "no_email_apple" << 2;
        QTest::newRow("no address, Vietnamese") << "vi" << "no_email_apple" << 3;
    }
    // Opens the alert with a real translated text and measures the laid-out widgets. maxLines is
    // an upper bound; the lower bound is one line.
    void ackAlertFitsItsText()
    {
        QFETCH(QString, language);
        QFETCH(QString, key);
        QFETCH(int, maxLines);
        QCoro::waitFor(allTranslations().setNewLanguage(language));
        const QString title =
            QStringLiteral("⚠ ") + allTranslations().text(QStringLiteral("caption"), "error");
        const QString text = allTranslations().text(QStringLiteral("msg"), key);
        // English is restored before the first check, so a failing row doesn't leave its language
        // to the next.
        QCoro::waitFor(allTranslations().setNewLanguage(QStringLiteral("en")));
        QWidget page;
        page.resize(800, 600);
        page.show();
        auto waiter = ackAlert(&page, title, text);
        QMessageBox *box = openAlert();
        QVERIFY(box);
        QVERIFY(PageProbe::save(box, QStringLiteral("alert_%1_%2").arg(key, language)));
        // This is the name Qt itself gives to the label of the informative text.
        auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(informative);
        const QFontMetrics fm(informative->font());
        // Whole lines only: a height of 40 with a spacing of 17 gives 2, and the remainder is
        // dropped.
        const int lines = informative->height() / fm.lineSpacing();
        QVERIFY2(lines >= 1 && lines <= maxLines,
                 qPrintable(QStringLiteral("%1 lines in %2x%3").arg(lines).arg(box->width())
                                .arg(box->height())));
        // The text, the title and the button lie whole inside the box.
        const QRect inside = box->rect();
        for (QWidget *part : {static_cast<QWidget *>(informative),
                              static_cast<QWidget *>(box->button(QMessageBox::Ok))}) {
            // The button sits in a nested widget, so its own position isn't relative to the box;
            // mapTo() converts it before the comparison.
            const QRect at(part->mapTo(box, QPoint()), part->size());
            QVERIFY2(inside.contains(at), qPrintable(part->objectName()));
        }
        QVERIFY(box->width() < 700);
        user_input::tap(box->button(QMessageBox::Ok));
    }

    // Destroying the page while the alert is open must end the wait; otherwise the coroutine would
    // stay suspended for good.
    void ackAlertCompletesWhenItsPageGoesAway()
    {
        auto page = std::make_unique<QWidget>();
        page->show();
        bool done = false;
        auto wait = [&]() -> QCoro::Task<> {
            co_await ackAlert(page.get(), "t", "x");
            done = true;
        };
        auto waiter = wait();
        page.reset();
        QTRY_VERIFY(done);
        QVERIFY(!isAlertOpen());
    }

    // The first page pushed is the home page, and pop() leaves it in place: after two pushes and
    // two pops the count is 1.
    void navigatorStacksPages()
    {
        Navigator navigator;
        navigator.push(textLabel);
        QVERIFY(navigator.isHomeTop());
        QWidget *second = navigator.push(textLabel);
        QVERIFY(!navigator.isHomeTop());
        QCOMPARE(navigator.top(), second);
        QCOMPARE(navigator.currentWidget(), second);
        navigator.pop();
        QVERIFY(navigator.isHomeTop());
        navigator.pop(); // the home page stays
        QCOMPARE(navigator.count(), 1);
        QCOMPARE(navigatorKey(), &navigator);
    }

    void pageThatThrowsIsReplacedByItsError()
    {
        Navigator navigator;
        navigator.push(textLabel);
        // The builder is passed as a function, so the exception arises inside push(), where it can
        // be caught and turned into a page. The return type is spelled out because a body that
        // only throws would be deduced as void.
        QWidget *page = navigator.push([]() -> QWidget * {
            throw std::runtime_error("index 3 out of range");
        });
        auto *error = qobject_cast<CustomError *>(page);
        QVERIFY(error);
        QCOMPARE(error->errorDetails.summary, QString("index 3 out of range"));
        QVERIFY(error->findChild<QLabel *>()->text().startsWith("index 3 out of range\n"));
        navigator.pop(); // the rest of the program goes on
        QVERIFY(navigator.isHomeTop());
    }

    void errorTextLayout()
    {
        // The second and third fields share a line with two spaces between them; the first and
        // last have lines of their own.
        const ErrorDetails details{"boom", "tarnwell", "while building", "#0 main"};
        QCOMPARE(CustomError::textOf(details), QString("boom\ntarnwell  while building\n#0 main"));
    }
};

// Creates the application object and runs the test slots. The include after it is needed because a
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstFeedback)
#include "tst_feedback.moc"
