/*
 * Turns raw analytics lines, fields separated by "|" with the date first, into day records, list
 * rows, chart points and stage labels. parseAnalyticsDay and the sentiment readers do the
 * splitting, and the other functions build on them. The stage map belongs to the caller:
 * computeAnaStages fills it, and analyticsRow reads it and may remove an entry. The stages must
 * therefore be computed before the rows that are to show them.
 */
#include "screens/analytics_rows.h"

#include "core/all_translations.h"
#include "core/readers/app_conf_text.h"
#include "market/timeframe.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr qsizetype kStageWindow = 500;
constexpr qsizetype kStageMinValues = 40;
// With 30 steps back from index 31, the oldest value lookBack reads is index 31 - 29 - 1 = 1.
constexpr qsizetype kFirstStaged = 31;
constexpr int kLookBack = 30;

// A decimal number as the server writes it: digits with an optional sign and fraction.
std::optional<double> readDecimal(QStringView text)
{
    qsizetype i = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    const auto digits = [&text, &i] {
        const qsizetype from = i;
        while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
            ++i;
        return i > from;
    };
    if (!digits())
        return std::nullopt;
    if (i < text.size() && text[i] == QLatin1Char('.')) {
        ++i;
        if (!digits())
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    bool ok = false;
    const double value = text.toString().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The first "ts;" field decides: "ts;650" gives 0.65, and if its number is malformed the result is
// none, even when a later "ts;" field would be readable.
std::optional<double> firstSentiment(const QStringList &fields)
{
    for (qsizetype i = 1; i < fields.size(); ++i) {
        if (fields[i].startsWith(QLatin1String("ts;"))) {
            const auto value = readDecimal(QStringView(fields[i]).mid(3));
            if (!value)
                return std::nullopt;
            return *value / 1000.0;
        }
    }
    return std::nullopt;
}

// Drops the two-character prefix and empty parts: "b;CCC;;AAA" gives AAA, CCC.
QStringList codes(const QString &field)
{
    QStringList list = field.mid(2).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    std::sort(list.begin(), list.end());
    return list;
}

struct LookBack
{
    int trend = 0;
    double high = 0.0;
    double low = 1.0;
    int lowAt = 0;
};

LookBack lookBack(const std::vector<double> &s, qsizetype i)
{
    LookBack r;
    for (int j = 0; j < kLookBack && i - j > 1; ++j) {
        const double e = s[size_t(i - j)];
        const double f = s[size_t(i - j - 1)];
        // A fall from the day before adds 1, a rise or no change subtracts 1. A positive trend
        // therefore means mostly falling values.
        r.trend += e < f ? 1 : -1;
        if (e > r.high) {
            r.high = e;
            if (e > 0.8)
                break;
        }
        if (e < r.low) {
            r.low = e;
            r.lowAt = j;
            if (e < 0.2)
                break;
        }
    }
    return r;
}

// The stage of one value, or none when no rule applies.
std::optional<QString> stageOf(const std::vector<double> &s, qsizetype i)
{
    const double v = s[size_t(i)];
    if (std::isnan(v))
        return std::nullopt;
    if (v > 0.79)
        return msgText("sell_stage");
    if (v < 0.21)
        return msgText("bottoming_stage");
    // From 0.65 up to 0.79 no stage applies, so the look back is needed only for values from 0.21
    // to below 0.65.
    if (v >= 0.65)
        return std::nullopt;
    const LookBack b = lookBack(s, i);
    // A middling value after a fall from above 0.8 that has not touched 0.4: the run 0.85, 0.7,
    // 0.5 meets this.
    if (v > 0.4) {
        if (b.trend > 0 && b.high > 0.8 && b.low > 0.4)
            return msgText("bulltrap_stage");
        return std::nullopt;
    }
    // A rise out of a low: either the walk met a value under 0.2, or its lowest value is under 0.3
    // and one to four steps old. A low at step 0 is the value itself, which has not risen yet. The
    // run 0.15, 0.28, 0.35 qualifies by the first test.
    if (b.trend < 0 && (b.low < 0.2 || (b.lowAt >= 1 && b.lowAt <= 4 && b.low < 0.3)))
        return msgText("buy_stage");
    return std::nullopt;
}

} // namespace

AnalyticsDay parseAnalyticsDay(const QString &line)
{
    const QStringList fields = line.split(QLatin1Char('|'));
    // split returns at least one field even for an empty line, so first() has something to refer
    // to.
    const QString &first = fields.first();
    AnalyticsDay day;
    day.dateText =
        first.left(4) + QLatin1Char('/') + first.mid(4, 2) + QLatin1Char('/') + first.mid(6);
    day.date = parseDecimal(first);
    // Flags must match a whole field. If a buy or sell field is repeated, the last one replaces
    // the earlier, unlike the sentiment, where the first counts.
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QString &field = fields[i];
        if (field.startsWith(QLatin1String("s;")))
            day.sellList = codes(field);
        else if (field.startsWith(QLatin1String("b;")))
            day.buyList = codes(field);
        day.hasDs = day.hasDs || field == QLatin1String("ds");
        day.hasMk = day.hasMk || field == QLatin1String("mk");
        day.hasMw = day.hasMw || field == QLatin1String("mw");
    }
    day.sentiment = firstSentiment(fields);
    return day;
}

