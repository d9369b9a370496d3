#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

// The market dashboard of one date: the codes of each formation list.
class SiteDashboard
{
public:
    explicit SiteDashboard(const QString &text);

    qint64 mDate = 0;                       // yyyymmdd, 0 until parsed
    QMap<QString, QStringList> mFormations; // formation key -> codes
};
