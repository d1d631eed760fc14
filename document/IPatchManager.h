#pragma once
// What the document model needs of a container's patch manager. The editing
// issue implements it and installs a factory; without one (the document layer
// on its own) containers have no patch manager and modules no parameters.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CContainer;
class CDocOb;
class CUG;
class HandleRegistry;
class IPatchParameter;
struct ParameterDescription;
namespace tinyxml2
{
class XMLElement;
}

// Parameters read from a file and the stored handle of the module each belongs to.
using PendingParameterModules = std::vector<std::pair<IPatchParameter*, int32_t>>;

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

    // The project file's "PatchManager" element, appended to the container's element.
    virtual void Export(tinyxml2::XMLElement* containerElement, int saveMode) = 0;
    // Reads a "PatchManager" element; the parameters' modules are resolved once they exist.
    virtual void Import(const tinyxml2::XMLElement* element, int saveMode, PendingParameterModules& pending) = 0;
    virtual void ResolveParameterModules(const std::map<int32_t, CDocOb*>& handles,
                                         const PendingParameterModules& pending) = 0;
};

using PatchManagerFactory = std::function<IPatchManager*(CContainer* owner)>;

// Installed once by the editing layer before main; empty by default.
void setPatchManagerFactory(PatchManagerFactory factory);
// A new manager for the container, or null when no factory is installed.
IPatchManager* createPatchManager(CContainer* owner);
