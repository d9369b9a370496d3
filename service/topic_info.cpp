/*
 * Takes a topic name apart into editable fields and builds a checked name from them again. The
 * constructor splits the name, then updateIndicator() derives the setting name, the kinds and the
 * subject suggestions from the alert rules in appData(). The edit methods change the fields and
 * keep beingEdited, which holds getRaw() back while a typed text still waits for a pick. After a
 * change of idc, updateIndicator() has to run again, or the kinds and suggestions still belong to
 * the indicator before.
 */
#include "service/topic_info.h"

#include "core/all_translations.h"
#include "service/appdata.h"
#include "service/log.h"
#include "service/topic_string.h"

namespace {

// The kinds double as translation keys: msgText() is given the kind itself.
const QString kCross = QStringLiteral("cross");
const QString kReversal = QStringLiteral("reversal");
const QString kShowUp = QStringLiteral("showup");

// The setting names of the indicators whose short name no setting name contains.
std::optional<QString> fixedSetting(const QString &idc)
{
    if (idc == QLatin1String("STD"))
        return QStringLiteral("Standard Deviation(40)");
    if (idc == QLatin1String("Signal"))
        return QStringLiteral("MACD(9,12,26)");
    if (idc == QLatin1String("DMPlus"))
        return QStringLiteral("ADX(20)");
    return std::nullopt;
}

std::optional<QString> settingOf(const QString &idc)
{
    if (idc.isEmpty()) // the empty name is part of every setting name
        return std::nullopt;
    // The first group whose name contains idc wins, so the order of mRules decides between
    // several. The fixed names come last and may name a group that mRules lacks.
    for (const auto &[setting, series] : appData().mRules)
        if (setting.contains(idc))
            return setting;
    return fixedSetting(idc);
}

QString subjectDescription(const QString &subject)
{
    static const QHash<QString, QString> descriptions{
        {QStringLiteral("Cloud"), QStringLiteral("Ichimoku(9,26,54))")},
        {QStringLiteral("BB"), QStringLiteral("Bollinger Band(40)")},
        {QStringLiteral("MA"), QStringLiteral("MA(40)")},
        {QStringLiteral("MA20x2"), QStringLiteral("twice of last 20 bars volume average")},
        {QStringLiteral("MA20x3"), QStringLiteral("triple of last 20 bars volume average")},
        {QStringLiteral("Trend"), QStringLiteral("Trend line")}};
    return descriptions.value(subject, subject);
}

// A topic name's parts after its first character, with a decimal subject and a dotted symbol
// joined back: the points of both are also the separator of the name.
QStringList topicParts(const QString &topic)
{
    QStringList parts = topic.mid(1).split(QLatin1Char('.'));
    const qsizetype n = parts.size();
    // The decimal has to be joined before the symbol. ".US30_m30.RSI_70.5" splits into "US30_m30",
    // "RSI_70" and "5"; joining the last two leaves two parts, while the symbol step would wrongly
    // take the first two.
    if (n >= 3 && isIntegerText(parts[n - 1]) &&
        isDecimalText(parts[n - 2].split(QLatin1Char('_')).last())) {
        parts[n - 2] += QLatin1Char('.') + parts[n - 1];
        parts.removeLast();
    }
    // Three parts now mean a dotted symbol: "A", "B_D1" and "RSI" become "A.B_D1" and "RSI".
    if (parts.size() == 3) {
        parts[0] += QLatin1Char('.') + parts[1];
        parts.removeAt(1);
    }
    return parts;
}

} // namespace

TopicInfo::TopicInfo(const QString &topic)
{
    const QStringList parts = topicParts(topic);
    const QStringList head = parts.first().split(QLatin1Char('_'));
    if (parts.size() != 2 || head.size() != 2)
        return; // the empty topic: the defaults of the fields
    mRead = topic;
    symBox = head[0];
    tf = head[1];
    // An underscore after the indicator marks a cross alert: "RSI_70" gives idc "RSI" and subject
    // "70"; further pieces are dropped.
    if (parts[1].contains(QLatin1Char('_'))) {
        const QStringList pieces = parts[1].split(QLatin1Char('_'));
        idc = pieces[0];
        alertKind = kCross;
        subject = pieces[1];
    } else {
        idc = parts[1];
        alertKind = kReversal;
    }
    // Uses the kind as read, before updateIndicator() may replace it; none of the methods below
    // rewrites this text.
    topicTxt =
        symBox + QLatin1Char(' ') + tf + QStringLiteral(": ") + idc + msgText(alertKind) + subject;
    subjBox = subject;
    updateIndicator();
}

void TopicInfo::updateIndicator()
{
    idcSetting = settingOf(idc);
    if (!kindsFromRules()) {
        qCInfo(lcService) << "the alert rules allow no kind for" << idc;
        return;
    }
    // A kind the indicator lacks gives way to its first one: a plain "Pivot" topic is read as a
    // reversal and becomes "showup" here. After reset() the empty kind is filled the same way.
    if (!availKinds.contains(alertKind))
        alertKind = availKinds.first();
    availSubjList.clear();
    // Kinds are gathered from all groups but suggestions from this one alone, so an indicator can
    // have kinds and no suggestions.
    if (!idcSetting || !appData().mRules.contains(*idcSetting)) {
        qCInfo(lcService) << "no alert rule group for" << idc;
        return;
    }
    for (const QString &series : appData().mRules.value(*idcSetting)) {
        const QStringList pieces = series.split(QLatin1Char('_'));
        // Takes the second half of each pair in the group, whatever its first half; "Number" is
        // not offered as a subject.
        if (pieces.size() == 2 && pieces[1] != QLatin1String("Number") &&
            !availSubjList.contains(pieces[1]))
            availSubjList << pieces[1];
    }
}

