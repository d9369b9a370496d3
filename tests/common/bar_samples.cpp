#include "common/bar_samples.h"

#include <QStringList>

Bar sampleBar(qint64 dateTime, qint64 volume, double price)
{
    Bar bar(dateTime / 1000000, dateTime % 1000000, price, price * 1.5, price * 0.5, price, volume);
    return bar;
}

std::vector<Bar> sampleMinutes(int date, int from, int to, qint64 volume)
{
    std::vector<Bar> bars;
    for (int hhmm = from; hhmm <= to; ++hhmm) {
        if (hhmm % 100 == 60)
            hhmm += 40;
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
