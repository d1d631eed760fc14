/*
 * A function-local static gives every caller the same mutex.
 */
#include "modules/common/SharedTableFill.h"

std::mutex& moduleTableFillMutex()
{
    static std::mutex fill;
    return fill;
}
