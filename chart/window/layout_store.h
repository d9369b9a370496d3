#pragma once
#include "chart/window/chart_window_setting.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

// The stored layout "chartWindows": one JSON object whose members "0", "1", ... (back to
// front) hold the JSON text of each window record as a string.

// The JSON text of one record with the given indicator map as its "idc" member; the
// members stand in record order and the doubles always carry a fraction.
[[nodiscard]] QString chartSettingText(const ChartWindowSetting &setting, const JsonNode &idc);

class Indicator;
class MdiController;

// The JSON text of one record whose "idc" member is built from the window's live indicators.
[[nodiscard]] QString getChartSetting(const ChartWindowSetting &setting,
                                      const std::vector<Indicator *> &indicators);

// The layout text of every window of the manager, back to front.
[[nodiscard]] QString layoutText(const MdiController &mdi);

// The layout text of the given record texts, back to front.
[[nodiscard]] QString layoutText(const std::vector<QString> &recordTexts);

// The records of a layout text, in the order their members stand in the text. A text that
// is not a JSON object gives nothing; a member that is not a text holding a JSON object is
// skipped.
[[nodiscard]] std::vector<ChartWindowSetting> readLayoutText(const QString &text);

// What the settings file of an older version gives: its one (master) record and the
// values of the old file that are not part of a record.
struct LegacySettings
{
    ChartWindowSetting record;
    QColor upBarColor = Qt::white;
    QColor downBarColor = Qt::black;
    std::optional<qint64> showDesktopTip;
};

// Reads the old settings file at path (read only, never written); nullopt when it is
// missing or not a JSON object.
[[nodiscard]] std::optional<LegacySettings> readLegacySettings(const QString &path);

// The record of the master window on "VN30F1M" that a first start shows.
[[nodiscard]] ChartWindowSetting defaultMasterSetting();

// The windows to restore at start, by the reading order: the stored layout text when
// there is one, else the old settings file in docDir (its extra values in legacy), else
// the default master window. Never empty.
struct StoredLayout
{
    std::vector<ChartWindowSetting> records;
    std::optional<LegacySettings> legacy;
};
[[nodiscard]] StoredLayout readStoredLayout(const std::optional<QString> &layoutPreference,
                                            const QString &docDir);

inline const QString legacySettingsFileName = QStringLiteral("tarnwell.json");
inline const QString layoutPreferenceKey = QStringLiteral("chartWindows");
