/*
 * Turns chart window records into the nested JSON text of the stored layout and back, and decides
 * which records a start restores. On writing, a record becomes a JSON object whose text is then
 * stored as a string inside the outer object, so reading has to parse twice. The old settings file
 * is first recast into the record's member names, which lets the same ChartWindowSetting
 * constructor read both formats. readStoredLayout ties the reading side together and falls back to
 * the default master record when nothing usable was found.
 */
#include "chart/window/layout_store.h"

#include "chart/log.h"
#include "chart/window/idc_setting.h"
#include "chart/window/mdi_controller.h"

#include <QFile>

namespace {

JsonNode patternObject(const PatternSwitches &switches)
{
    JsonNode node = JsonNode::object();
    for (const auto &[code, on] : switches)
        node.insert(code, JsonNode::fromBool(on));
    return node;
}

// "0x" followed by hexadecimal ARGB; anything else gives the fallback.
QColor legacyColor(const JsonNode &legacy, QStringView key, QColor fallback)
{
    const JsonNode *v = legacy.find(key);
    if (!v || !v->isString() || !v->toString().startsWith(u"0x"))
        return fallback;
    bool ok = false;
    // For "0xff00ff00" the digits after the prefix give opaque green. Parsing into 64 bits lets a
    // text of more than eight digits through, of which the mask keeps the low 32 bits. A bare "0x"
    // leaves ok false, and six digits such as "0xff0000" give alpha 0.
    const quint64 argb = v->toString().mid(2).toULongLong(&ok, 16);
    return ok ? QColor::fromRgba(QRgb(argb & 0xffffffffu)) : fallback;
}

void copyMember(const JsonNode &from, QStringView fromKey, JsonNode &to, const QString &toKey)
{
    // A missing source member leaves the target without that member rather than with a null one.
    if (const JsonNode *v = from.find(fromKey))
        to.insert(toKey, *v);
}

// The record object of the old settings file: its own key names, the whole object as the
// indicator map, and always the master.
JsonNode legacyRecordObject(const JsonNode &legacy)
{
    JsonNode record = JsonNode::object();
    copyMember(legacy, u"HBarsRatio", record, QStringLiteral("hBarsRatio"));
    record.insert(QStringLiteral("isMaster"), JsonNode::fromBool(true));
    // The symbol is taken over only when the count is a whole number above 0; otherwise the record
    // has no "sym" member.
    const JsonNode *count = legacy.find(u"RECENT_SYMS_COUNT");
    if (count && count->isInt() && count->toInt() > 0)
        copyMember(legacy, u"SYM1.NAME", record, QStringLiteral("sym"));
    copyMember(legacy, u"TF", record, QStringLiteral("tf"));
    copyMember(legacy, u"BarDrawSzIdx", record, QStringLiteral("barDrawSzIdx"));
    record.insert(QStringLiteral("idc"), legacy);
    copyMember(legacy, u"useAllPatterns", record, QStringLiteral("useAllPatterns"));
    copyMember(legacy, u"pattern", record, QStringLiteral("pattern"));
    copyMember(legacy, u"tableOffsetX", record, QStringLiteral("tableOffsetX"));
    copyMember(legacy, u"tableOffsetY", record, QStringLiteral("tableOffsetY"));
    return record;
}

} // namespace

// The order of the inserts is the order in the text. The factory chosen fixes the form of a
// number: barDrawSzIdx is written as a whole number, the sizes and offsets as doubles.
QString chartSettingText(const ChartWindowSetting &s, const JsonNode &idc)
{
    JsonNode o = JsonNode::object();
    o.insert(QStringLiteral("sym"), JsonNode::fromString(s.sym));
    o.insert(QStringLiteral("tf"), JsonNode::fromString(s.tf));
    o.insert(QStringLiteral("hBarsRatio"), JsonNode::fromDouble(s.hBarsRatio));
    o.insert(QStringLiteral("barDrawSzIdx"), JsonNode::fromInt(s.barDrawSzIdx));
    o.insert(QStringLiteral("useAllPatterns"), JsonNode::fromBool(s.useAllPatterns));
    o.insert(QStringLiteral("tableOffsetX"), JsonNode::fromDouble(s.tableOffsetX));
    o.insert(QStringLiteral("tableOffsetY"), JsonNode::fromDouble(s.tableOffsetY));
    o.insert(QStringLiteral("isMaster"), JsonNode::fromBool(s.isMaster));
    o.insert(QStringLiteral("currentHeight"), JsonNode::fromDouble(s.currentHeight));
    o.insert(QStringLiteral("currentWidth"), JsonNode::fromDouble(s.currentWidth));
    o.insert(QStringLiteral("x"), JsonNode::fromDouble(s.x));
    o.insert(QStringLiteral("y"), JsonNode::fromDouble(s.y));
    o.insert(QStringLiteral("pattern"), patternObject(s.pattern));
    o.insert(QStringLiteral("idc"), idc);
    return writeJson(o);
}