std::optional<double> lineSentiment(const QStringList &fields)
{
    if (fields.isEmpty() || !parseDecimal(fields.first()))
        return std::nullopt;
    return firstSentiment(fields);
}

QString shortestDecimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Whole numbers gain ".0", so 1 becomes "1.0". Text with an exponent, infinity and NaN are
    // left as they are.
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) &&
        !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

void computeAnaStages(const QStringList &analytics, QMap<qint64, QString> &stages)
{
    std::vector<double> sentiment;
    std::vector<qint64> dates;
    for (qsizetype c = std::max<qsizetype>(0, analytics.size() - kStageWindow);
         c < analytics.size(); ++c) {
        const QStringList fields = analytics[c].split(QLatin1Char('|'));
        const auto date = parseDecimal(fields.first());
        const auto value = firstSentiment(fields);
        // Unusable lines are left out of both vectors together, which keeps their indexes paired.
        // The look back thus counts usable values, not lines or calendar days.
        if (!date || !value)
            continue;
        sentiment.push_back(*value);
        dates.push_back(*date);
    }
    const qsizetype m = qsizetype(sentiment.size());
    // Needs at least 41 usable values; with fewer the map is left unchanged.
    if (m <= kStageMinValues)
        return;
    // Runs from newest to oldest, so if two lines carry the same date, the older line that meets a
    // rule sets the label.
    for (qsizetype i = m - 1; i >= kFirstStaged; --i) {
        if (const auto stage = stageOf(sentiment, i))
            stages[dates[size_t(i)]] = *stage;
    }
}

AnalyticsRow analyticsRow(const QString &line, QMap<qint64, QString> &stages)
{
    const AnalyticsDay day = parseAnalyticsDay(line);
    AnalyticsRow row;
    const qsizetype buys = day.buyList.size();
    const qsizetype sells = day.sellList.size();
    // Colour needs both a minimum count and a majority: 6 sells against 2 buys is red, 4 buys
    // against 3 sells is blue, 6 against 6 is grey.
    if (sells > 5 && sells > buys) {
        row.colour = QColor(0xff, 0x52, 0x52); // red accent
        // Must come before the title is put together, which would otherwise still show the removed
        // stage. Labels are compared as text, so the stored one has to equal what msgText returns
        // now.
        if (day.date && stages.value(*day.date) == msgText("buy_stage"))
            stages.remove(*day.date);
    } else if (buys > 3 && buys > sells) {
        row.colour = QColor(0x21, 0x96, 0xf3);
    } else {
        row.colour = QColor(0x9e, 0x9e, 0x9e);
    }
    row.icon = day.hasDs ? AnalyticsRow::Icon::Warning : AnalyticsRow::Icon::Info;
    row.title = day.dateText;
    if (day.sentiment)
        row.title += QStringLiteral(" SI ") + shortestDecimal(*day.sentiment);
    // One suffix at most: ds, then mk, then mw, and a stage only on a day without flags.
    if (day.hasDs)
        row.title += msgText("ds");
    else if (day.hasMk)
        row.title += msgText("mk");
    else if (day.hasMw)
        row.title += msgText("mw");
    else if (day.date && stages.contains(*day.date))
        row.title += QStringLiteral(" | ") + stages.value(*day.date);
    row.alarm = day.hasDs;
    row.buyLine = day.buyList.join(QStringLiteral(", "));
    row.sellLine = day.sellList.join(QStringLiteral(", "));
    return row;
}

SentimentSeries sentimentSeries(const QStringList &analytics, qsizetype end)
{
    SentimentSeries series;
    end = std::min(end, analytics.size());
    const qsizetype start = std::max<qsizetype>(0, end - kStageWindow);
    // For end 1000 the range is 500 to 999 with its middle at 750; for end 3 the labelled lines
    // are 0, 1 and 2.
    const qsizetype middle = start + (end - start) / 2;
    for (qsizetype c = start; c < end; ++c) {
        const QStringList fields = analytics[c].split(QLatin1Char('|'));
        const auto value = lineSentiment(fields);
        if (!value)
            continue;
        // The line index serves as x, so a skipped line leaves a gap in the spacing, and if it is
        // the first, middle or last line, its axis label is missing too.
        const double x = double(c);
        series.points.append(QPointF(x, *value));
        // lineSentiment has already required a numeric date, so this value is present when it is
        // dereferenced.
        const auto date = parseDecimal(fields.first());
        const QString label = dateToString(double(*date));
        series.tooltipLabels.insert(x, label);
        if (c == start || c == end - 1 || c == middle)
            series.axisLabels.insert(x, label);
    }
    return series;
}
