#pragma once
#include "market/adj_info.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QStringList>

// Parses adjustment lines ("yyyymmdd;CODE,value;CODE,value,x,value2;...") into
// AppData::mSymAdjInfo, keeping per code the entry of the latest effective date, and raises
// AppData::mYmdAdj and the day marker AppData::m_yyyymmddAdjInfoUpdate.
void loadAdjInfo(const QStringList &lines);

// The day the adjustments are kept current for: the device's date, a weekend moved back to the
// Friday before, as yyyymmdd.
[[nodiscard]] qint64 adjustmentDay(const QDate &localDate);
// Whether a fetch is due for the day at the local market's time hhmm, given the day marker.
[[nodiscard]] bool isAdjInfoDue(qint64 marker, qint64 day, int hhmm);

// Loads the file "adjustment" once and fetches newer lines ("/getadj") when due. False when
// the device holds no API token or the request got no answer. Judged by the wall clock.
QCoro::Task<bool> updateAdjInfo();
