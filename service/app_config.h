#pragma once
#include "core/readers/app_conf_text.h"
#include "core/user_feedback.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

// The app configuration: which relay hosts exist, which program versions are current or still
// allowed, the signal-key aliases and the alert rules. It ships with the program, is stored
// encrypted on the device and is replaced by newer versions from the server.

inline constexpr const char *kAppConfFile = "appv2.conf.md5";
inline constexpr const char *kSignalsFile = "gensigs.md5";
// How long the configuration request waits for each host.
inline constexpr std::chrono::milliseconds kAppConfTimeout{5000};

// Parses the stored configuration if no alert rules are loaded, files the stored signals once,
// then asks the server for a newer configuration, falling back over the relay hosts.
QCoro::Task<> loadAppConf(FeedbackContext context);
// Parses the stored configuration into the global state; false when there is none or it does
// not start with its date. A stored file that cannot be deciphered whole, or that holds no alert
// rules, is replaced by the shipped configuration, which is parsed instead. Version lines may
// prompt for an upgrade.
QCoro::Task<bool> loadAppConfFromFile(FeedbackContext context);
// Stores the configuration shipped with the program as the device's own; false when the asset is
// missing or the file could not be written.
bool storeShippedAppConf();
// Whether the version is newer than the running program's; with `minimum` a newer version makes
// the upgrade required. Any version line that is not newer clears the requirement.
QCoro::Task<bool> checkForUpdate(QString version, bool minimum);
// The optional-update dialog: "update now" opens the link, "later" only closes it. The shell
// installs the dialog; without one the offer is only logged.
QCoro::Task<> ackAlertUpdate(FeedbackContext context, QString link);
using UpdatePrompt = std::function<QCoro::Task<>(FeedbackContext context, QString link)>;
void setUpdatePrompt(UpdatePrompt prompt);
// On phones: makes the relay host that answers an ICMP echo fastest the current host.
QCoro::Task<> updateBestServer();

// The platform whose version lines apply to this run.
[[nodiscard]] ConfPlatform currentConfPlatform();
// The store page (phones) or web site (desktops) that an upgrade leads to.
[[nodiscard]] QString storeLink();
