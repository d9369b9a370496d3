// tarnwell-devserver: a local market-data server for running and testing
// the program over TLS on loopback. Started, it prints one line
//   devserver-ready port=P control=C ca=PATH hosts=H1,H2 demo-user=ID demo-token=T data=DIR
// that scripts and tests parse; see --help for the flags.
#include "tools/devserver/compression.h"
#include "tools/devserver/control_server.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/universe.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>

using namespace devserver;

namespace {

// Writes both symbol files into an existing folder and stops at the first failure, so the first
// file may be new while the second is not.
bool writeAssets(const QString &dir)
{
    const Universe &u = Universe::instance();
    const std::pair<const char *, QByteArray> files[] = {{"symlist.gz", gzipCompress(u.symListText())},
                                                         {"syminfo.gz", gzipCompress(u.symInfoText())}};
    for (const auto &[name, bytes] : files) {
        QSaveFile f(QDir(dir).filePath(QLatin1String(name)));
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed or
        // short write leaves a file already there unchanged.
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
            return false;
    }
    return true;
}

// The word "relays" stands for four loopback addresses; other text is split at commas. Empty parts
// are skipped, so "a,,b" gives two hosts and an empty text none. The entries are not checked here.
QStringList expandHosts(const QString &spec)
{
    if (spec == QLatin1String("relays"))
        return {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"),
                QStringLiteral("127.0.0.4")};
    return spec.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

int main(int argc, char **argv)
{
    // Has to exist before the parser processes the arguments and before the servers use the event
    // loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwell-devserver"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Local market-data server for running and testing Tarnwell."));
    p.addHelpOption();
    const QCommandLineOption hosts(QStringLiteral("hosts"),
                                   QStringLiteral("Addresses to serve, comma-separated, or 'relays' for 127.0.0.1-4."),
                                   QStringLiteral("list"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on every host (0: pick)."),
                                  QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption controlPort(QStringLiteral("control-port"),
                                         QStringLiteral("Port of the loopback control interface (0: pick)."),
                                         QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data folder (certificates, accounts)."),
                                  QStringLiteral("dir"), QStringLiteral("devserver-data"));
    // Declared without a value name, so it is a plain switch: only isSet matters, as with
    // lenient-sign-in.
    const QCommandLineOption demo(QStringLiteral("demo"),
                                  QStringLiteral("Link any desktop that asks with the demo user id."));
    const QCommandLineOption now(QStringLiteral("now"), QStringLiteral("Start the market clock (UTC+7) at this time."),
                                 QStringLiteral("yyyymmddhhmmss"));
    const QCommandLineOption relayIds(QStringLiteral("relay-ids"),
                                      QStringLiteral("Ids of the configuration's relay line (default: last octets)."),
                                      QStringLiteral("list"));
    const QCommandLineOption posKey(QStringLiteral("pos-key"), QStringLiteral("Key of the sign-in field scramble."),
                                    QStringLiteral("text"));
    const QCommandLineOption lenient(QStringLiteral("lenient-sign-in"),
                                     QStringLiteral("Accept sign-in fields that do not decode with the key."));
    // This option and the other numeric ones after it have no default here; the defaults live in
    // ServerOptions and are replaced only when the flag is given.
    const QCommandLineOption minuteDays(QStringLiteral("minute-days"),
                                        QStringLiteral("Days in a downloaded one-minute file."), QStringLiteral("n"));
    const QCommandLineOption historyDays(QStringLiteral("history-days"),
                                         QStringLiteral("Days in a downloaded fifteen-minute file."),
                                         QStringLiteral("n"));
    const QCommandLineOption zlib(QStringLiteral("zlib-threshold"),
                                  QStringLiteral("Compress bar frames larger than this many bytes."), QStringLiteral("n"));
    const QCommandLineOption live(QStringLiteral("live-interval"),
                                  QStringLiteral("Milliseconds between live rounds."), QStringLiteral("ms"));
    const QCommandLineOption appConf(QStringLiteral("appconf"),
                                     QStringLiteral("Configuration file to serve (dated today, relays replaced)."),
                                     QStringLiteral("file"));
    const QCommandLineOption control(QStringLiteral("control"),
                                     QStringLiteral("Control command to apply at start (repeatable)."),
                                     QStringLiteral("command"));
    const QCommandLineOption assets(QStringLiteral("write-assets"),
                                    QStringLiteral("Write symlist.gz and syminfo.gz to the folder and exit."),
                                    QStringLiteral("dir"));
    p.addOptions({hosts, port, controlPort, data, demo, now, relayIds, posKey, lenient, minuteDays, historyDays, zlib,
                  live, appConf, control, assets});
    // Does not return for --help or an unknown option: it prints its text and ends the process.
    p.process(app);

    // Handled before any server object is made, so writing the files opens no port. The exit code
    // tells a script whether both were written.
    if (p.isSet(assets))
        return writeAssets(p.value(assets)) ? 0 : 1;

    ServerOptions o;
    o.hosts = expandHosts(p.value(hosts));
    // Text that is not a number becomes 0, which asks for a free port. Only the low 16 bits are
    // kept, so 70000 would become 4464.
    o.port = quint16(p.value(port).toUInt());
    o.controlPort = quint16(p.value(controlPort).toUInt());
    // Made absolute because the path is printed in the ready line, and its reader may run in
    // another working folder.
    o.dataDir = QDir(p.value(data)).absolutePath();
    o.demo = p.isSet(demo);
    o.now = p.value(now);
    o.relayIds = p.value(relayIds);
    // The isSet tests protect the defaults: value() of a flag not given is an empty text, which
    // would replace the key here and turn into 0 for the numbers below.
    if (p.isSet(posKey))
        o.posKey = p.value(posKey);
    // The flag is the reverse of the option: sign-in is strict unless leniency is asked for.
    o.strictSignIn = !p.isSet(lenient);
    if (p.isSet(minuteDays))
        o.minuteDays = p.value(minuteDays).toInt();
    if (p.isSet(historyDays))
        o.historyDays = p.value(historyDays).toInt();
    if (p.isSet(zlib))
        o.zlibThreshold = p.value(zlib).toInt();
    if (p.isSet(live))
        o.liveIntervalMs = p.value(live).toInt();
    o.appConfFile = p.value(appConf);
    // values() returns each use of the repeatable flag, in the order of the command line.
    o.controls = p.values(control);

    // Declared before the control server, which is given a reference to it: locals are destroyed
    // in reverse order, so the control server goes first.
    DevServer server(o);
    // On failure the reason goes to stderr and the exit code is 1. No ready line appears on
    // stdout, so a script must also watch for the process ending.
    if (!server.start()) {
        std::fprintf(stderr, "tarnwell-devserver: %s\n", qPrintable(server.error()));
        return 1;
    }
    ControlServer ctl(server);
    // Started second, so a control port that cannot be opened ends the program although the market
    // server is already up.
    if (!ctl.start(o.controlPort)) {
        std::fprintf(stderr, "tarnwell-devserver: control port: %s\n", qPrintable(ctl.errorString()));
        return 1;
    }
    // Printed only once both servers have started. The ports are read back from the servers, since
    // with 0 the actual number is known only then.
    std::printf("devserver-ready port=%u control=%u ca=%s hosts=%s demo-user=%lld demo-token=%s data=%s\n",
                unsigned(server.port()), unsigned(ctl.serverPort()), qPrintable(server.caPath()),
                qPrintable(o.hosts.join(QLatin1Char(','))), static_cast<long long>(server.accounts().demo().id),
                qPrintable(server.accounts().demoToken()), qPrintable(o.dataDir));
    // Output to a pipe is normally held in a buffer, and exec() below keeps the process running:
    // without the flush a waiting script might never see the line.
    std::fflush(stdout);
    return app.exec();
}
