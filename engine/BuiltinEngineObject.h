#pragma once
// Lets a module type described by module-SDK XML be made by an engine class of its own (a
// ug_base), so the module database's SDK route still ends in a plain engine module. The factory
// registered for the type returns one of these; the engine's SDK hook takes the module out of it.

#include "engine/gmpi/ProcessorApi.h"

class ug_base;

namespace gmpi::api
{
inline constexpr Guid IBuiltinEngineModuleIid{
    0x6B0E3A51, 0x2C4D, 0x4F7E, {0x9A, 0x13, 0x5D, 0x82, 0xC4, 0x61, 0xE0, 0x37}};
} // namespace gmpi::api

class BuiltinEngineObject : public gmpi::api::IUnknown
{
public:
    using ModuleFactory = ug_base* (*)();
    explicit BuiltinEngineObject(ModuleFactory factory) : factory_(factory) {}
    virtual ~BuiltinEngineObject() = default;

    // [build thread] The interface id above hands out a new module, which the caller owns.
    int32_t queryInterface(const gmpi::api::Guid& iid, void** returnInterface) override;
    int32_t addRef() override { return ++refCount_; }
    int32_t release() override;

    // A factory for registerPluginFactory that wraps the module factory F.
    template <ug_base* (*F)()> static void* Factory()
    {
        return static_cast<gmpi::api::IUnknown*>(new BuiltinEngineObject(F));
    }

private:
    ModuleFactory factory_;
    int32_t refCount_ = 1;
};
