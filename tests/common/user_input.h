#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QPointer>
#include <QScrollArea>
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

// A user scrolls a widget into view before touching it: every scroll area around it shows it.
inline void bringIntoView(QWidget *widget)
{
    // What the user sees is laid out: the layouts the last change asked for have run.
    QCoreApplication::processEvents();
    for (QWidget *inner = widget; inner && !inner->isWindow(); inner = inner->parentWidget()) {
        QWidget *parent = inner->parentWidget();
        auto *area = parent ? qobject_cast<QScrollArea *>(parent->parentWidget()) : nullptr;
        if (area && parent == area->viewport())
            area->ensureWidgetVisible(widget, 0, 0);
    }
}

// The pointer stands where the finger is, so what Qt finds under the pointer later (the hover
// after a widget goes) is what a user's pointer would be over.
inline void pointAt(QWindow *window, QPoint inWindow)
{
    QCursor::setPos(window->screen(), window->mapToGlobal(inWindow));
}

// The point `at` is in the widget's own coordinates; by default its centre.
inline void press(QWidget *widget, QPoint at = QPoint(-1, -1),
                  Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint local = at == QPoint(-1, -1) ? widget->rect().center() : at;
    QWindow *window = windowOf(widget);
    bringIntoView(widget);
    const QPoint inWindow = widget->mapTo(widget->window(), local);
    pointAt(window, inWindow);
    QTest::mousePress(window, button, {}, inWindow);
}

inline void release(QWidget *widget, QPoint at = QPoint(-1, -1),
                    Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint local = at == QPoint(-1, -1) ? widget->rect().center() : at;
    QWindow *window = windowOf(widget);
    const QPoint inWindow = widget->mapTo(widget->window(), local);
    pointAt(window, inWindow);
    QTest::mouseRelease(window, button, {}, inWindow);
}

// Press, let the events the press posted run (a focus-out's rebuild), then release at the same
// place of the window: what is under the pointer then receives the release.
inline void tap(QWidget *widget, QPoint at = QPoint(-1, -1))
{
    const QPoint local = at == QPoint(-1, -1) ? widget->rect().center() : at;
    QWindow *window = windowOf(widget);
    bringIntoView(widget);
    const QPoint inWindow = widget->mapTo(widget->window(), local);
    pointAt(window, inWindow);
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow);
    QCoreApplication::processEvents();
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow);
    QCoreApplication::processEvents();
}

// A finger pressed at `from`, moved to `to` and lifted there, all through the window; both
// points are in the widget's coordinates at the press.
inline void drag(QWidget *widget, QPoint from, QPoint to)
{
    QWindow *window = windowOf(widget);
    bringIntoView(widget);
    QWidget *top = widget->window();
    const QPoint start = widget->mapTo(top, from);
    const QPoint end = widget->mapTo(top, to);
    pointAt(window, start);
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    QCoreApplication::processEvents();
    constexpr int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = start + (end - start) * i / steps;
        pointAt(window, at);
        QTest::mouseMove(window, at);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, end);
    QCoreApplication::processEvents();
}

// Opens the list with a tap and taps the entry whose data (or, without data, text) is `value`:
// the list's own window takes both. False when the list did not open or lacks the entry.
[[nodiscard]] inline bool choose(QComboBox *combo, const QString &value)
{
    int index = combo->findData(value);
    if (index < 0)
        index = combo->findText(value);
    if (index < 0)
        return false;
    tap(combo);
    QAbstractItemView *list = combo->view();
    if (!QTest::qWaitFor([list] { return list->isVisible(); }, 2000))
        return false;
    const QModelIndex entry = list->model()->index(index, combo->modelColumn(), list->rootIndex());
    list->scrollTo(entry);
    // The list takes a release only once it has been open for a double click's time.
    QTest::qWait(QApplication::doubleClickInterval() + 10);
    tap(list->viewport(), list->visualRect(entry).center());
    return QTest::qWaitFor([list] { return !list->isVisible(); }, 2000);
}

} // namespace user_input
