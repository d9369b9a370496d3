#pragma once
#include "screens/list_page.h"

#include <QString>
#include <QWidget>

class WatchListState;

// The watch list: the codes the user marked on a chart, each with the market dashboard's
// note. A swipe removes a code; a tap shows a code that no chart window shows yet.
class WatchList
{
public:
    [[nodiscard]] static WatchListState *createState(QWidget *parent = nullptr);
};

class WatchListState : public ListPage
{
    Q_OBJECT
public:
    explicit WatchListState(QWidget *parent = nullptr);

    // Lays the rows out again from AppData::mWatchList.
    void rebuild();
    // The row at index of the list: two hints, then one row per code.
    [[nodiscard]] QWidget *buildItem(int index);
    [[nodiscard]] static int rowCount();

private:
    [[nodiscard]] QWidget *hintRow(const QString &text);
    [[nodiscard]] QWidget *codeRow(const QString &code);
    void remove(const QString &code);
    void tap(const QString &code);

    QFont mHintStyle; // blue italic, for the two hint rows
};

// Opens the watch list as a full page; null when there is no navigator.
QWidget *openWatchList();
