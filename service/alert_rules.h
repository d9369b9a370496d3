#pragma once
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>
#include <vector>

// The alert rules of the app configuration: indicator setting name -> its series names, kept in
// the order the configuration lists them. That order decides which setting an indicator name
// belongs to and the order the indicator choice offers names in, so a sorted map will not do.
class AlertRules
{
public:
    using Group = std::pair<QString, QStringList>;

    AlertRules() = default;
    AlertRules(std::initializer_list<Group> groups);

    // A known key keeps its place and takes the new list; a new key goes last.
    void insert(const QString &key, const QStringList &series);
    [[nodiscard]] QStringList value(const QString &key) const;
    [[nodiscard]] bool contains(const QString &key) const;
    [[nodiscard]] bool isEmpty() const { return mGroups.empty(); }
    [[nodiscard]] qsizetype size() const { return qsizetype(mGroups.size()); }
    void clear() { mGroups.clear(); }

    [[nodiscard]] auto begin() const { return mGroups.cbegin(); }
    [[nodiscard]] auto end() const { return mGroups.cend(); }

private:
    std::vector<Group> mGroups;
};
