#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The platform whose version lines a configuration is read for.
enum class ConfPlatform { Android, Ios, Desktop };

// The app configuration text as the server hands it out and the program ships it: a date line,
// relay ids, version lines per platform, signal-key aliases and alert-rule groups. Parsing is pure;
// applying the result to the global state (and the prompts a version line asks for) is the loader's.
class AppConfText
{
public:
    // A line whose effect depends on its place in the file: the relay list and the version
    // lines are applied in file order, since the version line read last decides the upgrade flag.
    struct Step
    {
        enum class Kind { Relay, MinVersion, CurVersion };
        Kind kind;
        QString version;    // the version text of a version line
        QStringList relays; // the relay ids of a relay line, unsafe ones dropped
    };

    // Parses lines of one configuration; nullopt when the first line is not a date number.
    [[nodiscard]] static std::optional<AppConfText> parse(const QStringList &lines,
                                                          ConfPlatform platform);

    qint64 date = 0;
    std::vector<Step> steps;
    QList<QPair<QString, QString>> tradeKeys; // signal key id -> trade key, in file order
    QList<QPair<QString, QStringList>> rules; // alert-rule group -> series names, in file order
    int malformedRelayLines = 0;
    int droppedRelayIds = 0;

private:
    void readLine(const QString &line, ConfPlatform platform);
    bool readVersionLine(const QString &line, ConfPlatform platform);
    void readTradeKey(const QString &line);
    void readRelay(const QString &line);
    int mCurrentGroup = -1;
};

// A relay id names a host only as one label between the relay prefix and the service domain:
// ASCII letters, digits and "-", nothing that could end the host or start another (".", "/",
// ":", "@", "#", "?", blanks ...).
[[nodiscard]] bool isRelayId(QStringView id);

// A whole number of decimal digits and nothing else (no sign, no blanks, no other base): the
// dates, times and ids of the configuration, signals, analytics and accounts, none of which is
// ever negative.
[[nodiscard]] std::optional<qint64> parseDecimal(QStringView text);

// Whether the configured version x.y.z is newer than the running one; nullopt when either is not
// three decimal numbers joined by ".".
[[nodiscard]] std::optional<bool> isNewerVersion(const QString &configured, const QString &running);
