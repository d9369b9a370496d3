#pragma once
#include "core/bar_draw_size.h"
#include "core/feed_subscription.h"
#include "core/trade.h"
#include "market/adj_info.h"
#include "screens/sym_info_view.h"

#include <QChar>
#include <QColor>
#include <QMap>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWebSocket>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AccountState;
class MdiController;
class MyHomePageState;
class SiteDashboard;
class Symbol;
class SymLevels;

// The feed socket may be dropped from inside one of its own signals, so it is deleted later.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};
using FeedChannel = std::unique_ptr<QWebSocket, DeleteLater>;

// The one global state of the program, shared by every subsystem on the user-interface thread.
// Each persistent value has its own preference key, secure-store key or file; the object itself
// is never saved.
class AppData
{
public:
    static AppData &instance();

    AppData(const AppData &) = delete;
    AppData &operator=(const AppData &) = delete;

    // Fields, in the order the other subsystems know them.
    QString mServerHost;
    QStringList mSymsName;
    QStringList mFxSymsName;
    QMap<QChar, qint64> mSymLetterIndex;
    qint64 mTick = 0;
    FeedChannel mChannel;
    std::optional<FeedSubscription> mSubscription;
    QString mEmail;
    QString mPsw;
    QString mDisplayName;
    QString mPhotoUrl;
    bool mManualLogin = false;
    bool mLegacyAccSupport = true;
    qint64 mAuthenLoginCounter = 0;
    qint64 m_yyyymmddAdjInfoUpdate = 0;
    qint64 mYmdAdj = 0;
    std::map<QString, AdjInfo> mSymAdjInfo;
    std::optional<QString> mProvider;
    bool mAnonymousRejected = false;
    QPointer<MyHomePageState> mHomeState;
    QStringList mRelayList;
    std::optional<QString> mFirebaseToken;
    std::optional<double> mWLabel;
    std::optional<double> mHLabel;
    SymInfoView mSymInfoView;
    QMap<QString, QStringList> mRules;
    std::optional<QStringList> mTopics;
    const std::array<BarDrawSize, 5> mBARDRAWSZ;
    const std::array<double, 21> mPriceSteps;
    std::optional<QString> mDir;
    QStringList mGenSignals;
    std::map<QString, std::vector<Trade>> mTrades;
    QMap<QString, QString> mTradeKey;
    QColor mUpBarColor = Qt::white;
    QColor mDownBarColor = Qt::black;
    double mUpBarLuminance = 1.0;
    double mDownBarLuminance = 0.0;
    bool mMustUpgrade = false;
    std::optional<QString> mPackageVersion;
    QString mUserId;
    QStringList mAnalytics;
    QString mToken;
    qint64 mAppConfDate = 0;
    bool mBusyAuthenLogin = false;
    bool mSignalsNotiOption = true;
    bool mVNSignalsNotiOption = true;
    QStringList mSymHistory;
    QString mDeviceID;
    qint64 mDesktopLoginTick = -1;
    qint64 mShowDekstopTip = 1;
    qint64 mRateLimitTick = -60;
    qint64 mLoginTick = 0;
    qint64 mDesktopTokenTick = -1000;
    std::unique_ptr<MdiController> mMdiController;
    bool mNetworking = true;
    std::optional<double> mWindowWidth;
    std::optional<double> mWindowHeight;
    bool mToSaveSetting = false;
    qint64 mLastDataTick = 0;
    std::map<QString, std::shared_ptr<SymLevels>> mSymLevels;
    qint64 mLastRefreshAnaSiggen = 0;
    std::unique_ptr<SiteDashboard> mDashboard;
    QStringList mWatchList;
    std::optional<QSizeF> mScrSz;
    QMap<qint64, QString> mAnaStages;

    // The feed counts as connected exactly while both the socket and its listener are set.
    [[nodiscard]] bool isFeedConnected() const { return mChannel && mSubscription.has_value(); }

    // The instrument of every chart window that has one, in window order (front window last).
    // A copy, so windows that open or close meanwhile do not disturb the caller.
    [[nodiscard]] std::vector<std::shared_ptr<Symbol>> symbols() const;
    // The latest user action on any chart, 0 without windows.
    [[nodiscard]] qint64 getLastUserActionTick() const;
    void setUpBarColor(const QColor &colour);
    void setDownBarColor(const QColor &colour);

    // Feed session (core/appdata_feed.cpp, core/feed_dispatch.cpp).
    QCoro::Task<> logIn(QPointer<QWidget> context = {});
    void logOut();
    QCoro::Task<> forceLogOut();
    void onData(const QString &text);
    void onData(const QByteArray &frame);

    // Sign-in (core/sign_in.cpp); resetAcc lives with the constructor that needs it.
    QCoro::Task<> authenV8(QPointer<QWidget> context, QString provider,
                           AccountState *state = nullptr);
    QCoro::Task<bool> authenTo(QString host, QPointer<QWidget> context, QString provider,
                               AccountState *state);
    QCoro::Task<> authenDesktop(QPointer<QWidget> context = {});
    void resetAcc();

    // Signal and analytics stores (core/signal_store.cpp).
    QCoro::Task<qint64> pullAnaSiggen();
    qint64 addGenSignal(const QString &line);
    void addAna(const QStringList &lines);

private:
    AppData();
    ~AppData();
};

// The one AppData, created with its initial values on first use.
AppData &appData();

// Relative luminance of an sRGB colour as WCAG 2 defines it: 0 for black, 1 for white.
[[nodiscard]] double relativeLuminance(const QColor &colour);

// A world-market code: the world list holds it exactly (without its leading "1").
[[nodiscard]] bool isFx(const QString &code);
