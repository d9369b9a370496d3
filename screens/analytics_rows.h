#pragma once
#include <QColor>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

// The parts of one analytics day that the analytics screens read, and the list's rows and
// market stages worked out from them without any widget.

// One analytics line taken apart.
struct AnalyticsDay
{
    QString dateText;                // yyyy/mm/dd from the characters of the date field
    std::optional<qint64> date;      // the date field as a whole number
    QStringList buyList;             // sorted
    QStringList sellList;            // sorted
    std::optional<double> sentiment; // the first "ts;" value / 1000
    bool hasDs = false;
    bool hasMk = false;
    bool hasMw = false;
};
[[nodiscard]] AnalyticsDay parseAnalyticsDay(const QString &line);

// The sentiment of a line (its first "ts;" value / 1000) when its date is a number.
[[nodiscard]] std::optional<double> lineSentiment(const QStringList &fields);
// The shortest decimal text that reads back as the same number, ".0" after a whole one.
[[nodiscard]] QString shortestDecimal(double value);

// Sets the stage label of the dates of the last 500 lines whose sentiment meets a stage rule;
// labels of other dates stay.
void computeAnaStages(const QStringList &analytics, QMap<qint64, QString> &stages);

// What one row of the analytics list shows.
struct AnalyticsRow
{
    enum class Icon { Warning, Info };
    Icon icon = Icon::Info;
    QColor colour; // of the information icon
    QString title;
    bool alarm = false; // the "ds" day: a red bold title
    QString buyLine;    // "" when the day has no buy codes
    QString sellLine;   // "" when the day has no sell codes
};
// The row of one line; a stored buy stage that a selling day contradicts is dropped on the way.
[[nodiscard]] AnalyticsRow analyticsRow(const QString &line, QMap<qint64, QString> &stages);

// The sentiment chart of a day: one point per line of the (up to) 500 lines that end before
// end, x the line's index; dates for the tooltips and, at the first, middle and last line of the
// range, under the axis.
struct SentimentSeries
{
    QList<QPointF> points;
    QMap<double, QString> tooltipLabels;
    QMap<double, QString> axisLabels;
};
[[nodiscard]] SentimentSeries sentimentSeries(const QStringList &analytics, qsizetype end);
