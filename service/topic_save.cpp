#include "service/topic_save.h"

#include "core/async.h"
#include "service/appdata.h"
#include "service/push_topics.h"

namespace {

// Shorter texts are no topic names of ours.
constexpr qsizetype kMinCardTopicLength = 5;

void followOption(const QString &topic, bool wanted, QStringList &wantedTopics, bool &changed)
{
    const QStringList &topics = *appData().mTopics;
    if (wanted) {
        wantedTopics << topic;
        if (!topics.contains(topic)) {
            useTopic(topic);
            changed = true;
        } else {
            retryFailedSubscription(topic);
        }
    } else if (topics.contains(topic)) {
        removeTopic(topic);
        changed = true;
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
    followOption(QStringLiteral("signals"), app.mSignalsNotiOption, wanted, changed);
    followOption(QStringLiteral("vnsignals"), app.mVNSignalsNotiOption, wanted, changed);
    for (const std::optional<QString> &topic : cardTopics) {
        if (!topic || topic->size() < kMinCardTopicLength || wanted.contains(*topic))
            continue;
        wanted << *topic;
        if (!app.mTopics->contains(*topic)) {
            useTopic(*topic);
            changed = true;
        } else {
            retryFailedSubscription(*topic);
        }
    }
    for (const QString &topic : snapshot) {
        if (!wanted.contains(topic)) {
            removeTopic(topic);
            changed = true;
        }
    }
    if (changed)
        detach(sendSetTopicsCmd());
    return changed;
}
