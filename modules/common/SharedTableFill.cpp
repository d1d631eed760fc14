#include "modules/common/SharedTableFill.h"

std::mutex& sharedTableFillMutex()
{
    static std::mutex fill;
    return fill;
}
