#include "market/feed_message.h"

#include "core/readers/number_text.h"
#include "core/zlib_inflate.h"
#include "market/log.h"

#include <QStringTokenizer>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr qsizetype kKeptInflateRoom = qsizetype(8) * 1024 * 1024;

// Field 0: yymmdd and the time hhmmss as an integer (fewer digits early in the day). Anything
// longer is no date and time of a bar, and a time must be one of the day.
std::optional<qint64> lineDateTime(QStringView field)
{
    if (field.size() < 7 || field.size() > 12)
        return std::nullopt;
    const auto date = readDigits(field.left(6), 6);
    const auto time = readDigits(field.mid(6), 6);
    if (!date || !time)
        return std::nullopt;
    const qint64 month = *date / 100 % 100;
    const qint64 day = *date % 100;
    if (month < 1 || month > 12 || day < 1 || day > 31 || *time / 10000 > 23 ||
        *time / 100 % 100 > 59 || *time % 100 > 59)
        return std::nullopt;
    return (20000000 + *date) * 1000000 + *time;
}

// Live bars are stored without the validity test, as records of single-precision prices and an
// unsigned 32-bit volume: every price must be one that a bar may hold, whatever its field, and
// the volume a count that the record holds as it is.
constexpr qint64 kLargestStoredVolume = std::numeric_limits<quint32>::max();

std::optional<Bar> lineBar(const std::array<QStringView, 7> &f)
{
    const auto dateTime = lineDateTime(f[0]);
    if (!dateTime)
        return std::nullopt;
    std::array<double, 4> prices{};
    for (int i = 0; i < 4; ++i) {
        const auto price = readPrice(f[2 + i]);
        if (!price)
            return std::nullopt;
        prices[i] = *price;
    }
    const auto volume = readDigits(f[6], 10);
    if (!volume || *volume <= 0 || *volume > kLargestStoredVolume)
        return std::nullopt;
    Bar bar;
    bar.mDateTime = *dateTime;
    bar.mOpen = prices[0];
    bar.mHigh = prices[1];
    bar.mLow = prices[2];
    bar.mClose = prices[3];
    bar.mVolume = *volume;
    return bar;
}

// Exactly seven ";"-separated fields, or none.
std::optional<std::array<QStringView, 7>> lineFields(QStringView line)
{
    std::array<QStringView, 7> fields;
    qsizetype count = 0;
    for (QStringView field : QStringTokenizer(line, u';')) {
        if (count == 7)
            return std::nullopt;
        fields[count++] = field;
    }
    if (count != 7)
        return std::nullopt;
    return fields;
}

constexpr qsizetype kLongestCode = 32;

bool isCodeChar(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'_' || c == u'-';
}

// The depth form: a code, the sign, then fields on the same line. A bracket anywhere else (a
// note in a dashboard, one stray line among bar lines) does not make a text depth.
bool hasDepthForm(const QString &text)
{
    const QChar sign = text.contains(QLatin1Char('[')) ? QLatin1Char('[') : QLatin1Char('{');
    const qsizetype first = text.indexOf(sign);
    if (first <= 0 || first > kLongestCode) // also no sign at all
        return false;
    for (qsizetype i = 0; i < first; ++i)
        if (!isCodeChar(text[i]))
            return false;
    return !QStringView(text).sliced(text.lastIndexOf(sign) + 1).contains(u'\n');
}

} // namespace

FeedTextKind feedTextKind(const QString &text)
{
    if (text.startsWith(QLatin1String("error ")))
        return FeedTextKind::ErrorReply;
    if (text.startsWith(QLatin1String("ana")) && text.size() > 8)
        return FeedTextKind::Analytics;
    if (text.startsWith(QLatin1String("siggen")))
        return text.size() > 6 ? FeedTextKind::Signals : FeedTextKind::Ignored;
    if (text.startsWith(QLatin1String("logout")))
        return FeedTextKind::SignOut;
    if (hasDepthForm(text))
        return FeedTextKind::Depth;
    if (text.startsWith(QLatin1String("dashboard")))
        return FeedTextKind::Dashboard;
    return FeedTextKind::BarLines;
}

std::optional<BarFrame> readBarFrame(const QByteArray &frame)
{
    // Frames arrive one after the other on one thread: the inflated bytes of the last frame
    // lend their room to the next.
    thread_local QByteArray inflated;
    if (inflated.capacity() > kKeptInflateRoom) // a rare huge frame does not keep its room
        inflated = QByteArray();
    QByteArrayView bytes = frame;
    if (isZlibFrame(frame)) {
        if (!inflateInto(frame, ZlibFormat::Zlib, inflated, kFeedFrameCap))
            return std::nullopt;
        bytes = inflated;
    } else if (frame.size() > kFeedFrameCap) {
        // A frame sent as it is holds no more than one that had to be inflated.
        qCWarning(lcMarket) << "bar frame of" << frame.size() << "bytes refused";
        return std::nullopt;
    }
    const qsizetype newline = bytes.indexOf('\n');
    if (newline < 0)
        return std::nullopt;
    BarFrame result;
    result.code = QString::fromLatin1(bytes.data(), newline);
    if (result.code.startsWith(QLatin1Char('1')))
        result.code.remove(0, 1);
    try {
        result.bars = byteToBars(bytes.sliced(newline + 1));
    } catch (const std::out_of_range &) {
        qCWarning(lcMarket) << "bar frame of" << result.code << "holds a partial record";
        return std::nullopt;
    }
    return result;
}

std::optional<QString> errorReplyCode(const QString &text)
{
    if (text.endsWith(QLatin1String(" 03")))
        return std::nullopt;
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 3)
        return std::nullopt;
    // A world code comes back as it was asked for, with its leading "1", as in a bar frame.
    const QString &code = parts[1];
    return code.startsWith(QLatin1Char('1')) ? code.mid(1) : code;
}

DepthMessage readDepthMessage(const QString &text)
{
    const QChar sign = text.contains(QLatin1Char('[')) ? QLatin1Char('[') : QLatin1Char('{');
    DepthMessage depth;
    depth.withTotals = sign == QLatin1Char('{');
    depth.code = text.left(text.indexOf(sign));
    depth.fields = text.mid(text.lastIndexOf(sign) + 1).split(QLatin1Char('|'));
    return depth;
}

BarLineBatch readBarLines(const QString &text)
{
    BarLineBatch batch;
    QHash<QStringView, qsizetype> index;
    for (QStringView line : QStringTokenizer(text, u'\n')) {
        const auto fields = lineFields(line);
        if (!fields)
            continue;
        const auto bar = lineBar(*fields);
        if (!bar)
            continue;
        const QStringView key = (*fields)[1];
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            it = index.insert(key, batch.keys.size());
            batch.keys.append(key.toString());
            batch.bars.emplace_back();
        }
        batch.bars[*it].push_back(*bar);
    }
    return batch;
}

QStringList messageLines(const QString &text, qsizetype prefix)
{
    return text.mid(prefix).split(QLatin1Char('\n'));
}
