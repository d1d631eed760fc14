/*
 * Sorts wires and modules by their place in the structure view, and puts wires ahead of other
 * objects. Both wire sorts take their key from PinHeight, one for each end of the wire.
 */
#include "document/ContainerOrdering.h"

#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/IPlug.h"

#include <algorithm>

namespace ordering
{
long long PinHeight(IPlug* pin)
{
    // A loose end sorts as if it lay at height 0.
    if (!pin || !pin->GetModule())
        return 0;
    // Pin index 3 on a module with its top at 100 gives 136. The sum is made in 64 bits so that
    // extreme coordinates can't overflow.
    return static_cast<long long>(pin->GetModule()->GetRect(viewtype::structure).top) +
           12LL * pin->GetAutoDuplicateIndex();
}

void SortWiresFirst(std::vector<CDocOb*>& objects)
{
    std::stable_sort(objects.begin(), objects.end(),
                     [](CDocOb* a, CDocOb* b)
                     { return dynamic_cast<CLine2*>(a) != nullptr && dynamic_cast<CLine2*>(b) == nullptr; });
}

void SortBySourcePinHeight(std::vector<CLine2*>& wires)
{
    std::stable_sort(wires.begin(), wires.end(),
                     [](CLine2* a, CLine2* b) { return PinHeight(a->GetFrom()) < PinHeight(b->GetFrom()); });
}

void SortByDestinationPinHeight(std::vector<CLine2*>& wires)
{
    std::stable_sort(wires.begin(), wires.end(),
                     [](CLine2* a, CLine2* b) { return PinHeight(a->GetTo()) < PinHeight(b->GetTo()); });
}

void SortByLeftEdge(std::vector<CUG*>& modules)
{
    std::stable_sort(modules.begin(), modules.end(),
                     [](CUG* a, CUG* b)
                     { return a->GetRect(viewtype::structure).left < b->GetRect(viewtype::structure).left; });
}
} // namespace ordering
