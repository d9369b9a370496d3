/*
 * Sorts codes into the groups of the symbol directory, mostly by how the code is spelled.
 * groupSymbols drives it: world codes go through worldCodeGroup, local codes through
 * localCodeGroup, and the lines of the description file become instruments through stockRecord.
 * Both classifiers are chains of tests in which the first match wins, so the order of the tests is
 * part of the rule. A code that gets no group is left out without a message. Within a group the
 * input order stays, except for the warrants, which are sorted at the end.
 */
#include "market/sym_info_groups.h"

#include "market/log.h"
#include "market/sym_info.h"
#include "market/symbol.h"

#include <algorithm>

// These members are defined here because destroying a unique_ptr needs the complete Symbol, which
// the header only declares.
SymInfoGroups::SymInfoGroups() = default;
SymInfoGroups::~SymInfoGroups() = default;
SymInfoGroups::SymInfoGroups(SymInfoGroups &&) noexcept = default;
SymInfoGroups &SymInfoGroups::operator=(SymInfoGroups &&) noexcept = default;

qsizetype SymInfoGroups::count(SymGroup group) const
{
    // Neither classifier returns VnStocks, so its code list stays empty and the records are
    // counted instead.
    return group == SymGroup::VnStocks ? qsizetype(stocks.size()) : of(group).size();
}

bool isDecimalInteger(QStringView text)
{
    // At most one sign is taken off: "+5" and " -12 " pass, while "+", "+-5" and an empty text do
    // not.
    QStringView digits = text.trimmed();
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
}

namespace {

bool isNamedUsCode(const QString &code)
{
    // Without this list these codes would match no test of worldCodeGroup and end as commodities.
    static const QStringList named = {QStringLiteral("FAANG"),    QStringLiteral("ESPORTS"),
                                      QStringLiteral("BIOTECH"),  QStringLiteral("AIRLINES"),
                                      QStringLiteral("CANNABIS"), QStringLiteral("CASINOS"),
                                      QStringLiteral("TRAVEL"),   QStringLiteral("VOLX")};
    return named.contains(code);
}

bool isCryptoCode(const QString &code)
{
    static const QStringList pairs = {QStringLiteral("BTC-USD"), QStringLiteral("ETH-USD"),
                                      QStringLiteral("LTC-USD"), QStringLiteral("XRP-USD"),
                                      QStringLiteral("BCH-USD")};
    return code.toLower().contains(QLatin1String("crypto")) || pairs.contains(code);
}

} // namespace

std::optional<SymGroup> worldCodeGroup(const QString &code)
{
    if (code.size() < 4)
        return std::nullopt;
    // The last two characters decide: "ABC500" ends in "00" and is an index. "EMBasket" has to be
    // caught here, before the "Basket" test further down makes it Forex.
    if (isDecimalInteger(QStringView(code).right(2)) || code.contains(QLatin1String("Equities")) ||
        code == QLatin1String("EMBasket"))
        return SymGroup::WorldIndices;
    if (code.endsWith(QLatin1String(".us")) || code.startsWith(QLatin1String("US.")) ||
        isNamedUsCode(code))
        return SymGroup::UsStocks;
    if (code.endsWith(QLatin1String(".uk")))
        return SymGroup::UkStocks;
    if (code.endsWith(QLatin1String(".de")))
        return SymGroup::DeStocks;
    if (code.endsWith(QLatin1String(".fr")))
        return SymGroup::FrStocks;
    if (code.endsWith(QLatin1String(".hk")) || code.startsWith(QLatin1String("CHN.")) ||
        code == QLatin1String("ATMX"))
        return SymGroup::HkStocks;
    if (code == QLatin1String("Bund"))
        return SymGroup::Treasury;
    // Has to come before the test for a dash, or "BTC-USD" would end as Forex.
    if (isCryptoCode(code))
        return SymGroup::Crypto;
    if (code.contains(QLatin1String("DOLLAR")) || code.contains(QLatin1String("Basket")))
        return SymGroup::Forex;
    // A dash marks a pair: "EUR-USD" goes to Forex, but "XAU-USD" to Commodities for its first
    // three letters.
    if (code.contains(QLatin1Char('-'))) {
        const bool metal =
            code.startsWith(QLatin1String("XAG")) || code.startsWith(QLatin1String("XAU"));
        return metal ? SymGroup::Commodities : SymGroup::Forex;
    }
    return SymGroup::Commodities;
}

