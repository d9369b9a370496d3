#pragma once
#include <QList>
#include <QWidget>

#include <functional>

class PageTitleBar;
class QVBoxLayout;

// A full page of one scrolling column of rows under a title bar; the back button asks to close
// it.
class ListPage : public QWidget
{
    Q_OBJECT
public:
    explicit ListPage(const QString &title, QWidget *parent = nullptr);

    // Pushes the page that build makes over the home page; its closeRequested() pops it again.
    // The page is deleted when it closes. Null when there is no navigator.
    static QWidget *push(const std::function<ListPage *()> &build);

    [[nodiscard]] PageTitleBar *titleBar() const { return mTitleBar; }
    // The rows shown, top to bottom.
    [[nodiscard]] QList<QWidget *> rows() const;

Q_SIGNALS:
    void closeRequested();

protected:
    // Replaces the rows. A row may be replaced from inside its own tap or swipe, so the old
    // ones go once the current event is over.
    void setRows(const QList<QWidget *> &rows);

private:
    PageTitleBar *mTitleBar = nullptr;
    QVBoxLayout *mRows = nullptr;
};
