/*
 * Builds predictable bars for tests and turns them into text for comparison. Dates and times
 * travel as decimal numbers, so they are split and joined by division and multiplication. Calls
 * share no state: the walk seeds its own engine each time, so equal arguments give equal bars.
 */
#include "common/bar_samples.h"

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <random>

Bar sampleBar(qint64 dateTime, qint64 volume, double price)
{
    Bar bar(dateTime / 1000000, dateTime % 1000000, price, price * 1.5, price * 0.5, price, volume);
    return bar;
}

std::vector<Bar> sampleMinutes(int date, int from, int to, qint64 volume)
{
    std::vector<Bar> bars;
    for (int hhmm = from; hhmm <= to; ++hhmm) {
        // Minute 60 rolls into the next hour: 959 steps to 960, which becomes 1000.
        if (hhmm % 100 == 60)
            hhmm += 40;
        // The jump can pass an end that is no clock minute: with to = 970, 960 becomes 1000 and
        // must not be added.
        if (hhmm > to)
            break;
        bars.push_back(sampleBar(qint64(date) * 1000000 + hhmm * 100, volume));
    }
    return bars;
}

QString describeBars(const std::vector<Bar> &bars)
{
    QStringList parts;
    for (const Bar &bar : bars)
        parts << QString::number(bar.mDateTime / 100) + u':' + QString::number(bar.mVolume);
    return parts.join(u' ');
}

std::vector<Bar> weeklyIndexBars(int n, quint32 seed)
{
    std::mt19937 random(seed);
    // Uniform draws mapped by hand: the distributions of the standard library differ between
    // its implementations, the engine's numbers do not.
    const auto uniform = [&random] { return double(random()) / double(std::mt19937::max()); };
    std::vector<Bar> bars;
    QDate week(2023, 1, 2);
    double close = 16000;
    for (int i = 0; i < n; ++i, week = week.addDays(7)) {
        const double open = close + (uniform() - 0.5) * 60;
        // The factor runs from 0.976 to 1.026, so the walk drifts slightly upwards.
        close = open * (1 + (uniform() - 0.48) * 0.05);
        const double high = std::max(open, close) + uniform() * 150;
        const double low = std::min(open, close) - uniform() * 150;
        bars.emplace_back(week.year() * 10000 + week.month() * 100 + week.day(), 0, open, high,
                          low, close, qint64(100000 + uniform() * 50000));
    }
    return bars;
}

Bar minuteBar(const QDateTime &t, double open, double close, qint64 volume)
{
    const qint64 date = t.date().year() * 10000 + t.date().month() * 100 + t.date().day();
    // Seconds are dropped: 09:30:45 gives 93000.
    const qint64 time = t.time().hour() * 10000 + t.time().minute() * 100;
    return Bar(date, time, open, std::max(open, close) + 0.05, std::min(open, close) - 0.05,
               close, volume);
}
