/*
 * Turns the lines of a configuration text into an AppConfText. parse takes the date from the first
 * line, then passes every line to readLine, which tries the relay, version, trade-key and group
 * forms in that order and gives what is left to the group opened last. Relay and version lines
 * become steps in file order. Version texts are stored unchecked; isNewerVersion refuses malformed
 * ones when it compares them.
 */
#include "core/readers/app_conf_text.h"

#include "core/log.h"
#include "core/readers/number_text.h"

#include <array>

namespace {

// The ":" belongs to the key, so "min_version:" cannot match a line that starts with
// "min_version_ios:".
QString versionKey(const char *kind, ConfPlatform platform)
{
    switch (platform) {
    case ConfPlatform::Android:
        return QStringLiteral("%1_version_android:").arg(QLatin1String(kind));
    case ConfPlatform::Ios:
        return QStringLiteral("%1_version_ios:").arg(QLatin1String(kind));
    case ConfPlatform::Desktop:
        break;
    }
    return QStringLiteral("%1_version_desktop:").arg(QLatin1String(kind));
}

// split keeps empty parts, so "1..3" also has three, but readDigits refuses the empty one.
std::optional<std::array<qint64, 3>> versionNumbers(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    std::array<qint64, 3> numbers{};
    for (int i = 0; i < 3; ++i) {
        const auto n = readDigits(parts[i]);
        if (!n)
            return std::nullopt;
        numbers[i] = *n;
    }
    return numbers;
}

} // namespace

bool isRelayId(QStringView id)
{
    if (id.isEmpty())
        return false;
    // Compares ASCII ranges because QChar's own letter test would also accept letters such as "é".
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                             (u >= u'0' && u <= u'9') || u == u'-';
        if (!allowed)
            return false;
    }
    return true;
}

// Keeps readDigits' limit of 18 digits, so a longer run gives nullopt instead of overflowing.
std::optional<qint64> parseDecimal(QStringView text)
{
    return readDigits(text);
}

// For "1.10.0" against "1.9.3" the second numbers decide, 10 > 9, so the result is true; equal
// versions give false.
std::optional<bool> isNewerVersion(const QString &configured, const QString &running)
{
    const auto conf = versionNumbers(configured);
    const auto run = versionNumbers(running);
    if (!conf || !run)
        return std::nullopt;
    return *conf > *run; // lexicographic: major, then minor, then patch
}

std::optional<AppConfText> AppConfText::parse(const QStringList &lines, ConfPlatform platform)
{
    if (lines.isEmpty())
        return std::nullopt;
    const auto date = parseDecimal(lines.first().trimmed());
    if (!date)
        return std::nullopt;
    AppConfText conf;
    conf.date = *date;
    // The date line goes through as well: being all digits it matches no keyword, and with no
    // group open yet it is ignored.
    for (const QString &raw : lines)
        conf.readLine(raw.trimmed(), platform);
    return conf;
}

void AppConfText::readLine(const QString &line, ConfPlatform platform)
{
    if (line.startsWith(QLatin1Char('#')) || line.size() < 2)
        return;
    // Keywords are tested before group membership, so a line that starts with "relay" is never
    // added to the open group.
    if (line.startsWith(QLatin1String("relay"))) {
        readRelay(line);
        return;
    }
    if (readVersionLine(line, platform))
        return;
    if (line.startsWith(QLatin1String("trade_key"))) {
        readTradeKey(line);
        return;
    }
    if (line.startsWith(QLatin1String("Topic:")) && line.size() > 8) {
        rules.append({line.mid(6), {}});
        mCurrentGroup = int(rules.size()) - 1;
        return;
    }
    if (mCurrentGroup >= 0)
        rules[mCurrentGroup].second.append(line);
}

bool AppConfText::readVersionLine(const QString &line, ConfPlatform platform)
{
    const struct
    {
        const char *kind;
        Step::Kind step;
    } keys[] = {{"min", Step::Kind::MinVersion}, {"cur", Step::Kind::CurVersion}};
    for (const auto &key : keys) {
        for (const QString &prefix :
             {versionKey(key.kind, platform), QStringLiteral("%1_version:").arg(key.kind)}) {
            if (line.startsWith(prefix)) {
                steps.push_back({key.step, line.mid(prefix.size()), {}});
                return true;
            }
        }
    }
    return false;
}

void AppConfText::readTradeKey(const QString &line)
{
    // Skips the nine characters of "trade_key" and one separator: "trade_key:12-ab" gives the pair
    // "12" and "ab". A line with a second "-" or an empty half adds nothing.
    const QStringList parts = line.mid(10).split(QLatin1Char('-'));
    if (parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty())
        tradeKeys.append({parts[0], parts[1]});
}

void AppConfText::readRelay(const QString &line)
{
    const QStringList parts = line.split(QLatin1Char(':'));
    if (parts.size() != 2) {
        qCWarning(lcCore) << "relay line without exactly one ':' ignored:" << line;
        ++malformedRelayLines;
        return;
    }
    QStringList ids;
    for (const QString &part : parts[1].split(QLatin1Char(','))) {
        const QString id = part.trimmed();
        if (id.isEmpty())
            continue;
        // The id is joined into the host every request and the feed go to, with the token.
        if (!isRelayId(id)) {
            qCWarning(lcCore) << "relay id that is no host label dropped:" << id;
            ++droppedRelayIds;
            continue;
        }
        ids.append(id);
    }
    // Added even when no id is left, so whoever applies the steps must expect an empty relay list.
    steps.push_back({Step::Kind::Relay, {}, ids});
}
