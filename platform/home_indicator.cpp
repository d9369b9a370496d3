/*
 * Supplies a default whose setter ignores the request to hide.
 */
#include "platform/home_indicator.h"

std::unique_ptr<HomeIndicator> HomeIndicator::createDefault()
{
    return std::make_unique<NoHomeIndicator>();
}
