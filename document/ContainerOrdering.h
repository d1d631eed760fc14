#pragma once
// The orders in which container operations act on sets of objects. Stable,
// so objects with equal keys keep the order they were collected in.

#include <vector>

class CDocOb;
class CLine2;
class CUG;
class IPlug;

namespace ordering
{
// Top of the pin's module in the structure view plus 12 per pin id.
long long PinHeight(IPlug* pin);

void SortWiresFirst(std::vector<CDocOb*>& objects);
void SortBySourcePinHeight(std::vector<CLine2*>& wires);
void SortByDestinationPinHeight(std::vector<CLine2*>& wires);
void SortByLeftEdge(std::vector<CUG*>& modules);
} // namespace ordering
