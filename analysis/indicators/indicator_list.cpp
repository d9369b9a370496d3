/*
 * Builds the indicators of an instrument, binds them to it, and resets, updates and finds them as
 * a set. It also makes memory for their value lists ahead of time: prepareRoom() notes which lists
 * will need more and starts a thread that makes the rooms, and a later resetAll() moves the
 * finished ones into the emptied lists. dropRoom() calls a batch off, and only one batch is
 * current at a time. Rooms and lists are matched by position, so mRoomsFor must keep its order
 * while a batch is pending.
 */
#include "analysis/indicators/indicator_list.h"

#include "market/symbol.h"
#include "analysis/indicators/adx_indicator.h"
#include "analysis/indicators/bb_indicator.h"
#include "analysis/indicators/cci_indicator.h"
#include "analysis/indicators/envelopes_indicator.h"
#include "analysis/indicators/ichimoku_indicator.h"
#include "analysis/indicators/levels_indicator.h"
#include "analysis/indicators/macd_indicator.h"
#include "analysis/indicators/momentum_indicator.h"
#include "analysis/indicators/parabolic_sar_indicator.h"
#include "analysis/indicators/pivot_point_indicator.h"
#include "analysis/indicators/rsi_indicator.h"
#include "analysis/indicators/st_indicator.h"
#include "analysis/indicators/stoch_osc_indicator.h"
#include "analysis/log.h"
#include "core/async.h"
#include "platform/pages.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

std::vector<std::unique_ptr<Indicator>> makeIndicators()
{
    auto momentum = std::make_unique<MomentumIndicator>();
    // The name is more than a label: find() looks indicators up by it, and the stored settings use
    // it in their keys.
    momentum->mName = QStringLiteral("Momentum");
    momentum->mColor = IndicatorColor{0xFF40C4FF};
    momentum->mPeriod = 20;
    auto pivot = std::make_unique<PivotPointIndicator>();
    pivot->mName = QStringLiteral("Pivot Point");
    pivot->mPeriod = 10;

    std::vector<std::unique_ptr<Indicator>> list;
    list.reserve(16);
    list.push_back(std::make_unique<LevelsIndicator>());
    list.push_back(std::make_unique<ATRIndicator>());
    list.push_back(std::make_unique<ADXIndicator>());
    list.push_back(std::make_unique<STIndicator>());
    list.push_back(std::make_unique<MAIndicator>());
    list.push_back(std::make_unique<STDIndicator>());
    list.push_back(std::make_unique<BBIndicator>());
    list.push_back(std::make_unique<MACDIndicator>());
    list.push_back(std::make_unique<EnvelopesIndicator>());
    list.push_back(std::make_unique<IchimokuIndicator>());
    list.push_back(std::make_unique<ParabolicSARIndicator>());
    list.push_back(std::make_unique<CCIIndicator>());
    list.push_back(std::move(momentum));
    list.push_back(std::make_unique<RSIIndicator>());
    list.push_back(std::make_unique<StochOscIndicator>());
    list.push_back(std::move(pivot));
    return list;
}

// The base setSymbol() keeps the address of the host, so the host must outlive the list.
IndicatorList::IndicatorList(IndicatorHost &host) : mIndicators(makeIndicators())
{
    for (const auto &indicator : mIndicators)
        indicator->setSymbol(&host);
}

// The lists must be emptied before takeRoom() runs, since it replaces only empty ones; the other
// way round, the rooms would be discarded.
void IndicatorList::resetAll()
{
    for (const auto &indicator : mIndicators)
        indicator->resetData();
    takeRoom();
}

// The pointers lead into the indicators and hold only as long as these do.
std::vector<Values *> IndicatorList::listsInUse() const
{
    std::vector<Values *> lists;
    for (const auto &indicator : mIndicators) {
        if (!indicator->mEnabled)
            continue;
        const std::vector<Values *> own = indicator->valueLists();
        lists.insert(lists.end(), own.begin(), own.end());
    }
    return lists;
}

