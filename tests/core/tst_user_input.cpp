#include "common/user_input.h"

#include <QLineEdit>
#include <QPushButton>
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
};

QTEST_MAIN(TstUserInput)
#include "tst_user_input.moc"
