#include "common/user_input.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

// The test helper for a user's tap: it must reach the widget under the pointer through the window,
// move the focus on the press, and leave a release to whatever stands there by then.
class TstUserInput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tapClicksTheButtonUnderThePointerAndMovesTheFocus()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new QLineEdit(&window);
        auto *button = new QPushButton(QStringLiteral("Go"), &window);
        layout->addWidget(edit);
        layout->addWidget(button);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QSignalSpy clicked(button, &QPushButton::clicked);
        user_input::tap(button);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(button->hasFocus());
    }

    // A button rebuilt by the focus change of the press is not clicked: the press went to the old
    // one, the release to the new one.
    void aRebuildBetweenPressAndReleaseLosesTheTap()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new QLineEdit(&window);
        layout->addWidget(edit);
        QPointer<QPushButton> button = new QPushButton(QStringLiteral("Go"), &window);
        layout->addWidget(button);
        int clicks = 0;
        const auto connectClicks = [&] {
            QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        };
        connectClicks();
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        struct Rebuild : QObject
        {
            std::function<void()> onFocusOut;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::FocusOut)
                    onFocusOut();
                return false;
            }
        } rebuild;
        rebuild.onFocusOut = [&] {
            QPushButton *old = button;
            button = new QPushButton(QStringLiteral("Go"), &window);
            layout->replaceWidget(old, button);
            old->deleteLater();
            connectClicks();
            button->show();
        };
        edit->installEventFilter(&rebuild);
        user_input::tap(button);
        QCOMPARE(clicks, 0);
    }

    // A user scrolls to a row below the fold before tapping it.
    void tapReachesAWidgetScrolledOutOfView()
    {
        QScrollArea window;
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        for (int i = 0; i < 40; ++i)
            layout->addWidget(new QPushButton(QStringLiteral("row %1").arg(i), content));
        auto *last = qobject_cast<QPushButton *>(layout->itemAt(39)->widget());
        window.setWidget(content);
        window.resize(200, 150);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(last, &QPushButton::clicked);
        user_input::tap(last);
        QCOMPARE(clicked.count(), 1);
    }

    // A row added to a shown window is tapped where it stands once laid out.
    void tapWaitsForTheLayout()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->addStretch();
        window.resize(200, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<QPushButton *> added;
        for (int i = 0; i < 4; ++i) {
            added << new QPushButton(QStringLiteral("added %1").arg(i), &window);
            layout->insertWidget(i, added.last());
        }
        QSignalSpy clicked(added[1], &QPushButton::clicked);
        user_input::tap(added[1]);
        QCOMPARE(clicked.count(), 1);
    }

    // A check box as wide as its row takes a tap only on its mark or label.
    void tapOnACheckBoxToggles()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *box = new QCheckBox(QStringLiteral("Signals"), &window);
        layout->addWidget(box);
        window.resize(400, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        user_input::tap(box);
        QVERIFY(box->isChecked());
    }

    // An entry of a list is chosen in the list's own window, and the list reports it.
    void chooseOpensTheListAndTapsTheEntry()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *combo = new QComboBox(&window);
        for (const char *tf : {"m1", "m5", "m30", "H1", "D1"})
            combo->addItem(QLatin1String(tf), QLatin1String(tf));
        layout->addWidget(combo);
        window.resize(200, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy activated(combo, &QComboBox::activated);
        QVERIFY(user_input::choose(combo, QStringLiteral("H1")));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toInt(), 3);
        QCOMPARE(combo->currentText(), QStringLiteral("H1"));
        QVERIFY(!user_input::choose(combo, QStringLiteral("W1")));
    }

    // The link of a label is found under the pointer and tapped.
    void tapLinkActivatesTheLink()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *label = new QLabel(QStringLiteral("<a href=\"#terms\">Terms</a>"), &window);
        label->setTextFormat(Qt::RichText);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        auto *plain = new QLabel(QStringLiteral("no link here"), &window);
        layout->addWidget(plain);
        window.resize(300, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy activated(label, &QLabel::linkActivated);
        QVERIFY(user_input::tapLink(label));
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.first().first().toString(), QStringLiteral("#terms"));
        QVERIFY(!user_input::tapLink(plain));
    }
};

QTEST_MAIN(TstUserInput)
#include "tst_user_input.moc"
