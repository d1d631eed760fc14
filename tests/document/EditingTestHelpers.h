#pragma once
// Helpers of the editing tests over documents: the children of a container by
// kind, and a patch manager that does nothing, for tests to override what they
// watch.

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/IPatchManager.h"

#include <string>
#include <vector>

namespace doctest
{
// Modules among a container's children in list order; only those of the type id when one is given.
inline std::vector<CUG*> modulesOf(const CContainer* container, const std::wstring& id = {})
{
    std::vector<CUG*> modules;
    for (auto* child : container->GetChildren())
    {
        auto* module = dynamic_cast<CUG*>(child);
        if (module && (id.empty() || module->GetTypeId() == id))
            modules.push_back(module);
    }
    return modules;
}

inline std::vector<CLine2*> wiresOf(const CContainer* container)
{
    std::vector<CLine2*> wires;
    for (auto* child : container->GetChildren())
    {
        if (auto* wire = dynamic_cast<CLine2*>(child))
            wires.push_back(wire);
    }
    return wires;
}

struct NullPatchManager : IPatchManager
{
    IPatchParameter* CreateModuleParameter(CUG*, const ParameterDescription&) override { return nullptr; }
    IPatchParameter* GetHostControlParameter(int, bool, CUG*, const std::wstring&) override { return nullptr; }
    IPatchParameter* GetModuleParameter(CUG*, int) override { return nullptr; }
    void RemoveModuleParameters(CUG*, int) override {}
    void RegisterParameterHandles(HandleRegistry&, bool) override {}
    void SetContainer(CContainer*) override {}
    void Export(tinyxml2::XMLElement*, int) override {}
    void Import(const tinyxml2::XMLElement*, int, PendingParameterModules&) override {}
    void ResolveParameterModules(const DocHandleMap&, const PendingParameterModules&) override {}
};
} // namespace doctest
