#pragma once
#include "core/readers/trade.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;
class QTabWidget;
class QVBoxLayout;
struct TradeRow;

// The signal trades screen: the server's signal series of the world markets and of the local
// market, each with its trades, and the trades of the last eight days above them. A tap on a
// trade shows it on the front chart window.
class TradesList
{
};

class TradesListState : public QWidget
{
    Q_OBJECT
public:
    explicit TradesListState(QWidget *parent = nullptr);

    // Re-reads the signal store into both tabs; the expanded series and the scroll positions
    // stay.
    void build();
    void toggleKey(bool isWorld, const QString &key);
    // Shows the trade on the front chart window, waits for the older history around it and
    // closes the page. A second tap while one waits is ignored.
    QCoro::Task<> showTrade(QString symbol, QString tf, QString side, Trade trade);
    void launchFAQ(bool isWorld);

    [[nodiscard]] QScrollArea *scroll(bool isWorld) const;
    [[nodiscard]] QTabWidget *tabs() const { return mTabs; }

    std::optional<QString> openKeyWorld;
    std::optional<QString> openKeyLocal;

Q_SIGNALS:
    void closeRequested();

protected:
    // A sideways swipe over a list switches to the other tab.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTradesListWidgets2(bool isWorld, QVBoxLayout *rows);
    void addRecentSection(bool isWorld, QVBoxLayout *rows);
    void addSeriesRows(bool isWorld, QVBoxLayout *rows);
    void buildTradeWidgetsForKey(const QString &key, QVBoxLayout *rows);
    QWidget *tradeRow(const TradeRow &row);
    void closeOnce();

    QTabWidget *mTabs = nullptr;
    QScrollArea *mWorldScroll = nullptr;
    QScrollArea *mLocalScroll = nullptr;
    QPoint mSwipeFrom;
    bool mJumping = false;
    bool mClosed = false;
};
