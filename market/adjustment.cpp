/*
 * Keeps the price adjustments per code in the market state, backed by a text file that grows by
 * appending. updateAdjInfo drives it: it loads the stored lines, shortens an overgrown file, sends
 * the newest known date with its request, then applies and appends the reply lines that were not
 * among those just read. loadAdjInfo parses stored and fetched lines alike. The day marker in the
 * market state decides whether a request is sent.
 */
#include "market/adjustment.h"

#include "core/file_work.h"
#include "core/http_client.h"
#include "core/json_node.h"
#include "core/readers/number_text.h"
#include "core/wall_clock.h"
#include "market/download.h"
#include "market/feed_send.h"
#include "market/log.h"
#include "market/market_state.h"

#include <QFile>
#include <QTimeZone>

#include <exception>

namespace {

constexpr qsizetype kMaxLines = 500;
constexpr qsizetype kKeptLines = 250;
constexpr qsizetype kMinReplyLine = 9;

QString adjustmentPath() { return ensureDocDir() + "/adjustment"; }

// Two fields are a code and its price. With four, the price is the mean of the second and the
// fourth, so "X,10,a,12" gives 11, and the third is not read. One bad price rejects the whole
// entry, and code is written only on success.
std::optional<AdjInfo> parseEntry(const QString &entry, qint64 date, QString &code)
{
    const QStringList fields = entry.split(',');
    if (fields.size() != 2 && fields.size() != 4)
        return std::nullopt;
    // The price scales every stored bar before the date: it must be a positive price.
    const auto positive = [](const QString &text) {
        const auto value = readPrice(text);
        return value && *value > 0 ? value : std::optional<double>();
    };
    const auto first = positive(fields[1]);
    if (!first)
        return std::nullopt;
    double price = *first;
    if (fields.size() == 4) {
        const auto second = positive(fields[3]);
        if (!second)
            return std::nullopt;
        price = (price + *second) / 2;
    }
    // One leading 1 is cut off the code: "1AB" is filed under "AB".
    code = fields[0].startsWith('1') ? fields[0].mid(1) : fields[0];
    return AdjInfo{date, price};
}

// A file from the old format, whose lines carry a year after their seventh character.
bool isOldFormat(const QStringList &lines)
{
    for (const QString &line : lines)
        if (line.size() >= 6 && line.indexOf("2021", 6) >= 0)
            return true;
    return false;
}

QStringList readKnownLines()
{
    MarketState &app = marketState();
    QFile file(adjustmentPath());
    // mYmdAdj is nonzero once an entry has been taken, so the file is read only until then.
    if (app.mYmdAdj != 0 || !file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    file.close();
    if (isOldFormat(lines)) {
        file.remove();
        // With the marker at 0 the fetch is due at any hour, and mYmdAdj, still 0, is sent as the
        // start date.
        app.m_yyyymmddAdjInfoUpdate = 0;
        return {};
    }
    loadAdjInfo(lines);
    return lines;
}

// A file grown past its bound keeps its newest lines, written on the disk thread; the lines of
// this call are appended only once it is in place.
QCoro::Task<QStringList> shortened(QStringList lines)
{
    if (lines.size() <= kMaxLines)
        co_return lines;
    // 501 lines become the last 250. The entries of the dropped lines have already been loaded
    // into memory.
    lines = lines.mid(lines.size() - kKeptLines);
    if (!co_await replaceAside(adjustmentPath(), lines.join('\n').toUtf8()))
        qCWarning(lcMarket) << "cannot shorten the adjustment file";
    co_return lines;
}

// The lines of a reply that is one whole JSON string; nullopt for anything else (a body cut
// inside its string above all, whose last line would file a part of a price). A string that Qt's
// reader refuses is still taken between its quotes, split on the escaped line breaks.
std::optional<QStringList> replyLines(const HttpReply &reply)
{
    if (auto lines = reply.jsonLines())
        return lines;
    const QString text = QString::fromUtf8(reply.body).trimmed();
    // The size check keeps a lone quote from passing as both the opening and the closing one.
    if (text.size() < 2 || !text.startsWith('"') || !text.endsWith('"'))
        return std::nullopt;
    return text.mid(1, text.size() - 2).split("\\n");
}

bool appendLines(const QStringList &lines)
{
    QFile file(adjustmentPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // The line break goes first because the last line written before has none; in a new file this
    // leaves an empty line, which loadAdjInfo skips.
    const QByteArray bytes = ("\n" + lines.join('\n')).toUtf8();
    return file.write(bytes) == bytes.size();
}

} // namespace

void loadAdjInfo(const QStringList &lines)
{
    MarketState &app = marketState();
    for (const QString &line : lines) {
        const QStringList parts = line.split(';');
        const auto day = readDigits(parts.first(), 8);
        if (parts.size() < 2 || !day)
            continue;
        const qint64 date = *day;
        app.m_yyyymmddAdjInfoUpdate = std::max(app.m_yyyymmddAdjInfoUpdate, date);
        for (qsizetype k = 1; k < parts.size(); ++k) {
            QString code;
            const auto info = parseEntry(parts[k], date, code);
            if (!info)
                continue;
            const auto known = app.mSymAdjInfo.find(code);
            // On equal dates the entry loaded first stays.
            if (known != app.mSymAdjInfo.end() && known->second.mDate >= date)
                continue;
            app.mSymAdjInfo[code] = *info;
            app.mYmdAdj = std::max(app.mYmdAdj, date);
        }
    }
}

qint64 adjustmentDay(const QDate &localDate)
{
    QDate day = localDate;
    // The day is moved before its digits are built, so Sunday the 1st gives a Friday of the month
    // before.
    if (day.dayOfWeek() == Qt::Saturday)
        day = day.addDays(-1);
    else if (day.dayOfWeek() == Qt::Sunday)
        day = day.addDays(-2);
    return day.year() * 10000 + day.month() * 100 + day.day();
}

bool isAdjInfoDue(qint64 marker, qint64 day, int hhmm)
{
    // day - 1 is plain arithmetic and may be no calendar day, as on the 1st of a month;
    // updateAdjInfo stores the same value after a fetch before 9:00. A fetch at 8:30 thus holds
    // until 8:50, and then the day is due again until the marker equals it.
    return marker != day && !(hhmm < 850 && marker == day - 1);
}

QCoro::Task<bool> updateAdjInfo()
{
    try {
        const QStringList known = co_await shortened(readKnownLines());
        MarketState &app = marketState();
        // Checked after the file is loaded, so the stored adjustments apply without a token too.
        if (app.mToken.isEmpty())
            co_return false;
        const QDateTime clock = wallClockNow();
        const QTime market = clock.toTimeZone(QTimeZone(7 * 3600)).time();
        const int hhmm = market.hour() * 100 + market.minute();
        const qint64 day = adjustmentDay(clock.date());
        if (!isAdjInfoDue(app.m_yyyymmddAdjInfoUpdate, day, hhmm))
            co_return true;
        JsonNode body = JsonNode::object();
        body.insert("date_from", JsonNode::fromInt(app.mYmdAdj));
        const HttpReply reply = co_await postJson(app.mServerHost, "/getadj",
                                                  writeJson(body).toUtf8(), app.mToken,
                                                  feedTiming().adjustmentTimeout, {},
                                                  kAdjustmentReplyBytes);
        if (!reply.answered())
            co_return false;
        // The server answered, hence true, but the marker stays where it was and the day remains
        // due.
        if (reply.status != 200 || reply.body.isEmpty())
            co_return true;
        const auto lines = replyLines(reply);
        if (!lines) {
            // Read as a failed request: the day stays due.
            qCWarning(lcMarket) << "adjustment reply is no whole string";
            co_return false;
        }
        // Set before loadAdjInfo runs on the fresh lines, which can only raise it.
        marketState().m_yyyymmddAdjInfoUpdate = hhmm < 900 ? day - 1 : day;
        QStringList fresh;
        for (const QString &line : *lines)
            if (line.size() >= kMinReplyLine && !known.contains(line))
                fresh.append(line);
        if (!fresh.isEmpty()) {
            loadAdjInfo(fresh);
            if (!appendLines(fresh))
                qCWarning(lcMarket) << "cannot append to the adjustment file";
        }
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcMarket) << "adjustment update failed:" << e.what();
        co_return false;
    }
}
