/*
 * Holds the single patch manager factory in a function-local static, so the slot already exists
 * when another source file installs its factory before main.
 */
#include "document/IPatchManager.h"

namespace
{
PatchManagerFactory& factorySlot()
{
    static PatchManagerFactory factory;
    return factory;
}
} // namespace

PatchManagerFactory setPatchManagerFactory(PatchManagerFactory factory)
{
    PatchManagerFactory previous = std::move(factorySlot());
    factorySlot() = std::move(factory);
    return previous;
}

IPatchManager* createPatchManager(CContainer* owner)
{
    auto& factory = factorySlot();
    return factory ? factory(owner) : nullptr;
}
