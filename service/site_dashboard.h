#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The server's market dashboard of one date: which codes show each of eight chart formations.
// Built from the feed's "dashboard" text, which it also keeps in the file "market_info" so that
// the next start has it.
class SiteDashboard
{
public:
    // Never fails outward. A text without a date of eight digits forms nothing and leaves the
    // stored file as it was.
    explicit SiteDashboard(const QString &text);

    // The watch list's note of one code: its daily buy signal on the dashboard's date, else its
    // place in the newest analytics lists, then the formations it stands in; "" for none.
    [[nodiscard]] QString getSymbolFormations(const QString &code) const;

    qint64 mDate = 0; // yyyymmdd, 0 until parsed and when the text carries no date
    QStringList mFormationKeys;
    QMap<QString, QStringList> mFormations; // formation key -> codes; absent when not sent

private:
    [[nodiscard]] bool parseFormations(const QString &text);
};
