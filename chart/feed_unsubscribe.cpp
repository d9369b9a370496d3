/*
 * Sends the feed an unsub command naming one code, as a JSON text message over the app's shared
 * channel.
 */
#include "chart/feed_unsubscribe.h"

#include "chart/json_node.h"
#include "chart/log.h"
#include "core/appdata.h"

void dropFromFeed(const QString &wireName)
{
    // Checked first, so mChannel is used only while connected.
    if (!appData().isFeedConnected())
        return;
    JsonNode command = JsonNode::object();
    command.insert(QStringLiteral("cmd"), JsonNode::fromString(QStringLiteral("unsub")));
    command.insert(QStringLiteral("name"), JsonNode::fromString(wireName));
    qCInfo(lcChart) << "unsubscribing" << wireName;
    appData().mChannel->sendTextMessage(writeJson(command));
}
