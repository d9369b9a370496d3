#pragma once
#include <QString>
#include <QtGlobal>

#include <optional>
#include <tuple>

// A signal mark to show on a chart.
struct SigInfo
{
    static constexpr int kBuy = 2;
    static constexpr int kWarning = 128;

    qint64 mTime = 0;            // yyyymmddhhmmss
    int mKind = kBuy;            // kBuy, kWarning, anything else an alert
    std::optional<QString> mTF;  // the timeframe to show it in, none for the window's own
    bool mReady = false;         // the history around the signal is loaded

    // Two marks are the same mark when time and kind agree.
    [[nodiscard]] std::tuple<qint64, int> props() const { return {mTime, mKind}; }
    [[nodiscard]] bool operator==(const SigInfo &other) const { return props() == other.props(); }

    [[nodiscard]] QString toString() const
    {
        const char *kind = mKind == kBuy ? " BUY" : mKind == kWarning ? " WARNING" : " alert";
        return QString::number(mTime) + QLatin1String(kind);
    }
};
