#pragma once
#include <QList>
#include <QWidget>

class PageTitleBar;
class QVBoxLayout;

// A full page of one scrolling column of rows under a title bar; the back button asks to close
// it.
class ListPage : public QWidget
{
    Q_OBJECT
public:
    explicit ListPage(const QString &title, QWidget *parent = nullptr);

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
