#pragma once
// What the document model needs of a container's patch manager. The editing
// issue implements it and installs a factory; without one (the document layer
// on its own) containers have no patch manager and modules no parameters.

#include <functional>
#include <string>

class CContainer;
class CUG;
class HandleRegistry;
class IPatchParameter;
struct ParameterDescription;

class IPatchManager
{
public:
    virtual ~IPatchManager() = default;

    // The module's parameter of that id when it exists (id >= 0), else a new one
    // registered with the document's handle registry.
    virtual IPatchParameter* CreateModuleParameter(CUG* module, const ParameterDescription& description) = 0;
    // The parameter bound to the host control; made when missing and `create` is set.
    virtual IPatchParameter* GetHostControlParameter(int hostControl, bool create, CUG* owner,
                                                     const std::wstring& name) = 0;
    virtual IPatchParameter* GetModuleParameter(CUG* module, int parameterId) = 0;
    // Removes the module's parameters of that id; all of them for -1.
    virtual void RemoveModuleParameters(CUG* module, int parameterId) = 0;
    virtual void RegisterParameterHandles(HandleRegistry& registry, bool flag) = 0;
    // The container that owns the manager moved.
    virtual void SetContainer(CContainer* container) = 0;
};

using PatchManagerFactory = std::function<IPatchManager*(CContainer* owner)>;

// Installed once by the editing layer before main; empty by default.
void setPatchManagerFactory(PatchManagerFactory factory);
// A new manager for the container, or null when no factory is installed.
IPatchManager* createPatchManager(CContainer* owner);
