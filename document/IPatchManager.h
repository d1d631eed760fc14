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
class TiXmlElement;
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

    // Container editing. The defaults do nothing, as a document without
    // parameters needs nothing done.
    // After a paste or a change of manager: ties this manager's host-driven
    // parameters (and the pasted modules' parameters) to `other`'s host
    // controls and merges the patch-cable lists; null when a container has just
    // gained or lost its own manager.
    virtual void ReconcileHostControls(IPatchManager* /*other*/) {}
    // Patch automators lose their parameter host (before a container drops its manager).
    virtual void DetachPatchAutomators() {}
    // One module takes another's place: every parameter id of `to` that `from`
    // also has, with the same value datatype, is then served by `from`'s
    // parameter (its handle, settings and values per program), and `from` keeps
    // none, so references to the old parameter handles stay valid.
    virtual void TransferModuleParameters(CUG* /*from*/, CUG* /*to*/) {}

    // DSP description: numbers the parameters for the host, then appends the
    // manager's "PatchManager" element. Nothing for a manager without parameters.
    virtual void AssignVstParameterNumbers() {}
    virtual void ExportDspXml(TiXmlElement* /*parent*/, int /*mode*/) {}
};

using PatchManagerFactory = std::function<IPatchManager*(CContainer* owner)>;

// Installed once by the editing layer before main; empty by default.
void setPatchManagerFactory(PatchManagerFactory factory);
// A new manager for the container, or null when no factory is installed.
IPatchManager* createPatchManager(CContainer* owner);
