#pragma once
#include "analysis/indicators/indicator.h"

// The fast minus the slow exponential average of the closes (histogram) and
// its own exponential average (signal line), in a pane of its own. The signal
// period is the main period.
class MACDIndicator : public Indicator
{
public:
    MACDIndicator();

    int mFastPeriod = 12;
    int mSlowPeriod = 26;
    IndicatorColor mMACDColor{0xFFC0C0C0};
    IndicatorColor mSignalColor{0xFFFF0000};
    Values mMACD;
    Values mSignal;

    [[nodiscard]] QString getFullName() const override;
    void resetData() override;
    [[nodiscard]] std::vector<Values *> valueLists() override { return {&mMACD, &mSignal}; }
    void setParam(int index, const ParamValue &value) override;
    [[nodiscard]] ParamValue getParam(int index) const override;
    bool updateData() override;
    void draw(QPainter &canvas, const QRectF &rect, int count, double fMin = kMaxDouble,
              double fMax = -kMaxDouble) override;
    [[nodiscard]] bool usePriceWindow() const override { return false; }
    [[nodiscard]] int getParamCount() const override { return 5; }

private:
    static constexpr std::size_t kNoAverages = std::size_t(-1);

    void compute(const std::vector<double> &closes);
    void drawLines(QPainter &canvas, const QRectF &rect, int count);

    // The slow and the fast average at position mAveragesAt, the one before the line's last:
    // an update steps on from there. kNoAverages when there is none to step on from.
    std::size_t mAveragesAt = kNoAverages;
    double mSlowBefore = 0.0;
    double mFastBefore = 0.0;
};
