#pragma once
// Plumbing shared by the objects of the Cairo back end: the reference count,
// the interface query over a list of ids, and the register of live objects
// through which a device context recognises its own resources without ever
// calling into an object it did not make.

#include "interfaces/DrawingApi.h"
#include "interfaces/RefCounted.h"

#include <cstdint>
#include <initializer_list>

namespace gmpi::directx
{
enum class ResourceKind
{
    Brush,
    GradientstopCollection,
    StrokeStyle,
    PathGeometry,
    Bitmap,
    TextFormat,
    RichTextFormat,
};

// [main thread] The register maps an interface address to the back-end object
// behind it. Every object class of the back end inherits one interface chain
// first, so the address handed out is the object's own.
void registerResource(const void* address, ResourceKind kind, void* object);
void unregisterResource(const void* address);
// The back-end object registered at that address with that kind; null for
// anything else (null pointers, other back ends, released objects).
void* findResource(const void* address, ResourceKind kind);

template <class T> T* findOurs(const void* address, ResourceKind kind)
{
    return static_cast<T*>(findResource(address, kind));
}

// Reference count and interface query for one interface chain. The object
// starts with one reference, the creator's.
template <class Interface> class RefCounted : public wb::RefCounted<Interface>
{
protected:
    // Answers the ids given (and IUnknown) with this object.
    int32_t answer(const gmpi::api::Guid* iid, void** returnInterface,
                   std::initializer_list<const gmpi::api::Guid*> ids)
    {
        if (!returnInterface)
            return gmpi::result::fail;
        *returnInterface = nullptr;
        if (!iid)
            return gmpi::result::notSupported;
        bool known = gmpi::guidEquals(*iid, gmpi::api::IUnknown_iid);
        for (const auto* id : ids)
            known = known || gmpi::guidEquals(*iid, *id);
        if (!known)
            return gmpi::result::notSupported;
        *returnInterface = static_cast<Interface*>(this);
        this->addRef();
        return gmpi::result::ok;
    }
};

// getFactory of a resource: the factory that made it.
inline int32_t answerFactory(gmpi::drawing::api::IFactory* factory, gmpi::drawing::api::IFactory** returnFactory)
{
    if (!returnFactory)
        return gmpi::result::fail;
    *returnFactory = factory;
    return gmpi::result::ok;
}

// Hands a newly made object out through its own query and drops the
// construction reference, so the caller holds exactly one.
template <class Object, class Out> int32_t handOut(Object* object, const gmpi::api::Guid& iid, Out** returnObject)
{
    const int32_t result = object->queryInterface(&iid, reinterpret_cast<void**>(returnObject));
    object->release();
    return result;
}
} // namespace gmpi::directx
