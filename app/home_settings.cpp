// The home page's persistence: first-start copies, the account of phones, the preferences, the
// stored chart windows and the symbol lists.
#include "platform/connectivity.h"
#include "platform/platform.h"
#include "platform/secure_store.h"
#include "core/async.h"
#include "core/file_work.h"
#include "core/preferences.h"
#include "core/readers/sym_list.h"
#include "core/secure_file.h"
#include "core/wall_clock.h"
#include "core/zlib_inflate.h"
#include "market/download.h"
#include "service/app_config.h"
#include "service/appdata.h"
#include "service/push_topics.h"
#include "service/sign_in.h"
#include "service/site_dashboard.h"
#include "chart/window/chart_window.h"
#include "chart/window/layout_store.h"
#include "chart/window/mdi_controller.h"
#include "app/home_page.h"
#include "app/log.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace {

QString docPath(const QString &name)
{
    return ensureDocDir() + QLatin1Char('/') + name;
}

// The bytes go to a temporary file that commit() renames over path, so a failure leaves the former
// file whole. The result of write() needs no check of its own: QSaveFile remembers a write error,
// and commit() then returns false.
bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

// Copies a shipped gzip asset into the documents folder, inflated and as it is.
bool copyGzAsset(const QString &asset, const QString &plainName, const QString &gzName)
{
    QFile source(asset);
    if (!source.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp) << "missing asset" << asset;
        return false;
    }
    const QByteArray packed = source.readAll();
    const std::optional<QByteArray> plain = inflateStream(packed, ZlibFormat::Gzip, downloadCap(plainName));
    if (!plain) {
        qCWarning(lcApp) << "damaged asset" << asset;
        return false;
    }
    // The order matters: firstStartCopies() looks only for the gz name, so that file comes last.
    // Should the plain copy fail, the gz is not written and the next start tries again.
    return writeWhole(docPath(plainName), *plain) && writeWhole(docPath(gzName), packed);
}

// The copies a first start makes; true when all three were made.
bool firstStartCopies()
{
    int made = 0;
    int needed = 0;
    try {
        if (!QFileInfo::exists(docPath(QStringLiteral("symlist.gz")))) {
            ++needed;
            made += copyGzAsset(QStringLiteral(":/assets/symlist.gz"), QStringLiteral("symlist"),
                                QStringLiteral("symlist.gz"));
        }
        if (!QFileInfo::exists(docPath(QStringLiteral("syminfo.gz")))) {
            ++needed;
            made += copyGzAsset(QStringLiteral(":/assets/syminfo.gz"), QStringLiteral("syminfo"),
                                QStringLiteral("syminfo.gz"));
        }
        if (!QFileInfo::exists(docPath(QLatin1String(kAppConfFile)))) {
            ++needed;
            made += storeShippedAppConf();
        }
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "first-start copy failed:" << e.what();
        return false;
    }
    // A folder that lacks only syminfo.gz gives needed 1 and made 1, hence false: a missing file
    // is replaced at any start, but only a folder with none of the three counts as a first start.
    return needed == 3 && made == 3;
}

void dropOldPlainConf()
{
    const QString path = docPath(QStringLiteral("appv2.conf"));
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}

void readStoredDashboard()
{
    QFile file(docPath(QStringLiteral("market_info")));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return;
    appData().mDashboard = std::make_unique<SiteDashboard>(QString::fromUtf8(file.readAll()));
}

