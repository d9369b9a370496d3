/*
 * Fills AppData from the stored configuration and then asks the server for a newer one. A
 * downloaded text is first written to the file and read back through loadAppConfFromFile, so
 * stored and downloaded text take the same path: parse, applyMaps, then the steps in their order.
 * The steps may wait for dialogs or probes and may change the relay list and the current host, so
 * AppData can differ after each co_await. When the current host answers with a failure, askRelays
 * tries the relays one by one.
 */
#include "service/app_config.h"

#include "platform/connectivity.h"
#include "platform/icmp_probe.h"
#include "platform/os_name.h"
#include "platform/platform.h"
#include "core/all_translations.h"
#include "core/http_client.h"
#include "core/json_node.h"
#include "core/secure_file.h"
#include "core/settings.h"
#include "core/user_feedback.h"
#include "service/appdata.h"
#include "service/log.h"
#include "service/sign_in.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include <optional>

namespace {

// A stored signal file that has grown past this is rebuilt from memory at its next write.
constexpr qsizetype kMaxStoredSignals = 3000;

QString docPath(const QString &name)
{
    // Empty while the directory is not known yet; loadAppConfFromFile takes that as no stored
    // file.
    return appData().mDir ? *appData().mDir + QLatin1Char('/') + name : QString();
}

void openLink(const QString &link)
{
    if (!QDesktopServices::openUrl(QUrl(link)))
        qCWarning(lcService) << "could not open" << link;
}

QString runningVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral(TARNWELL_VERSION) : version;
}

QStringList relayHosts(const QStringList &ids)
{
    QStringList hosts;
    for (const QString &id : ids)
        hosts << Settings::relayHost(id);
    return hosts;
}

void applyMaps(const AppConfText &conf)
{
    AppData &app = appData();
    app.mAppConfDate = conf.date;
    // Keys are added or overwritten, never removed: an entry the new configuration leaves out
    // keeps its earlier value.
    for (const auto &[id, key] : conf.tradeKeys)
        app.mTradeKey.insert(id, key);
    for (const auto &[group, series] : conf.rules)
        app.mRules.insert(group, series);
}

// The step is held by reference across co_await, so the caller's configuration must outlive the
// task, as the awaited call in loadAppConfFromFile ensures.
QCoro::Task<> applyStep(const AppConfText::Step &step, FeedbackContext context)
{
    AppData &app = appData();
    switch (step.kind) {
    case AppConfText::Step::Kind::Relay: {
        const QStringList hosts = relayHosts(step.relays);
        // The comparison covers order too, so the same hosts in another order also start a probe.
        // The new list must be stored first, since updateBestServer reads it from AppData.
        if (hosts != app.mRelayList) {
            app.mRelayList = hosts;
            co_await updateBestServer();
        }
        break;
    }
    case AppConfText::Step::Kind::MinVersion:
        if (co_await checkForUpdate(step.version, true)) {
            co_await ackAlert(context, translated("msg", "upgrade"),
                              translated("msg", "must_upgrade"));
            openLink(storeLink());
        }
        break;
    case AppConfText::Step::Kind::CurVersion:
        if (co_await checkForUpdate(step.version, false))
            co_await ackAlertUpdate(context, storeLink());
        break;
    }
}

// Files the stored signals again to rebuild the trades, once per run.
void loadStoredSignals()
{
    const QStringList lines = readSecurely(QLatin1String(kSignalsFile));
    if (lines.size() > kMaxStoredSignals) {
        qCInfo(lcService) << "stored signals over" << kMaxStoredSignals << "lines: file dropped";
        // The lines are already in memory, so removing the file loses none of them here: with 3001
        // lines the file goes and all 3001 are filed below.
        QFile::remove(docPath(QLatin1String(kSignalsFile)));
    }
    for (const QString &line : lines)
        appData().addGenSignal(line);
}

QByteArray appConfBody()
{
    JsonNode body = JsonNode::object();
    body.insert(QStringLiteral("date"), JsonNode::fromInt(appData().mAppConfDate));
    return writeJson(body).toUtf8();
}

QCoro::Task<HttpReply> askAppConf(const QString &host)
{
    co_return co_await postJson(host, QStringLiteral("/getappconf"), appConfBody(),
                                appData().mToken, kAppConfTimeout, {}, kAppConfReplyBytes);
}

