/*
 * Compares two interface ids by value: the three numeric fields, then the data4 bytes.
 */
#include "engine/gmpi/ProcessorApi.h"

#include <cstring>

namespace gmpi
{
bool operator==(const MpGuid& a, const MpGuid& b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof(a.data4)) == 0;
}
} // namespace gmpi
