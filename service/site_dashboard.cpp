#include "service/site_dashboard.h"

#include "service/appdata.h"
#include "service/log.h"

#include <QSaveFile>

namespace {
const QStringList kFormationKeys = {"d1up",    "d1down", "w1up",     "w1down",
                                    "highvol", "lowvol", "breakout", "breakdown"};
}

SiteDashboard::SiteDashboard(const QString &text)
{
    bool ok = false;
    const qint64 date = text.mid(9, 8).toLongLong(&ok);
    if (ok)
        mDate = date;
    for (const QString &part : text.split(QLatin1Char('|'))) {
        for (const QString &key : kFormationKeys) {
            if (part.startsWith(key)) {
                mFormations[key] = part.mid(key.size() + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
                break;
            }
        }
    }
    if (!appData().mDir)
        return;
    QSaveFile file(*appData().mDir + QStringLiteral("/market_info"));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        qCWarning(lcService) << "market_info not written";
}