// Fills AppData from the secure store, one await per key. Values read before an exception stay set
// and the later ones keep what they had, so a failure ends in a partly filled account and a log
// line, not in an aborted start.
QCoro::Task<> readAccount(bool firstStart)
{
    SecureStore &store = SecureStore::instance();
    AppData &app = appData();
    // A lambda coroutine reaches its captures through the lambda object, so text must outlive its
    // calls; each one is awaited below before text goes out of scope. An absent key reads as an
    // empty string.
    auto text = [&store](const QString &key) -> QCoro::Task<QString> {
        co_return (co_await store.read(key)).value_or(QString());
    };
    try {
        app.mEmail = co_await text(QStringLiteral("email"));
        app.mPsw = co_await text(QStringLiteral("psw"));
        app.mDisplayName = co_await text(QStringLiteral("displayName"));
        app.mPhotoUrl = co_await text(QStringLiteral("photoUrl"));
        if (!app.mEmail.isEmpty()) {
            // The provider is filed with the e-mail address itself as the key. Only its first
            // letter is kept, which connectOrSignIn() compares with "E"; an empty entry leaves
            // mProvider untouched.
            const std::optional<QString> provider = co_await store.read(app.mEmail);
            if (provider && !provider->isEmpty())
                app.mProvider = provider->left(1);
        }
        app.mManualLogin = (co_await text(QStringLiteral("manualLogin"))) == QLatin1String("1");
        app.mToken = co_await text(QStringLiteral("api_token"));
        // The secure store can hold a token although the documents folder had none of its files.
        // The topics are then fetched, with one second try when the first returns false.
        if (firstStart && !app.mToken.isEmpty()) {
            if (!co_await getTopics(true))
                co_await getTopics(true);
        }
        app.mUserId = co_await text(QStringLiteral("userId"));
        // Only a stored "0" changes the setting: an absent key keeps the value AppData already
        // has.
        if ((co_await text(QStringLiteral("legacyAccSupport"))) == QLatin1String("0"))
            app.mLegacyAccSupport = false;
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "secure store read failed:" << e.what();
    }
}

// Each key is tested first because value() of an absent one would convert to false, 0 or an empty
// list and overwrite what AppData holds by default.
void readPreferences()
{
    const preferences::Reader prefs;
    AppData &app = appData();
    if (prefs.contains(QStringLiteral("signalsOption")))
        app.mSignalsNotiOption = prefs.value(QStringLiteral("signalsOption")).toBool();
    if (prefs.contains(QStringLiteral("vnSignalsOption")))
        app.mVNSignalsNotiOption = prefs.value(QStringLiteral("vnSignalsOption")).toBool();
    if (prefs.contains(QStringLiteral("symHistory")))
        app.mSymHistory = prefs.value(QStringLiteral("symHistory")).toStringList();
    if (prefs.contains(QStringLiteral("showDekstopTip")))
        app.mShowDekstopTip = prefs.value(QStringLiteral("showDekstopTip")).toLongLong();
    if (!isMobile()) {
        if (prefs.contains(QStringLiteral("userId")))
            app.mUserId = prefs.value(QStringLiteral("userId")).toString();
        if (prefs.contains(QStringLiteral("width")))
            app.mWindowWidth = prefs.value(QStringLiteral("width")).toDouble();
        if (prefs.contains(QStringLiteral("height")))
            app.mWindowHeight = prefs.value(QStringLiteral("height")).toDouble();
    }
    if (prefs.contains(QStringLiteral("lastRefreshAnaSiggen")))
        app.mLastRefreshAnaSiggen = prefs.value(QStringLiteral("lastRefreshAnaSiggen")).toLongLong();
    if (prefs.contains(QStringLiteral("watchlist")))
        app.mWatchList = prefs.value(QStringLiteral("watchlist")).toStringList();
}

std::vector<ChartWindowSetting> readWindowRecords()
{
    const preferences::Reader prefs;
    std::optional<QString> layout;
    if (prefs.contains(layoutPreferenceKey))
        layout = prefs.value(layoutPreferenceKey).toString();
    StoredLayout stored = readStoredLayout(layout, ensureDocDir());
    // Runs after readPreferences(), so a tip value found in a legacy layout replaces the one just
    // read from the preferences.
    if (stored.legacy) {
        appData().setUpBarColor(stored.legacy->upBarColor);
        appData().setDownBarColor(stored.legacy->downBarColor);
        if (stored.legacy->showDesktopTip)
            appData().mShowDekstopTip = *stored.legacy->showDesktopTip;
    }
    return std::move(stored.records);
}

