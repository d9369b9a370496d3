#pragma once
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// The market analytics list: one row per trading day, newest first, with the sentiment, the
// warning flags, the buy and sell lists and the market stage; a tap opens the day's detail.
class AnalyticsList
{
};

class AnalyticsListState : public QWidget
{
    Q_OBJECT
public:
    explicit AnalyticsListState(QWidget *parent = nullptr);

    // Works out the stage labels of the last 500 days.
    void initState();
    void build();
    // After a scroll that reached the end: twenty more rows, up to the lines there were at
    // opening.
    void loadMore();
    // Loads more rows until they fill the page or the lines run out: a page taller than its
    // rows has nothing to scroll, so only this brings the later rows in reach.
    void fillPage();
    // Pull to refresh: nothing to fetch; the rows stay.
    void handleRefresh() {}
    // The detail page of the day shown in row r (0 = newest), wherever its line stands now.
    void openRow(int r);

    [[nodiscard]] int shownCount() const { return mShownCount; }
    [[nodiscard]] qsizetype lastIndex() const { return mLastIndex; }
    [[nodiscard]] QScrollArea *scroll() const { return mScroll; }

Q_SIGNALS:
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleScrollNotification();
    void addRow(int r, QVBoxLayout *rows);

    QScrollArea *mScroll = nullptr;
    int mShownCount = 0;
    qsizetype mLastIndex = -1;
    int mBuiltRows = 0;
    // The date field of the line each built row shows ("" for a row whose line was gone): new
    // days and trimming move the lines under the rows.
    QStringList mRowDates;
};
