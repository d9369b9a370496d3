#pragma once
#include "core/core_state.h"
#include "core/readers/signal_lines.h"
#include "core/readers/trade_map.h"
#include "core/upper_owned.h"
#include "core/user_feedback.h"
#include "market/market_state.h"
#include "analysis/levels/sym_levels_store.h"
#include "service/alert_rules.h"
#include "service/feed_subscription.h"
#include "service/sym_info_view.h"

#include <QChar>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWebSocket>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AccountState;
class MdiController;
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
    QString &mServerHost = marketState().mServerHost;
    QStringList mSymsName;
    QStringList &mFxSymsName = marketState().mFxSymsName;
    QMap<QChar, qint64> mSymLetterIndex;
    qint64 &mTick = coreState().mTick;
    FeedChannel mChannel;
    std::optional<FeedSubscription> mSubscription;
    QString &mEmail = marketState().mEmail;
    QString mPsw;
    QString mDisplayName;
    QString mPhotoUrl;
    bool mManualLogin = false;
    bool mLegacyAccSupport = true;
    qint64 mAuthenLoginCounter = 0;
    qint64 &m_yyyymmddAdjInfoUpdate = marketState().m_yyyymmddAdjInfoUpdate;
    qint64 &mYmdAdj = marketState().mYmdAdj;
    std::map<QString, AdjInfo> &mSymAdjInfo = marketState().mSymAdjInfo;
    std::optional<QString> mProvider;
    bool mAnonymousRejected = false;
    Guarded<HomeHost> &mHomeState = coreState().mHomeState;
    QStringList &mRelayList = marketState().mRelayList;
    std::optional<QString> mFirebaseToken;
    std::optional<double> &mWLabel = marketState().mWLabel;
    std::optional<double> &mHLabel = marketState().mHLabel;
    SymInfoView mSymInfoView;
    AlertRules mRules;
    std::optional<QStringList> mTopics;
    const std::array<BarDrawSize, 5> &mBARDRAWSZ = marketState().mBARDRAWSZ;
    const PriceSteps &mPriceSteps = marketState().mPriceSteps;
    std::optional<QString> &mDir = coreState().mDir;
    SignalLines mGenSignals;
    TradeMap mTrades;
    QMap<QString, QString> mTradeKey;
    QColor mUpBarColor = Qt::white;
    QColor mDownBarColor = Qt::black;
    double mUpBarLuminance = 1.0;
    double mDownBarLuminance = 0.0;
    bool mMustUpgrade = false;
    std::optional<QString> mPackageVersion;
    QString &mUserId = marketState().mUserId;
    QStringList &mAnalytics = marketState().mAnalytics;
    QString &mToken = marketState().mToken;
    qint64 mAppConfDate = 0;
    bool mBusyAuthenLogin = false;
    bool mSignalsNotiOption = true;
    bool mVNSignalsNotiOption = true;
    QStringList mSymHistory;
    QString &mDeviceID = coreState().mDeviceID;
    qint64 mDesktopLoginTick = -1;
    qint64 mShowDekstopTip = 1;
    qint64 &mRateLimitTick = marketState().mRateLimitTick;
    qint64 mLoginTick = 0;
    qint64 mDesktopTokenTick = -1000;
    UpperOwned<MdiController, WindowDirectory> mMdiController; // made by the home page
    bool mNetworking = true;
    std::optional<double> mWindowWidth;
    std::optional<double> mWindowHeight;
    bool &mToSaveSetting = marketState().mToSaveSetting;
    qint64 &mLastDataTick = marketState().mLastDataTick;
    std::map<QString, std::shared_ptr<SymLevels>> &mSymLevels = allSymLevels();
    qint64 mLastRefreshAnaSiggen = 0;
    std::unique_ptr<SiteDashboard> mDashboard;
    QStringList mWatchList;
    std::optional<QSizeF> mScrSz;
    QMap<qint64, QString> mAnaStages;

    // The feed counts as connected exactly while both the socket and its listener are set.
    [[nodiscard]] bool isFeedConnected() const { return mChannel && mSubscription.has_value(); }
    // Connected, and heard from since the last time the feed was closed for silence
    // (service/feed_liveness.h): the prices on the screen are live.
    [[nodiscard]] bool isFeedLive() const;

    // The instrument of every chart window that has one, in window order (front window last).
    // A copy, so windows that open or close meanwhile do not disturb the caller.
    [[nodiscard]] std::vector<std::shared_ptr<Symbol>> symbols() const;
    // The latest user action on any chart, 0 without windows.
    [[nodiscard]] qint64 getLastUserActionTick() const;
    void setUpBarColor(const QColor &colour);
    void setDownBarColor(const QColor &colour);

    // Feed session (service/appdata_feed.cpp, service/feed_dispatch.cpp).
    QCoro::Task<> logIn(FeedbackContext context = {});
    void logOut();
    QCoro::Task<> forceLogOut();
    void onData(const QString &text);
    void onData(const QByteArray &frame);

    // Sign-in (service/sign_in.cpp); resetAcc lives with the constructor that needs it.
    QCoro::Task<> authenV8(FeedbackContext context, QString provider,
                           AccountState *state = nullptr);
    QCoro::Task<bool> authenTo(QString host, FeedbackContext context, QString provider,
                               AccountState *state);
    QCoro::Task<> authenDesktop(FeedbackContext context = {});
    void resetAcc();

    // The commands that go out with a connection's first history request: "getana",
    // "getsiggen" and "getdashboard", each from the newest date its store holds.
    [[nodiscard]] QStringList extraFeedCommands();

    // Signal and analytics stores (service/signal_store.cpp).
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

