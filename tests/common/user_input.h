#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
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
    // What the user sees is laid out: the layouts the last change asked for have run, and
    // the ones those asked for in turn, until the widget stands still.
    QWidget *top = widget->window();
    for (int turn = 0; turn < 20; ++turn) {
        const QRect before(widget->mapTo(top, QPoint()), widget->size());
        const QSize window = top->size();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        if (before == QRect(widget->mapTo(top, QPoint()), widget->size()) && window == top->size())
            break;
    }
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

// Where a finger lands on the widget by default: its centre, or for a check box or a radio
// button the middle of its mark and label, which alone take a tap.
[[nodiscard]] inline QPoint defaultSpot(QWidget *widget)
{
    const bool check = qobject_cast<QCheckBox *>(widget) != nullptr;
    if (!check && !qobject_cast<QRadioButton *>(widget))
        return widget->rect().center();
    auto *button = static_cast<QAbstractButton *>(widget);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    const QRect clickable = button->style()->subElementRect(
        check ? QStyle::SE_CheckBoxClickRect : QStyle::SE_RadioButtonClickRect, &option, button);
    return clickable.isValid() ? clickable.center() : widget->rect().center();
}

// The point `at` is in the widget's own coordinates; by default see defaultSpot.
inline void press(QWidget *widget, QPoint at = QPoint(-1, -1),
                  Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint local = at == QPoint(-1, -1) ? defaultSpot(widget) : at;
    QWindow *window = windowOf(widget);
    bringIntoView(widget);
    const QPoint inWindow = widget->mapTo(widget->window(), local);
    pointAt(window, inWindow);
    QTest::mousePress(window, button, {}, inWindow);
}

inline void release(QWidget *widget, QPoint at = QPoint(-1, -1),
                    Qt::MouseButton button = Qt::LeftButton)
{
    const QPoint local = at == QPoint(-1, -1) ? defaultSpot(widget) : at;
    QWindow *window = windowOf(widget);
    const QPoint inWindow = widget->mapTo(widget->window(), local);
    pointAt(window, inWindow);
    QTest::mouseRelease(window, button, {}, inWindow);
}

// Press, let the events the press posted run (a focus-out's rebuild), then release at the same
// place of the window: what is under the pointer then receives the release.
inline void tap(QWidget *widget, QPoint at = QPoint(-1, -1))
{
    const QPoint local = at == QPoint(-1, -1) ? defaultSpot(widget) : at;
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
    tap(list->viewport(), list->visualRect(entry).center());
    return QTest::qWaitFor([list] { return !list->isVisible(); }, 2000);
}

// Moves the pointer over a label until it stands on a link, as the eye finds one, and taps
// there. False when no spot of the label is a link.
[[nodiscard]] inline bool tapLink(QLabel *label)
{
    QWindow *window = windowOf(label);
    bringIntoView(label);
    QWidget *top = label->window();
    const QRect area = label->contentsRect();
    for (int y = area.top() + area.height() / 2, row = 0; row < 2; y = area.top() + 2, ++row) {
        for (int x = area.left() + 1; x < area.right(); x += 3) {
            const QPoint inWindow = label->mapTo(top, QPoint(x, y));
            pointAt(window, inWindow);
            QTest::mouseMove(window, inWindow);
            if (label->cursor().shape() == Qt::PointingHandCursor) {
                tap(label, QPoint(x, y));
                return true;
            }
        }
    }
    return false;
}

// Taps an entry of a menu that is open on the screen.
[[nodiscard]] inline bool tapMenuEntry(QMenu *menu, QAction *entry)
{
    if (!menu->isVisible() || !menu->actions().contains(entry))
        return false;
    const QRect place = menu->actionGeometry(entry);
    if (!place.isValid())
        return false;
    tap(menu, place.center());
    return true;
}

// Taps the tab at `index` of a tab page.
inline void tapTab(QTabWidget *tabs, int index)
{
    tap(tabs->tabBar(), tabs->tabBar()->tabRect(index).center());
}

} // namespace user_input