// Stores and parses a configuration the server handed out; false when the reply holds none.
QCoro::Task<bool> takeAppConf(const QJsonObject &reply, FeedbackContext context)
{
    const QJsonValue conf = reply.value(QLatin1String("app_conf"));
    // A reply without the text leaves file and state untouched, and askRelays goes on to the next
    // host.
    if (!conf.isString())
        co_return false;
    const QStringList lines{conf.toString()};
    // Must end before the load, which reads the file rather than this text.
    co_await writeSecurelyAside(lines, QLatin1String(kAppConfFile));
    co_await loadAppConfFromFile(context);
    co_return true;
}

// The current host failed without a socket error: the first relay that hands out a configuration
// becomes the current host.
QCoro::Task<> askRelays(FeedbackContext context)
{
    // A copy, because a relay step applied inside takeAppConf can replace the list while the loop
    // runs.
    const QStringList relays = appData().mRelayList;
    for (const QString &host : relays) {
        if (host == appData().mServerHost)
            continue;
        const HttpReply reply = co_await askAppConf(host);
        if (reply.refusedToken()) {
            dropApiToken();
            continue;
        }
        const auto object = reply.ok() ? reply.jsonObject() : std::nullopt;
        if (object && co_await takeAppConf(*object, context)) {
            qCInfo(lcService) << "configuration taken from relay" << host;
            // Set after takeAppConf, whose relay step may have picked another host by its echo
            // time: the relay that delivered wins.
            appData().mServerHost = host;
            co_return;
        }
    }
}

} // namespace

ConfPlatform currentConfPlatform()
{
    if (!isMobile())
        return ConfPlatform::Desktop;
    return operatingSystemName() == QLatin1String("ios") ? ConfPlatform::Ios
                                                         : ConfPlatform::Android;
}

QString storeLink()
{
    switch (currentConfPlatform()) {
    case ConfPlatform::Android:
        return Settings::storeLinkAndroid();
    case ConfPlatform::Ios:
        return Settings::storeLinkIos();
    case ConfPlatform::Desktop:
        break;
    }
    return Settings::productWebSite();
}

namespace {

std::optional<QStringList> shippedAppConf()
{
    QFile source(QStringLiteral(":/assets/appv2.conf"));
    if (!source.open(QIODevice::ReadOnly)) {
        qCWarning(lcService) << "missing shipped configuration";
        return std::nullopt;
    }
    return QStringList{QString::fromUtf8(source.readAll())};
}

// The shipped configuration in place of a stored one that is of no use, written on the disk
// thread.
QCoro::Task<bool> restoreShippedAppConf()
{
    const std::optional<QStringList> shipped = shippedAppConf();
    if (!shipped)
        co_return false;
    co_return co_await writeSecurelyAside(*shipped, QLatin1String(kAppConfFile));
}

} // namespace

QCoro::Task<bool> loadAppConfFromFile(FeedbackContext context)
{
    try {
        const QString path = docPath(QLatin1String(kAppConfFile));
        // A file absent before the read just gives false; one that vanishes during the read is
        // taken as damaged and restored.
        if (path.isEmpty() || !QFile::exists(path))
            co_return false;
        QStringList lines = readSecurely(QLatin1String(kAppConfFile));
        if (!QFile::exists(path)) {
            // The reader removed a file it could not decipher whole (cut short, emptied, another
            // key). Without a configuration the program would have no alert rules and the main
            // timer would never reconnect the feed, so the shipped one takes its place at once.
            qCWarning(lcService) << "stored configuration damaged: the shipped one restored";
            if (!co_await restoreShippedAppConf())
                co_return false;
            lines = readSecurely(QLatin1String(kAppConfFile));
        }
        auto conf = AppConfText::parse(lines, currentConfPlatform());
        if (conf && conf->rules.empty()) {
            // Whole but without alert rules (a server's bad day, a damaged sync): as useless as
            // a damaged file, since no tick connects the feed while no rules are loaded.
            qCWarning(lcService) << "stored configuration holds no alert rules: the shipped one "
                                    "restored";
            if (!co_await restoreShippedAppConf())
                co_return false;
            // The restored text is not checked for rules a second time, so this cannot loop.
            conf = AppConfText::parse(readSecurely(QLatin1String(kAppConfFile)),
                                      currentConfPlatform());
        }
        if (!conf) {
            qCWarning(lcService) << "stored configuration does not start with its date";
            co_return false;
        }
        // Before the steps, which can wait long on a dialog: rules and date are then already in
        // place.
        applyMaps(*conf);
        for (const auto &step : conf->steps)
            co_await applyStep(step, context);
        co_return true;
    } catch (const std::exception &e) {
        // Catching here turns a throw from the parser or a step into a plain false; what was
        // applied before it stays applied.
        qCWarning(lcService) << "parsing the configuration failed:" << e.what();
        co_return false;
    }
}