// Notes a preference that is absent or holds another value, so an unchanged layout is never
// rewritten.
void noteIfChanged(QVariantMap &changes, const preferences::Reader &prefs, const QString &key,
                   const QVariant &value)
{
    if (prefs.contains(key) && prefs.value(key) == value)
        return;
    changes.insert(key, value);
}

// What a save must write: the kept preferences that differ from the stored ones.
QVariantMap changedPreferences()
{
    AppData &app = appData();
    QVariantMap changes;
    const preferences::Reader prefs;
    if (!app.mSymHistory.isEmpty()) {
        // Above 30 entries the front of the list is cut and the last 25 stay: 31 entries give
        // mid(6), while 30 are left alone. The gap avoids a cut at each new symbol. AppData's own
        // list shrinks, not just the stored copy.
        if (app.mSymHistory.size() > 30)
            app.mSymHistory = app.mSymHistory.mid(app.mSymHistory.size() - 25);
        noteIfChanged(changes, prefs, QStringLiteral("symHistory"), app.mSymHistory);
    }
    noteIfChanged(changes, prefs, QStringLiteral("showDekstopTip"), app.mShowDekstopTip);
    if (!isMobile()) {
        if (!app.mUserId.isEmpty() && !app.mToken.isEmpty())
            noteIfChanged(changes, prefs, QStringLiteral("userId"), app.mUserId);
        if (app.mWindowWidth)
            noteIfChanged(changes, prefs, QStringLiteral("width"), *app.mWindowWidth);
        if (app.mWindowHeight)
            noteIfChanged(changes, prefs, QStringLiteral("height"), *app.mWindowHeight);
    }
    // Without a controller there is no layout to describe. The key then stays out of the map,
    // layoutShownDiffers() is false and the stored windows are kept.
    if (app.mMdiController)
        noteIfChanged(changes, prefs, layoutPreferenceKey, layoutText(*app.mMdiController));
    return changes;
}

// Moving a window, resizing or zooming it, dragging the split or the depth table mark nothing
// unsaved; a save (at quit, on a desktop every minute) still writes the layout as it is shown.
bool layoutShownDiffers(const QVariantMap &changes)
{
    return changes.contains(layoutPreferenceKey);
}

} // namespace

// The order is part of the job: the copies come before what reads them, the account before
// getSymListInfo(), which gives up without a token, and the preferences before the windows. An
// exception in one of the try blocks is logged and the steps after that block still run.
QCoro::Task<std::vector<ChartWindowSetting>> MyHomePageState::readSettings()
{
    QPointer<MyHomePageState> self(this);
    bool firstStart = false;
    try {
        ensureDocDir();
        co_await getDeviceId();
        firstStart = firstStartCopies();
        dropOldPlainConf();
        readStoredDashboard();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "start-up files:" << e.what();
    }
    if (isMobile())
        co_await readAccount(firstStart);
    // The page can be destroyed during the awaits above, and getSymListInfo() is a member. What
    // follows touches only AppData and the stores, so it needs no such check.
    if (self)
        detach(getSymListInfo());
    try {
        appData().mAnalytics = readSecurely(QStringLiteral("analytics.md5"));
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "stored analytics:" << e.what();
    }
    readPreferences();
    co_return readWindowRecords();
}

