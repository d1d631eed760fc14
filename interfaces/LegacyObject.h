#pragma once
// Reference counting and the interface query for objects of the older drawing
// interface (over gmpi::IMpUnknown), and the hand-out of a newly made one.

#include "interfaces/IMpUnknown.h"
#include "interfaces/RefCounted.h"

#include <cstdint>
#include <initializer_list>

namespace wb
{
// One interface chain, starting with one reference (the creator's).
template <class Interface> class LegacyRefCounted : public RefCounted<Interface>
{
protected:
    // Answers the ids given (and IMpUnknown) with this object and one more reference; -2 and null otherwise.
    int32_t answer(const gmpi::MpGuid& iid, void** returnInterface, std::initializer_list<const gmpi::MpGuid*> ids)
    {
        if (!returnInterface)
            return gmpi::result::fail;
        *returnInterface = nullptr;
        bool known = iid == gmpi::iid::IMpUnknown;
        for (const auto* id : ids)
            known = known || iid == *id;
        if (!known)
            return gmpi::result::notSupported;
        *returnInterface = static_cast<Interface*>(this);
        this->addRef();
        return gmpi::result::ok;
    }
};

// [main thread] Hands a newly made object out through its own query for the id and drops
// the construction reference, so the caller holds exactly one.
template <class Object, class Out> int32_t handOutLegacy(Object* object, const gmpi::MpGuid& iid, Out** returnObject)
{
    const int32_t result = object->queryInterface(iid, reinterpret_cast<void**>(returnObject));
    object->release();
    return result;
}

// [main thread] The result of a newer creating operation. On success the adapter made over
// its object (null when there was none: -1) answers the caller's out-parameter.
template <class Adapter, class Out>
int32_t handOutCreated(int32_t newerResult, Adapter* adapter, const gmpi::MpGuid& iid, Out** returnObject)
{
    if (newerResult != gmpi::result::ok)
        return newerResult;
    if (!adapter)
        return gmpi::result::fail;
    handOutLegacy(adapter, iid, returnObject);
    return newerResult;
}
} // namespace wb
