#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// The notification text of a new signal line; "" when the user does not want signals of its
// market (phones).
[[nodiscard]] QString sigToMsg(const QString &line);

// What the feed tells the user about one new analytics line.
struct AnaAlert
{
    QString text;         // the alert's text; "" for none
    qsizetype localCodes; // local-market codes among the recently used ones
};
// The codes named are whole codes of the line's buy and sell lists that the user used recently.
[[nodiscard]] AnaAlert anaAlert(const QString &line, const QStringList &symHistory,
                                const std::function<bool(const QString &)> &isWorldCode);

// What follows the alert of a single new analytics line once the user has closed it. The
// application installs it: the page it may open lives above the feed.
void setAnaAlertFollowUp(std::function<void()> followUp);
