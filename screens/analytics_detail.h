#pragma once
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QChartView;
class QLabel;
class PageTitleBar;
class QVBoxLayout;

// The detail page of one analytics day: the sentiment of up to 500 days ending at it, the
// meaning of its warning flags, and its buy and sell lists with the codes' full names. A tap on
// a code shows it in daily bars on the front chart window.
class AnalyticsDetail
{
public:
    AnalyticsDetail(int index, bool fromFeed) : index(index), fromFeed(fromFeed) {}

    int index = 0;         // counted from the newest line
    bool fromFeed = false; // opened after the feed's alert: only this page closes on a pick
};

class AnalyticsDetailState : public QWidget
{
    Q_OBJECT
public:
    explicit AnalyticsDetailState(AnalyticsDetail page, QWidget *parent = nullptr);

    // Reads the day and the chart once; the names follow from the names file.
    void initState();
    void getFullName();
    void build();
    // The front chart window shows the code in daily bars; the page closes.
    void pick(const QString &code);

    [[nodiscard]] const AnalyticsDetail &page() const { return mPage; }
    [[nodiscard]] QChartView *chartView() const { return mChartView; }

    QString dateText;
    QStringList sellList;
    QStringList buyList;
    bool hasDs = false;
    bool hasMk = false;
    bool hasMw = false;
    QList<QPointF> points;
    QMap<double, QString> tooltipLabels;
    QMap<double, QString> axisLabels;
    QMap<QString, QString> fullNames;

Q_SIGNALS:
    void closeRequested();
    // A pick on a page opened from the analytics list: the list closes too.
    void pickedFromList();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void readNames(const QString &path);
    void addExplanation(QVBoxLayout *column);
    void addChart(QVBoxLayout *column);
    void addCodes(QVBoxLayout *column, bool buy);
    void showTooltip(const QPointF &value, bool entered);
    void fitChart();

    AnalyticsDetail mPage;
    PageTitleBar *mTitle = nullptr;
    QWidget *mBody = nullptr;
    QChartView *mChartView = nullptr;
    QLabel *mTooltip = nullptr;
};