QString getChartSetting(const ChartWindowSetting &setting,
                        const std::vector<Indicator *> &indicators)
{
    // The map stored in setting.idc is not used; the text reflects the indicators as they are now.
    return chartSettingText(setting, getIdcSetting(indicators));
}

QString layoutText(const MdiController &mdi)
{
    std::vector<QString> records;
    // settings and idcs are parallel lists, so one index addresses the same window in both.
    // Stopping at the shorter one keeps both accesses in range.
    for (size_t i = 0; i < mdi.settings.size() && i < mdi.idcs.size(); ++i)
        records.push_back(getChartSetting(*mdi.settings[i], mdi.idcs[i]));
    return layoutText(records);
}

QString layoutText(const std::vector<QString> &recordTexts)
{
    JsonNode o = JsonNode::object();
    // The index is the stacking position: with two windows "0" is the back one and "1" the front
    // one. Storing the record as a string makes the writer escape its quotes.
    for (size_t i = 0; i < recordTexts.size(); ++i)
        o.insert(QString::number(i), JsonNode::fromString(recordTexts[i]));
    return writeJson(o);
}

std::vector<ChartWindowSetting> readLayoutText(const QString &text)
{
    std::vector<ChartWindowSetting> records;
    const auto layout = parseJson(text);
    if (!layout || !layout->isObject()) {
        qCWarning(lcChart) << "stored window layout is not a JSON object; using the default";
        return records;
    }
    // The member names are not read, so a gap such as "0", "2" does no harm; the position alone
    // decides the stacking.
    for (const JsonNode &member : layout->values()) {
        // A member that is no string becomes nullopt here and so shares the branch for unparsable
        // text. One bad record costs that record, not the whole layout.
        const auto record = member.isString() ? parseJson(member.toString()) : std::nullopt;
        if (!record || !record->isObject()) {
            qCWarning(lcChart) << "skipping a damaged window record";
            continue;
        }
        records.emplace_back(*record);
    }
    return records;
}

std::optional<LegacySettings> readLegacySettings(const QString &path)
{
    QFile file(path);
    // A missing file and one that cannot be opened both end without a log entry, unlike a file
    // with damaged content.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto legacy = parseJson(QString::fromUtf8(file.readAll()));
    if (!legacy || !legacy->isObject()) {
        qCWarning(lcChart) << "old settings file is not a JSON object:" << path;
        return std::nullopt;
    }
    if (const JsonNode *inner = legacy->find(u"tarnwell"); inner && inner->isObject())
        legacy = *inner;

    LegacySettings result;
    result.record = ChartWindowSetting(legacyRecordObject(*legacy));
    result.upBarColor = legacyColor(*legacy, u"UpBarColor", Qt::white);
    result.downBarColor = legacyColor(*legacy, u"DownBarColor", Qt::black);
    // Without a whole number in the file the optional stays empty, so the caller can tell "not
    // stored" from a stored 0.
    if (const JsonNode *tip = legacy->find(u"showDekstopTip"); tip && tip->isInt())
        result.showDesktopTip = tip->toInt();
    return result;
}

ChartWindowSetting defaultMasterSetting()
{
    JsonNode o = JsonNode::object();
    o.insert(QStringLiteral("sym"), JsonNode::fromString(QStringLiteral("VN30F1M")));
    o.insert(QStringLiteral("isMaster"), JsonNode::fromBool(true));
    return ChartWindowSetting(o);
}

// The old file is consulted only when no layout preference exists at all. A preference that is
// present but damaged leads to the default master window, not back to the old file.
StoredLayout readStoredLayout(const std::optional<QString> &layoutPreference,
                              const QString &docDir)
{
    StoredLayout layout;
    if (layoutPreference) {
        layout.records = readLayoutText(*layoutPreference);
    } else if (!docDir.isEmpty()) {
        layout.legacy = readLegacySettings(docDir + u'/' + legacySettingsFileName);
        if (layout.legacy)
            layout.records.push_back(layout.legacy->record);
    }
    // This also covers a valid layout without members, "{}", and one whose records were all
    // skipped.
    if (layout.records.empty())
        layout.records.push_back(defaultMasterSetting());
    return layout;
}