void IndicatorList::prepareRoom(std::size_t bars)
{
    dropRoom();
    // For 100000 bars, a filled list with a capacity of 80000 gets a room and one with 120000 does
    // not.
    for (Values *list : listsInUse()) {
        // Only the lists that hold values: an indicator that reads another's lists leaves its
        // own empty.
        if (!list->empty() && list->capacity() < bars)
            mRoomsFor.push_back(list);
    }
    if (mRoomsFor.empty())
        return;
    try {
        auto stop = std::make_shared<std::atomic<bool>>(false);
        // The thread works on copies of the two numbers and shares ownership of the flag. It never
        // touches this object, which may be gone before the thread ends.
        mRoomsMade = std::async(std::launch::async, [bars, count = mRoomsFor.size(), stop] {
            lowerToIdlePriority();
            std::vector<Values> rooms;
            rooms.reserve(count);
            for (std::size_t k = 0; k < count && !*stop; ++k)
                rooms.push_back(Values::inMappedRoom(bars));
            return rooms;
        });
        // Reached only when the thread has started. If std::async throws, the future and the flag
        // stay empty, as dropRoom() left them.
        mRoomsStop = std::move(stop);
    } catch (const std::exception &e) {
        // No thread to make them: the lists grow as they would without.
        mRoomsFor.clear();
        qCWarning(lcAnalysis) << "no room ahead for the indicators:" << e.what();
    }
}

// The future of std::async would wait for its thread when destroyed, so it is passed to
// letFinish() before the members go.
IndicatorList::~IndicatorList()
{
    dropRoom();
}

void IndicatorList::dropRoom()
{
    if (mRoomsStop)
        *mRoomsStop = true;
    // The thread stops before its next room, and the rooms go once it has: in the idle class it
    // may wait long for a processor on a busy machine.
    letFinish(std::move(mRoomsMade));
    // Leaves no shared state behind, so that takeRoom() finds nothing to take until the next
    // prepareRoom().
    mRoomsMade = {};
    mRoomsStop.reset();
    mRoomsFor.clear();
}

void IndicatorList::takeRoom()
{
    // Asks without waiting. Rooms that are not ready stay pending, and a later reset can still
    // take them.
    if (!mRoomsMade.valid()
        || mRoomsMade.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    std::vector<Values> rooms;
    try {
        // get() rethrows an error of the thread and also uses up the future, so a batch is taken
        // at most once. After an error `rooms` is empty and the loop below does nothing.
        rooms = mRoomsMade.get();
    } catch (const std::exception &e) {
        // No memory for them: the lists grow as they would without.
        qCWarning(lcAnalysis) << "no room ahead for the indicators:" << e.what();
    }
    const std::vector<Values *> lists = listsInUse();
    for (std::size_t k = 0; k < rooms.size() && k < mRoomsFor.size(); ++k) {
        // The noted address is looked up among the lists in use now. A list whose indicator has
        // since been switched off is not found, and its room is freed on return.
        const auto at = std::find(lists.begin(), lists.end(), mRoomsFor[k]);
        // The move replaces the whole list, so it must hold no values, and it must gain capacity
        // by it.
        if (at != lists.end() && (*at)->empty() && (*at)->capacity() < rooms[k].capacity())
            **at = std::move(rooms[k]);
    }
    mRoomsFor.clear();
}

void IndicatorList::updateAll()
{
    for (const auto &indicator : mIndicators) {
        // One failing indicator must not keep the others from computing.
        try {
            indicator->updateData();
        } catch (const std::exception &e) {
            qCWarning(lcAnalysis) << indicator->mName << "update failed:" << e.what();
        }
    }
}

// Compares the whole name, case included. The indicator stays owned by the list; the result is
// null when none has the name.
Indicator *IndicatorList::find(const QString &name) const
{
    for (const auto &indicator : mIndicators)
        if (indicator->mName == name)
            return indicator.get();
    return nullptr;
}

void attachIndicators(Symbol &symbol)
{
    symbol.setIndicators(std::make_unique<IndicatorList>(symbol));
}

const std::vector<std::unique_ptr<Indicator>> &indicatorsOf(const Symbol &symbol)
{
    static const std::vector<std::unique_ptr<Indicator>> none;
    // The cast gives null both when no set is bound and when the set is of another type, so both
    // cases yield the empty list.
    const auto *list = dynamic_cast<const IndicatorList *>(symbol.mIndicators.get());
    return list ? list->mIndicators : none;
}

std::vector<std::unique_ptr<Indicator>> &indicatorsOf(Symbol &symbol)
{
    // This one empty vector serves all instruments without a set, so callers must not add to it.
    static std::vector<std::unique_ptr<Indicator>> none;
    auto *list = dynamic_cast<IndicatorList *>(symbol.mIndicators.get());
    return list ? list->mIndicators : none;
}
