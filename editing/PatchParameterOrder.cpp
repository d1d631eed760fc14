/*
 * Compares two parameters by a chain of keys, moving to the next key only when the earlier ones
 * are equal. Names serve as a key in each order, through one three-way comparison.
 */
#include "editing/PatchParameterOrder.h"

#include "editing/PatchParameter_base.h"
#include "moduledb/Utf16Order.h"

#include <cstdint>

namespace
{
int compareNames(const PatchParameter_base* a, const PatchParameter_base* b)
{
    const bool less = Utf16Less{}(a->name, b->name);
    const bool greater = Utf16Less{}(b->name, a->name);
    return less ? -1 : (greater ? 1 : 0);
}

// Ordinary numbers are their own key, -1 becomes 2147483647, -1000 becomes 10000 and -1001 becomes
// 10001. The result is 64-bit because the lowest int32 maps beyond INT32_MAX.
int64_t hostNumberKey(int32_t number)
{
    if (number == -1)
        return INT32_MAX;
    if (number <= -1000)
        return 9000 - static_cast<int64_t>(number);
    return number;
}
} // namespace

bool byIndexThenName(const PatchParameter_base* a, const PatchParameter_base* b)
{
    if (a->vstParameterNumber != b->vstParameterNumber)
        return a->vstParameterNumber < b->vstParameterNumber;
    const int names = compareNames(a, b);
    if (names != 0)
        return names < 0;
    return a->GetHandle() > b->GetHandle();
}

bool byHostNumberOrder(const PatchParameter_base* a, const PatchParameter_base* b)
{
    const int64_t ka = hostNumberKey(a->vstParameterNumber);
    const int64_t kb = hostNumberKey(b->vstParameterNumber);
    if (ka != kb)
        return ka < kb;
    if (a->privateState.value != b->privateState.value)
        return !a->privateState.value;
    if (a->stateful.value != b->stateful.value)
        return a->stateful.value;
    if (a->isGateParameter() != b->isGateParameter())
        return !a->isGateParameter();
    const int names = compareNames(a, b);
    if (names == 0)
        return a->GetHandle() < b->GetHandle();
    return names < 0;
}

bool byNameDescending(const PatchParameter_base* a, const PatchParameter_base* b)
{
    // Equal names give false both ways, so a stable sort leaves them in their given order.
    return compareNames(a, b) > 0;
}
