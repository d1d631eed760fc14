#pragma once
// Holds one reference on a plug-in object and releases it when it goes.

#include "interfaces/IMpUnknown.h"

#include <utility>

namespace gmpi_sdk
{
template <class Interface> class PluginPtr
{
public:
    PluginPtr() = default;
    // Takes over a reference the caller holds.
    explicit PluginPtr(Interface* object) : object_(object) {}
    ~PluginPtr() { reset(); }
    PluginPtr(PluginPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    PluginPtr& operator=(PluginPtr&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    PluginPtr(const PluginPtr&) = delete;
    PluginPtr& operator=(const PluginPtr&) = delete;

    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Hands the reference to the caller.
    Interface* detach() { return std::exchange(object_, nullptr); }

    void reset()
    {
        if (object_)
            std::exchange(object_, nullptr)->release();
    }

private:
    Interface* object_ = nullptr;
};

// The object's interface of that id with its own reference, or empty.
template <class Interface> PluginPtr<Interface> queryPluginInterface(gmpi::IMpUnknown* object, const gmpi::MpGuid& iid)
{
    void* found = nullptr;
    // A refusing object may still have written something: only a success counts.
    if (!object || object->queryInterface(iid, &found) != gmpi::result::ok)
        return {};
    return PluginPtr<Interface>(static_cast<Interface*>(found));
}
} // namespace gmpi_sdk
