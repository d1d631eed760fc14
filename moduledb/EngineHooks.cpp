/*
 * Holds one process-wide set of engine hooks, all null until installEngineHooks replaces the set.
 */
#include "moduledb/EngineHooks.h"

#include <utility>

namespace
{
EngineHooks& currentHooks()
{
    static EngineHooks hooks;
    return hooks;
}
} // namespace

EngineHooks installEngineHooks(const EngineHooks& hooks)
{
    return std::exchange(currentHooks(), hooks);
}

const EngineHooks& engineHooks()
{
    return currentHooks();
}
