#pragma once
#include <QString>

#include <cstddef>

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
    // Room for `bars` entries in each list that holds values now, its memory made present off
    // the interface thread; the lists take it at a reset once it is ready. The instrument asks
    // for it with the room for its own bars, so that a long history does not make the lists
    // grow into memory the process never touched while the interface waits.
    virtual void prepareRoom(std::size_t bars) { (void)bars; }
    // Lets go of a room not taken yet.
    virtual void dropRoom() {}
};
