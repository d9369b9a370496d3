/*
 * Turns one dashboard text into a map from formation key to codes, and composes a code's note from
 * it. The constructor reads the date first and gives up without one; it stores the text only when
 * the parse ran to its end. The note also draws on the trades and analytics in appData() at the
 * time of the call, so it can change while the dashboard stays the same.
 */
#include "service/site_dashboard.h"

#include "core/all_translations.h"
#include "core/async.h"
#include "core/file_work.h"
#include "core/readers/number_text.h"
#include "service/appdata.h"
#include "service/log.h"

namespace {

// The word fills indexes 0 to 8, so the date stands at 9 to 16 and a text needs 17 characters.
constexpr qsizetype kDateAt = 9;
constexpr qsizetype kDateLength = 8;

// The eight digits right after the word "dashboard"; anything else is no date.
qint64 dashboardDate(const QString &text)
{
    if (text.size() < kDateAt + kDateLength)
        return 0;
    return readDigits(QStringView(text).mid(kDateAt, kDateLength), kDateLength).value_or(0);
}

void storeText(const QString &text)
{
    if (!appData().mDir)
        return;
    detach(replaceAside(*appData().mDir + QStringLiteral("/market_info"), text.toUtf8()));
}

} // namespace

SiteDashboard::SiteDashboard(const QString &text)
    : mFormationKeys{QStringLiteral("d1up"),     QStringLiteral("d1down"),
                     QStringLiteral("w1up"),     QStringLiteral("w1down"),
                     QStringLiteral("highvol"),  QStringLiteral("lowvol"),
                     QStringLiteral("breakout"), QStringLiteral("breakdown")}
{
    mDate = dashboardDate(text);
    if (mDate == 0) {
        qCWarning(lcService) << "dashboard text without a date ignored";
        return;
    }
    if (parseFormations(text))
        storeText(text);
}

bool SiteDashboard::parseFormations(const QString &text)
{
    for (const QString &part : text.split(QLatin1Char('|'))) {
        for (const QString &key : std::as_const(mFormationKeys)) {
            if (!part.startsWith(key))
                continue;
            // A key without its separator is a cut text: what came before it stays, the rest
            // and the stored file are not trusted with it.
            if (part.size() == key.size()) {
                qCWarning(lcService) << "dashboard part" << key << "without codes; parsing ends";
                return false;
            }
            // One separator character, whichever it is, is skipped: "d1up:AAA,BBB" gives the codes
            // AAA and BBB. A repeated key replaces its earlier codes.
            mFormations[key] = part.mid(key.size() + 1).split(QLatin1Char(','));
        }
    }
    return true;
}

QString SiteDashboard::getSymbolFormations(const QString &code) const
{
    const AppData &app = appData();
    QString note;
    // Only the last trade counts; dividing by 1000000 cuts six digits, so yyyymmddhhmmss compares
    // as yyyymmdd with mDate.
    if (const auto series = app.mTrades.find(code + QStringLiteral("|D1|BUY"));
        series != app.mTrades.end() && !series->second.empty() &&
        series->second.back().mTime / 1000000 == mDate)
        note = QStringLiteral("BUY");
    if (note.isEmpty() && !app.mAnalytics.isEmpty()) {
        for (const QString &field : app.mAnalytics.last().split(QLatin1Char('|'))) {
            if (!field.contains(code))
                continue;
            if (field.startsWith(QLatin1String("b;")))
                note += msgText(QStringLiteral("buy_list_detail"));
            else if (field.startsWith(QLatin1String("s;")))
                note += msgText(QStringLiteral("sell_list_detail"));
        }
    }
    // Walking the key list keeps the constructor's order in the note; the map would give the keys
    // sorted.
    for (const QString &key : mFormationKeys) {
        const auto codes = mFormations.constFind(key);
        if (codes == mFormations.cend() || !codes->contains(code))
            continue;
        if (!note.isEmpty())
            note += QStringLiteral(" | ");
        note += msgText(key);
    }
    return note;
}