bool isCoveredWarrant(const QString &code)
{
    // Only the first letter, the length and the last four characters are tested, as in "CABC2301";
    // the three in between may be anything.
    return code.startsWith(QLatin1Char('C')) && code.size() == 8 &&
           isDecimalInteger(QStringView(code).right(4));
}

std::optional<SymGroup> localCodeGroup(const QString &code, const QStringList &worldCodes)
{
    if (worldCodes.contains(code))
        return std::nullopt;
    // This test and the warrant test come before the one for length, which would otherwise take
    // "VN30F1M" or an eight-character warrant for an ETF.
    if (code.endsWith(QLatin1String("Index")) || code.startsWith(QLatin1String("VN30F")))
        return SymGroup::VnIndicesFutures;
    if (isCoveredWarrant(code))
        return SymGroup::CoveredWarrants;
    if (code.size() >= 4 && code != QLatin1String("VNXAll"))
        return SymGroup::VnEtf;
    return std::nullopt;
}

bool warrantBefore(const QString &a, const QString &b)
{
    const int byUnderlying = QStringView(a).left(4).compare(QStringView(b).left(4));
    if (byUnderlying != 0)
        return byUnderlying < 0;
    // Greater-than puts "CABC2302" before "CABC2301". It has to stay strict: with >= two equal
    // codes would each come before the other, which std::stable_sort does not allow.
    return QStringView(a).right(4).trimmed().toInt() > QStringView(b).right(4).trimmed().toInt();
}

QString warrantUnderlying(const QString &code)
{
    // Skips the leading "C": "CABC2301" gives "ABC".
    return code.mid(1, 3);
}

std::unique_ptr<Symbol> stockRecord(const QString &line)
{
    const QList<QStringView> fields = QStringView(line).split(u',');
    // The branch for other lengths reads up to fields[3], so a line needs at least four fields.
    if (fields.size() < 4)
        return nullptr;
    auto record = std::make_unique<Symbol>(fields[0].toString());
    // Five or six fields read as the instrument reads its own line, so the directory and the
    // chart header name a code alike; other lengths take the name and the trailing text from
    // their usual places.
    if (const auto info = SymInfoLine::parse(line)) {
        record->mFullName = info->fullName;
        record->mShortName = info->shortName;
        record->mSubInfo = info->subInfo;
        record->mExtraInfo = info->extraInfo;
    } else {
        record->mFullName = fields[1].trimmed().toString();
        record->mShortName = fields[2].trimmed().toString();
        record->mSubInfo = fields[3].trimmed().toString();
    }
    return record;
}

SymInfoGroups groupSymbols(const QStringList &localCodes, const QStringList &worldCodes,
                           const QString &symInfoPath)
{
    SymInfoGroups groups;
    SymInfoFile file = readSymInfoFile(symInfoPath);
    groups.symInfoError = std::move(file.error);
    for (const QString &line : file.lines)
        if (auto record = stockRecord(line))
            groups.stocks.push_back(std::move(record));
    for (const QString &code : worldCodes)
        if (const auto group = worldCodeGroup(code))
            groups.codes[static_cast<int>(*group)].append(code);
    for (const QString &code : localCodes)
        if (const auto group = localCodeGroup(code, worldCodes))
            groups.codes[static_cast<int>(*group)].append(code);
    // Sorted once all codes are in, since both loops above append to the same lists. Codes that
    // compare equal keep their input order.
    QStringList &warrants = groups.codes[static_cast<int>(SymGroup::CoveredWarrants)];
    std::stable_sort(warrants.begin(), warrants.end(), warrantBefore);
    return groups;
}
