#pragma once
#include "core/bar_draw_size.h"
#include "market/adj_info.h"
#include "market/market_state.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class Symbol;

// The price-grid steps, from the largest down, in the 1-2-5 pattern.
using PriceSteps = std::array<double, 33>;

// The chart windows as the layers below the window manager see them: the window manager that
// AppData holds (AppData::mMdiController).
class WindowDirectory
{
public:
    virtual ~WindowDirectory() = default;
    // The instrument of every chart window that has one, in window order (front window last).
    [[nodiscard]] virtual std::vector<std::shared_ptr<Symbol>> windowSymbols() const = 0;
    // The latest user action on any chart, 0 without windows.
    [[nodiscard]] virtual qint64 lastUserActionTick() const = 0;
    [[nodiscard]] virtual bool hasWindows() const = 0;
};

// The part of the program's shared state that bars, files, downloads and the instruments read
// and write: the server and account the requests go to, the price adjustments, the world list,
// the chart scales and the stored analytics. One object for the whole run; AppData shows these
// same fields under its own names.
struct MarketState
{
    MarketState();

    QString mServerHost;
    QStringList mFxSymsName;
    QString mEmail;
    QString mUserId;
    QString mToken;
    qint64 m_yyyymmddAdjInfoUpdate = 0;
    qint64 mYmdAdj = 0;
    std::map<QString, AdjInfo> mSymAdjInfo;
    QStringList mRelayList;
    std::optional<double> mWLabel;
    std::optional<double> mHLabel;
    const std::array<BarDrawSize, 5> mBARDRAWSZ;
    const PriceSteps mPriceSteps;
    QStringList mAnalytics;
    qint64 mRateLimitTick = -60;
    bool mToSaveSetting = false;
    qint64 mLastDataTick = 0;

    // The window manager of AppData; null while there is none.
    std::function<WindowDirectory *()> windows;
    // The commands that go out with a connection's first history request (analytics, signals,
    // dashboard), from the stores that know their dates; installed by the feed session.
    std::function<QStringList()> extraFeedCommands;
    // Drops the support and resistance levels of a code; installed by the levels.
    std::function<void(const QString &code)> dropLevels;

    // The instrument of every chart window that has one, in window order (front window last).
    // A copy, so windows that open or close meanwhile do not disturb the caller.
    [[nodiscard]] std::vector<std::shared_ptr<Symbol>> symbols() const;
};

[[nodiscard]] MarketState &marketState();

// A world-market code: the world list holds it exactly (without its leading "1").
[[nodiscard]] bool isFx(const QString &code);
