#pragma once
#include "market/symbol_window.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

// The documents folder that every file of the program lives in: the platform's documents
// directory on phones, its subfolder "Tarnwell" on desktops (created when missing). Throws
// std::runtime_error when the platform gives none or it cannot be created.
[[nodiscard]] QString getAppDocDir();
// AppData::mDir, filled by getAppDocDir the first time.
QString ensureDocDir();

// A new request token of a device without an API token.
[[nodiscard]] QString getTCfg();

// Fetches the gzip file name of the server folder dir and stores it inflated in the documents
// folder (and, with keepGz, also as it came). True only when it was received and stored.
// window shows the progress on its status line. Never throws.
QCoro::Task<bool> downloadFile(QString dir, QString name, bool keepGz = false, qint64 minSz = 0,
                               bool onlyFresh = false, QPointer<SymbolWindow> window = {});

// The most a downloaded file of this local name may inflate to: a symbol list or the symbol
// descriptions a few thousand codes long, a bar file one record a minute (a quarter hour for
// ".m15") from the first date a bar may carry up to today. Anything larger is refused and the
// file held before is kept.
[[nodiscard]] qsizetype downloadCap(const QString &localName);

// Stores the gzip bytes of a download under its name (a world-market "1" dropped) in the
// documents folder: inflated, piece by piece under the cap of its kind, and with keepGz also as
// they came. A refused or damaged stream keeps the files held before. Lets the event loop run
// between the pieces of a large file.
QCoro::Task<bool> storeDownload(QString name, QByteArray gz, bool keepGz);

// The first tick after the hold that a refused download (429) puts on every download.
[[nodiscard]] qint64 downloadHoldEndTick();

// The status line text of a download's progress: "ABC 37%", or "ABC 20480b" without a total.
[[nodiscard]] QString downloadProgressText(const QString &name, qint64 received, qint64 total);
