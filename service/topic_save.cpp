#include "service/topic_save.h"

#include "service/appdata.h"
#include "service/pending_work.h"
#include "service/push_topics.h"

namespace {

// Shorter texts are no topic names of ours.
constexpr qsizetype kMinCardTopicLength = 5;

// Keeps a topic the user wants: subscribed when new, its failed subscription tried again.
// Topics no longer wanted go in one sweep at the end, once.
void want(const QString &topic, QStringList &wanted, bool &changed)
{
    wanted << topic;
    if (!appData().mTopics->contains(topic)) {
        useTopic(topic);
        changed = true;
    } else {
        retryFailedSubscription(topic);
    }
}

} // namespace

bool saveTopics(const QList<std::optional<QString>> &cardTopics)
{
    AppData &app = appData();
    if (!app.mTopics) // nothing was loaded, so nothing can be brought in line
        return false;
    QStringList wanted;
    const QStringList snapshot = *app.mTopics;
    bool changed = false;
    if (app.mSignalsNotiOption)
        want(QStringLiteral("signals"), wanted, changed);
    if (app.mVNSignalsNotiOption)
        want(QStringLiteral("vnsignals"), wanted, changed);
    for (const std::optional<QString> &topic : cardTopics) {
        if (topic && topic->size() >= kMinCardTopicLength && !wanted.contains(*topic))
            want(*topic, wanted, changed);
    }
    for (const QString &topic : snapshot) {
        if (!wanted.contains(topic)) {
            removeTopic(topic);
            changed = true;
        }
    }
    if (changed)
        keepUntilDone(sendSetTopicsCmd());
    return changed;
}
