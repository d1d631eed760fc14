#pragma once
// The patch manager of a container as the document model sees it: the patch parameters of the
// container's modules and host controls, the container's programs, and the parameters' project-file
// and engine-description forms. A container that keeps its own parameter set (the top container,
// or one holding a "WB Patch Automator") makes one through the installed factory and owns it.
//
// The editing layer's CPatchManager implements it and installs its factory before main. The
// document layer on its own (its tests) has no factory: containers then have no patch manager and
// modules no parameters. The defaulted members answer as a manager with nothing in it.

#include "document/DocTypes.h"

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
class IGuiHost2;
class IPatchParameter;
class TiXmlElement;
class TiXmlNode;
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

    // The module's parameter of that id when it exists (id >= 0), else a new one registered with
    // the document's handle registry. Null for a datatype no parameter class takes.
    virtual IPatchParameter* CreateModuleParameter(CUG* module, const ParameterDescription& description) = 0;
    // The parameter bound to the host control (for the module or container where the control is
    // kept per module or per voice container); made when missing and `create` is set. The name is
    // used only by the user controls ("User/Int0" ...).
    virtual IPatchParameter* GetHostControlParameter(int hostControl, bool create, CUG* owner,
                                                     const std::wstring& name) = 0;
    virtual IPatchParameter* GetModuleParameter(CUG* module, int parameterId) = 0;
    // Removes the module's parameters of that id; all of them for -1.
    virtual void RemoveModuleParameters(CUG* module, int parameterId) = 0;
    // Enters every parameter in the registry; one whose handle was taken gets a new one and loses
    // its plug-in parameter number.
    virtual void RegisterParameterHandles(HandleRegistry& registry, bool flag) = 0;
    // The container that owns the manager moved.
    virtual void SetContainer(CContainer* container) = 0;

    // The project file's "PatchManager" element, appended to the container's element.
    virtual void Export(tinyxml2::XMLElement* containerElement, int saveMode) = 0;
    // Reads a "PatchManager" element; the parameters' modules are resolved once they exist.
    virtual void Import(const tinyxml2::XMLElement* element, int saveMode, PendingParameterModules& pending) = 0;
    virtual void ResolveParameterModules(const DocHandleMap& handles, const PendingParameterModules& pending) = 0;

    // Any parameter of the document by its handle; null when the handle names none.
    virtual IPatchParameter* GetParameterByHandle(int32_t /*handle*/) { return nullptr; }
    // The host interface module GUIs and controllers use.
    virtual IGuiHost2* GetGuiHost() { return nullptr; }

    // Container editing.
    // After a paste, or when a container has just gained or lost its own manager (`other` null):
    // parameters that belong to another manager move there, and patch cables between modules of
    // another manager join that manager's cable list.
    virtual void ReconcileHostControls(IPatchManager* /*other*/) {}
    // Patch automators lose their parameter host (before a container drops its manager).
    virtual void DetachPatchAutomators() {}
    // One module takes another's place: every parameter id of `to` that `from` also has, with the
    // same value datatype, takes over the settings, the values of every program and the handle of
    // `from`'s parameter, so references to the old parameter handles stay valid. Called while
    // both modules exist; `from` is deleted afterwards.
    virtual void TransferModuleParameters(CUG* /*from*/, CUG* /*to*/) {}

    // Engine description: numbers the parameters for the host, then appends the manager's
    // "PatchManager" element.
    virtual void AssignVstParameterNumbers() {}
    virtual void ExportDspXml(TiXmlElement* /*parent*/, int /*mode*/) {}
    // A sub-preset's "Parameters" list: values for the parameters of `container` (by handle, or by
    // name and datatype), written to the current program.
    virtual void ImportModuleParameters(const TiXmlElement* /*element*/, CContainer* /*container*/, bool /*byHandle*/)
    {
    }
    // Appends the "Parameters" list ImportModuleParameters reads: the stateful parameters of
    // `container` with the current program's values.
    virtual void ExportModuleParameters(TiXmlElement* /*element*/, CContainer* /*container*/) {}

    // Preset XML: a "Preset" element per program, one "Param" per stored parameter.
    // Appends the current-only program's preset (-1: the current program), or the presets of
    // programs 0 to `program` (-1: 127) without the trailing unnamed programs nobody edited.
    virtual void ExportBank(int32_t /*pluginId*/, TiXmlNode* /*node*/, bool /*currentOnly*/, int32_t /*program*/) {}
    // The complete text of one program's preset; a negative program is the current one.
    virtual std::string GetPresetXml(int32_t /*pluginId*/, int32_t /*program*/) { return {}; }
    // Reads a preset or a bank (or an older form) found under the node into the programs. In
    // current-only mode only the first preset is read, into the current program, after the
    // category is set.
    virtual void ImportPresets(const TiXmlNode* /*node*/, bool /*currentOnly*/, const std::wstring& /*category*/) {}

    // Programs: 128 per container, numbered 0 to 127; -1 stands for the current program.
    virtual int32_t GetCurrentProgram() const { return 0; }
    virtual void SetProgram(int32_t /*program*/) {}
    // Copies every parameter's value of the current program into programs first to last.
    virtual void CopyPatch(int32_t /*first*/, int32_t /*last*/) {}
    virtual std::wstring GetProgramName(int32_t /*program*/) const { return {}; }
    virtual void SetProgramName(const std::wstring& /*name*/, int32_t /*program*/) {}
    // Every parameter takes 1 or 128 programs again (a container's ignore-program-change setting changed).
    virtual void UpdateProgramCounts() {}
};

using PatchManagerFactory = std::function<IPatchManager*(CContainer* owner)>;

// Installs the factory (empty: none) and answers the one it replaces, so that a test scope can
// put it back.
PatchManagerFactory setPatchManagerFactory(PatchManagerFactory factory);
// A new manager for the container, or null when no factory is installed.
IPatchManager* createPatchManager(CContainer* owner);