QCoro::Task<> MyHomePageState::writeSettings()
{
    // A comparison with the store while the disk thread writes it would wait for that write.
    co_await fileWorkEnded(preferences::storePath());
    AppData &app = appData();
    QVariantMap changes;
    try {
        ensureDocDir();
        changes = changedPreferences();
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "settings not saved:" << e.what();
        co_return;
    }
    // Other differences ride along but start no save: a changed width alone waits in AppData until
    // the flag is set or the layout differs.
    if (!app.mToSaveSetting && !layoutShownDiffers(changes))
        co_return;
    // Cleared before the wait for the disk, not after: a change made meanwhile sets it again, and
    // the next save picks it up.
    app.mToSaveSetting = false;
    if (changes.isEmpty())
        co_return;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        preferences::set(it.key(), it.value());
    // The sync to disk takes as long as the disk does: the interface thread goes on meanwhile.
    if (!co_await preferences::stored()) {
        qCWarning(lcApp) << "settings not saved";
        appData().mToSaveSetting = true;
    }
}

// Does the work of writeSettings() without suspending, so the store has been written, or the
// failure logged, by the time it returns.
void MyHomePageState::writeSettingsNow()
{
    AppData &app = appData();
    // A periodic save still waiting for the disk cleared the flag for values that may have
    // changed again since: what is shown now is compared with what it handed over.
    if (preferences::anyHandedOver())
        app.mToSaveSetting = true;
    try {
        ensureDocDir();
        // Compared with what was handed over last, so a periodic save still queued on the disk
        // thread is taken over: it finds nothing left to write after this.
        const QVariantMap changes = changedPreferences();
        if (!app.mToSaveSetting && !layoutShownDiffers(changes))
            return;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            preferences::set(it.key(), it.value());
        // An empty map is no reason to return here: values a periodic save handed over may still
        // be waiting for the disk, and this call writes them. A failure is thrown to the catch
        // below, past the line that clears the flag.
        if (!preferences::storeNow())
            throw std::runtime_error("the preference store cannot be written");
        app.mToSaveSetting = false;
    } catch (const std::exception &e) {
        qCWarning(lcApp) << "settings not saved:" << e.what();
    }
}

QCoro::Task<> MyHomePageState::parseSymListData()
{
    QFile file(docPath(QStringLiteral("symlist")));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcApp) << "no symbol list";
        co_return;
    }
    // A file beyond the bound of a symbol list is kept out of memory; the next download
    // replaces it.
    if (file.size() > kSymListCap) {
        qCWarning(lcApp) << "symbol list larger than" << kSymListCap << "bytes: not read";
        co_return;
    }
    SymLists lists = parseSymList(file.readAll(), wallClockToday().year() % 100);
    AppData &app = appData();
    // All three come from one parse and are replaced without an await in between, so no other
    // coroutine on this thread sees an index that belongs to another list.
    app.mSymsName = std::move(lists.local);
    app.mFxSymsName = std::move(lists.world);
    app.mSymLetterIndex = std::move(lists.letterIndex);
    co_return;
}

// The local list is parsed first, so the names are there even offline or signed out; those two
// cases end the method before a download starts.
QCoro::Task<> MyHomePageState::getSymListInfo()
{
    QPointer<MyHomePageState> self(this);
    const QString symlist = docPath(QStringLiteral("symlist"));
    if (appData().mSymsName.isEmpty() && QFileInfo::exists(symlist))
        co_await parseSymListData();
    if (!self)
        co_return;
    if (isMobile() && !Connectivity::instance().isOnline())
        co_return;
    if (appData().mToken.isEmpty())
        co_return;
    auto sizeOf = [](const QString &name) -> qint64 {
        const QFileInfo info(docPath(name));
        return info.isFile() ? info.size() : 0;
    };
    detach(downloadFile(QString(), QStringLiteral("symlist.gz"), true,
                        sizeOf(QStringLiteral("symlist.gz"))));
    // Days 5, 10 and so on to 30 qualify; 31 % 5 is 1. The flag goes up before the download
    // starts, so a further call on that day starts no second one.
    if (wallClockToday().day() % 5 == 0 && !symInfoFetched) {
        symInfoFetched = true;
        detach(downloadFile(QString(), QStringLiteral("syminfo.gz"), true,
                            sizeOf(QStringLiteral("syminfo.gz"))));
    }
}