bool storeShippedAppConf()
{
    const std::optional<QStringList> shipped = shippedAppConf();
    if (!shipped)
        return false;
    writeSecurely(*shipped, QLatin1String(kAppConfFile));
    return QFile::exists(docPath(QLatin1String(kAppConfFile)));
}

QCoro::Task<> loadAppConf(FeedbackContext context)
{
    AppData &app = appData();
    // Rules already loaded make a repeated call skip the file and go on to the server request.
    if (app.mRules.isEmpty())
        co_await loadAppConfFromFile(context);
    if (!app.mRules.isEmpty() && app.mGenSignals.isEmpty())
        loadStoredSignals();
    // Tested only after the local files are read, so an offline or signed-out start can still get
    // its rules and signals from them.
    if (!Connectivity::instance().isOnline() || app.mToken.isEmpty())
        co_return;
    const HttpReply reply = co_await askAppConf(app.mServerHost);
    // A refused token or a socket error ends the attempt here; other failures go on to the relays.
    if (reply.refusedToken()) {
        dropApiToken();
        co_return;
    }
    if (reply.failure == HttpReply::Failure::Socket) {
        qCInfo(lcService) << "configuration request: no connection," << reply.errorText;
        co_return;
    }
    const auto object = reply.ok() ? reply.jsonObject() : std::nullopt;
    if (!object) {
        qCInfo(lcService) << "configuration request failed:" << reply.status << reply.errorText;
        co_await askRelays(context);
        co_return;
    }
    if (app.mShowDekstopTip > 0 && object->contains(QLatin1String("dsk")))
        app.mShowDekstopTip = 0;
    co_await takeAppConf(*object, context);
}

QCoro::Task<bool> checkForUpdate(QString version, bool minimum)
{
    AppData &app = appData();
    if (!app.mPackageVersion)
        app.mPackageVersion = runningVersion();
    // An empty result means a malformed version, which is logged and then handled as not newer.
    const auto newer = isNewerVersion(version, *app.mPackageVersion);
    if (newer && *newer) {
        // An optional newer version leaves an earlier requirement standing: with 1.0 running, a
        // minimum of 1.2 sets the flag and a current version of 1.5 does not clear it.
        if (minimum)
            app.mMustUpgrade = true;
        co_return true;
    }
    if (!newer)
        qCWarning(lcService) << "malformed version" << version << "against" << *app.mPackageVersion;
    app.mMustUpgrade = false;
    co_return false;
}

QCoro::Task<> updateBestServer()
{
    if (!isMobile())
        co_return;
    AppData &app = appData();
    if (app.mRelayList.isEmpty()) {
        qCWarning(lcService) << "no relay hosts to probe";
        co_return;
    }
    try {
        // Both the upper limit and the best time so far: an echo of 10000 ms or more never wins.
        // The comparison is strict, so a tie keeps the earlier host; times of 80, 45 and 45 ms
        // pick the second.
        qint64 bestMs = 10000;
        std::optional<QString> best;
        // A copy, since each ping suspends and the list may be replaced meanwhile.
        const QStringList relays = app.mRelayList;
        for (const QString &host : relays) {
            // The echo goes to the machine; a port belongs to the service, not to the probe.
            const auto roundTrip = co_await IcmpProbe::instance().ping(host.section(':', 0, 0));
            if (roundTrip && *roundTrip < bestMs) {
                bestMs = *roundTrip;
                best = host;
            }
        }
        if (best) {
            qCInfo(lcService) << "fastest relay" << *best << bestMs << "ms";
            app.mServerHost = *best;
        }
    } catch (const std::exception &e) {
        qCWarning(lcService) << "relay probe failed:" << e.what();
    }
}

namespace {
UpdatePrompt &installedUpdatePrompt()
{
    static UpdatePrompt prompt;
    return prompt;
}
} // namespace

void setUpdatePrompt(UpdatePrompt prompt)
{
    installedUpdatePrompt() = std::move(prompt);
}

QCoro::Task<> ackAlertUpdate(FeedbackContext context, QString link)
{
    // An empty function tests false, so passing one to setUpdatePrompt takes the dialog away
    // again.
    if (const UpdatePrompt &prompt = installedUpdatePrompt()) {
        co_await prompt(context, link);
        co_return;
    }
    qCInfo(lcService) << "an update is offered:" << link;
}
