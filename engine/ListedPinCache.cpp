#include "engine/ListedPinCache.h"

#include "engine/ug_base.h"
#include "moduledb/InterfaceObject.h"

#include <cassert>
#include <typeinfo>

namespace
{
// The offset of a member the prototype listed, from the start of its ug_base part.
std::ptrdiff_t offsetIn(const ug_base& prototype, const void* member)
{
    if (!member)
        return -1;
    const std::ptrdiff_t offset = static_cast<const char*>(member) - reinterpret_cast<const char*>(&prototype);
    // A bound member lies inside the module; anything else cannot be rebound per module.
    assert(offset >= 0);
    return offset;
}
} // namespace

ListedPinCache::ListedPinCache(std::unique_ptr<ug_base> prototype) : type_(typeid(*prototype))
{
    prototype->ListPins(pins_);
    for (const auto& pin : pins_)
    {
        variableOffsets_.push_back(offsetIn(*prototype, pin->getVariableAddress()));
        bufferOffsets_.push_back(offsetIn(*prototype, pin->getBufferMember()));
        pin->clearMemberAddresses();
    }
}

bool ListedPinCache::Fits(const ug_base& module) const
{
    return std::type_index(typeid(module)) == type_;
}

void* ListedPinCache::memberOf(ug_base& module, std::ptrdiff_t offset)
{
    return offset == none ? nullptr : reinterpret_cast<char*>(&module) + offset;
}
