/*
 * Hands out either a newly made engine module or this reference-counted wrapper, which deletes
 * itself on the last release.
 */
#include "engine/BuiltinEngineObject.h"

int32_t BuiltinEngineObject::queryInterface(const gmpi::api::Guid& iid, void** returnInterface)
{
    *returnInterface = nullptr;
    if (iid == gmpi::api::IBuiltinEngineModuleIid)
    {
        *returnInterface = factory_ ? static_cast<void*>(factory_()) : nullptr;
        return *returnInterface ? 0 : -1;
    }
    if (iid == gmpi::api::IUnknownIid)
    {
        *returnInterface = static_cast<gmpi::api::IUnknown*>(this);
        // The module branch takes no reference, since its pointer is not this object.
        addRef();
        return 0;
    }
    return -2;
}

int32_t BuiltinEngineObject::release()
{
    if (--refCount_ > 0)
        return refCount_;
    delete this;
    return 0;
}
