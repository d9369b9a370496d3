#pragma once
#include <QString>

class Indicator;

// The sixteen indicators of an instrument, which the analysis layer makes and binds to it. The
// instrument resets, updates and finds them without knowing what they compute.
class IndicatorSet
{
public:
    virtual ~IndicatorSet() = default;
    virtual void resetAll() = 0;
    // Each in a guard of its own: one failing indicator does not keep the others from computing.
    virtual void updateAll() = 0;
    // The indicator of that exact name, or none.
    [[nodiscard]] virtual Indicator *find(const QString &name) const = 0;
};