bool TopicInfo::kindsFromRules()
{
    availKinds.clear();
    if (idc == QLatin1String("Trend") || idc == QLatin1String("SAR")) {
        availKinds << kReversal;
        return true;
    }
    if (idc == QLatin1String("Pivot")) {
        availKinds << kShowUp;
        return true;
    }
    // The underscore belongs to the prefix, so "MA" does not match a series that starts with
    // "MA20_".
    const QString crossPrefix = idc + QLatin1Char('_');
    for (const auto &[setting, seriesList] : appData().mRules) {
        for (const QString &series : seriesList) {
            if (series.startsWith(crossPrefix) && !availKinds.contains(kCross))
                availKinds << kCross;
            else if (series == idc && !availKinds.contains(kReversal))
                availKinds << kReversal;
            if (availKinds.size() == 2)
                return true;
        }
    }
    return !availKinds.isEmpty();
}

void TopicInfo::reset()
{
    subjBox.clear();
    alertKind.clear();
    subject.clear();
    // Otherwise the next enterSubject() could remove the new indicator's first suggestion because
    // it equals the old number.
    mTypedNumber.reset();
}

std::optional<QString> TopicInfo::getRaw()
{
    if (beingEdited || symBox.isEmpty() || idc.isEmpty() ||
        (alertKind == kCross && subject.isEmpty()) || !appData().mSymsName.contains(symBox))
        return std::nullopt;
    // A point or underscore inside the indicator would shift the pieces when the name is read
    // back.
    if (!isTopicSymbol(symBox) || !isTopicTimeframe(tf) || idc.contains(QLatin1Char('.')) ||
        idc.contains(QLatin1Char('_')))
        return std::nullopt;
    // "70. " becomes "70". The cleaned text is stored even when the topic is refused further down.
    QString cleaned = subject.trimmed();
    if (cleaned.endsWith(QLatin1Char('.')))
        cleaned.chop(1);
    subject = cleaned;
    QString topic = QLatin1Char('.') + symBox + QLatin1Char('_') + tf + QLatin1Char('.') + idc;
    if (alertKind == kCross)
        topic += QLatin1Char('_') + cleaned;
    // Without rules nothing can be checked, and nothing could be edited either: a topic stays
    // exactly as it was read, so a late configuration costs no subscription.
    if (appData().mRules.isEmpty())
        return topic == mRead ? std::optional<QString>(topic) : std::nullopt;
    // Nothing of the user's reaches a topic name before it passes the rules.
    if (!availKinds.contains(alertKind) || (alertKind == kCross && !subjectAllowed(cleaned)))
        return std::nullopt;
    return topic;
}

bool TopicInfo::subjectAllowed(const QString &cleaned) const
{
    // getRaw() drops only one trailing point, so "5.." arrives as "5." and is not taken as a
    // number.
    if (isPlainDecimal(cleaned) && !cleaned.endsWith(QLatin1Char('.')))
        return true;
    if (cleaned.isEmpty())
        return false;
    if (availSubjList.contains(cleaned))
        return true;
    // A series of any group names the pair, also where no setting name holds the indicator (a
    // configuration from the server may name a group otherwise).
    const QString series = idc + QLatin1Char('_') + cleaned;
    for (const auto &[setting, seriesList] : appData().mRules)
        if (seriesList.contains(series))
            return true;
    return false;
}

void TopicInfo::pickIndicator(const QString &indicator)
{
    idc = indicator;
    // Clearing the kind first lets updateIndicator() choose the new indicator's first kind.
    reset();
    updateIndicator();
}

void TopicInfo::enterSymbol(const QString &text)
{
    symBox = text;
    // Typed text is no choice yet: getRaw() gives none until pickSymbol() clears the flag.
    beingEdited = true;
}

void TopicInfo::pickSymbol(const QString &code)
{
    symBox = code;
    beingEdited = false;
}

void TopicInfo::enterSubject(const QString &text)
{
    subjBox = text;
    // Typing "7" and then "70" takes the "7" off the front before "70" is offered, so the
    // suggestions don't pile up.
    if (mTypedNumber && !availSubjList.isEmpty() && availSubjList.first() == *mTypedNumber)
        availSubjList.removeFirst();
    mTypedNumber.reset();
    const QString number = text.trimmed();
    const bool isNumber = isPlainDecimal(number);
    // With nothing to pick from but the indicator's own name, which shownSubjects() hides, a
    // number counts at once; other text leaves the subject as it was.
    if (availSubjList.isEmpty() || (availSubjList.size() == 1 && availSubjList.first() == idc)) {
        beingEdited = false;
        if (isNumber)
            subject = number;
        return;
    }
    beingEdited = true;
    // A number the rules already list is not remembered in mTypedNumber, so the next change leaves
    // it in the list.
    if (isNumber && !availSubjList.contains(number)) {
        availSubjList.prepend(number);
        mTypedNumber = number;
    }
}

void TopicInfo::pickSubject(const QString &picked)
{
    subjBox = picked;
    subject = picked;
    beingEdited = false;
}

std::optional<QString> TopicInfo::ruleText() const
{
    if (!idcSetting)
        return std::nullopt;
    QString text =
        msgText(QStringLiteral("rule")) + QStringLiteral(": ") + *idcSetting + msgText(alertKind);
    if (alertKind != kReversal)
        text += subjectDescription(subject);
    return text;
}

QString TopicInfo::kindLabel(const QString &kind)
{
    // topicTxt and ruleText() join the kind's text directly to their words; here it stands alone,
    // so blanks around it go.
    return msgText(kind).trimmed();
}

QStringList TopicInfo::shownSubjects() const
{
    QStringList shown = availSubjList;
    shown.removeAll(idc);
    return shown;
}
