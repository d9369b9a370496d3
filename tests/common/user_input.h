#pragma once

#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

// A user's press and release: both go to the top-level window at the widget's place, so Qt finds
// the widget under the pointer, moves the focus on the press as a real press does, and delivers
// the release to whatever is under the pointer by then. A rebuild started by the press's focus
// change (a row taken away and made again) is therefore part of what a test sees, as it is of
// what a user sees. The window must be shown.
namespace user_input {

[[nodiscard]] inline QWindow *windowOf(QWidget *widget)
{
    QWidget *top = widget->window();
    if (!top->windowHandle() || !top->isVisible()) {
        top->show();
        if (!QTest::qWaitForWindowExposed(top))
            QTest::qWarn("the window was not exposed");
    }
    return top->windowHandle();
}

// The point `at` is in the widget's own coordinates; by default its centre.
inline void press(QWidget *widget, QPoint at = QPoint(-1, -1),
                  Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint local = at == QPoint(-1, -1) ? widget->rect().center() : at;
    QWindow *window = windowOf(widget);
    QTest::mousePress(window, button, {}, widget->mapTo(widget->window(), local));
}

inline void release(QWidget *widget, QPoint at = QPoint(-1, -1),
                    Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint local = at == QPoint(-1, -1) ? widget->rect().center() : at;
    QWindow *window = windowOf(widget);
    QTest::mouseRelease(window, button, {}, widget->mapTo(widget->window(), local));
}

// Press, let the events the press posted run (a focus-out's rebuild), then release at the same
// place of the window: what is under the pointer then receives the release.
inline void tap(QWidget *widget, QPoint at = QPoint(-1, -1))
{
    const QPoint local = at == QPoint(-1, -1) ? widget->rect().center() : at;
    QWidget *top = widget->window();
    const QPoint inWindow = widget->mapTo(top, local);
    QWindow *window = windowOf(widget);
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
    QCoreApplication::processEvents();
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
    QCoreApplication::processEvents();
}

} // namespace user_input
