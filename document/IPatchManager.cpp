#include "document/IPatchManager.h"

namespace
{
PatchManagerFactory& factorySlot()
{
    static PatchManagerFactory factory;
    return factory;
}
} // namespace

void setPatchManagerFactory(PatchManagerFactory factory)
{
    factorySlot() = std::move(factory);
}

IPatchManager* createPatchManager(CContainer* owner)
{
    auto& factory = factorySlot();
    return factory ? factory(owner) : nullptr;
}
