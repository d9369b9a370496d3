/*
 * Holds the one CoreState, built on the first call.
 */
#include "core/core_state.h"

CoreState &coreState()
{
    static CoreState state;
    return state;
}
