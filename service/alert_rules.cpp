/*
 * Keeps the groups in a vector and finds a key by scanning it with an exact, case-sensitive
 * comparison, so insert leaves at most one group per key.
 */
#include "service/alert_rules.h"

#include <algorithm>

AlertRules::AlertRules(std::initializer_list<Group> groups)
{
    // Goes through insert, so a key listed twice keeps its first place with its last series.
    for (const Group &group : groups)
        insert(group.first, group.second);
}

void AlertRules::insert(const QString &key, const QStringList &series)
{
    const auto it = std::find_if(mGroups.begin(), mGroups.end(),
                                 [&key](const Group &group) { return group.first == key; });
    if (it != mGroups.end())
        it->second = series;
    else
        mGroups.emplace_back(key, series);
}

QStringList AlertRules::value(const QString &key) const
{
    for (const Group &group : mGroups)
        if (group.first == key)
            return group.second;
    return {};
}

bool AlertRules::contains(const QString &key) const
{
    return std::any_of(mGroups.begin(), mGroups.end(),
                       [&key](const Group &group) { return group.first == key; });
}
