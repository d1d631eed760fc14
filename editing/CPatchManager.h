#pragma once
// The patch parameters of one container and its program state: module parameters (one per
// parameter a module's description declares) and host-control parameters (one per host control a
// pin or GUI of the container uses), the current program and the program names, the container's
// MIDI input channel, and the observers that watch parameter fields. Module GUIs reach it as
// their parameter host (IGuiHost2). It writes and reads the parameters' project-file and
// engine-description forms (CPatchManagerXml.cpp). The container owns it. Main thread only.

#include "core/IGuiHost2.h"
#include "document/IPatchManager.h"
#include "editing/PatchParameter_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ApplicationBase;
class CContainer;
class CUG;

class CPatchManager : public IPatchManager, public IGuiHost2
{
public:
    static constexpr int32_t programCount = 128;
    // Host controls the manager's own operations use.
    static constexpr int32_t hostProgramCategory = 51;
    static constexpr int32_t hostProgramCategoriesList = 52;
    static constexpr int32_t hostProgramModified = 54;
    static constexpr int32_t hostPatchCables = 49;

    explicit CPatchManager(CContainer* container);
    ~CPatchManager() override;
    CPatchManager(const CPatchManager&) = delete;
    CPatchManager& operator=(const CPatchManager&) = delete;

    // Programs.
    int32_t GetCurrentProgram() const override { return currentProgram_; }
    // Held to 0 .. 127; the same program again changes nothing.
    void SetProgram(int32_t program) override;
    void CopyPatch(int32_t first, int32_t last) override;
    std::wstring GetProgramName(int32_t program) const override;
    bool HasProgramName(int32_t program) const;
    // "=" and "," are dropped from the name (they delimit the program-name list).
    void SetProgramName(const std::wstring& name, int32_t program) override;
    std::wstring GetProgramCategory(int32_t program);
    void SetProgramCategory(const std::wstring& category, int32_t program);
    void SetProgramModified(bool modified);
    void UpdateProgramCounts() override;
    int32_t GetMidiChannel() const { return midiChannel_; }
    void SetMidiChannel(int32_t channel) { midiChannel_ = channel; }
    const std::map<int32_t, std::wstring>& GetProgramNames() const { return programNames_; }

    // Lookup.
    PatchParameter_base* GetParameterByHandle(int32_t handle) override;
    PatchParameter_base* GetModuleParameter(CUG* module, int parameterId) override;
    PatchParameter_base* GetHostControlParameter(int hostControl, bool create, CUG* owner,
                                                 const std::wstring& name) override;
    IGuiHost2* GetGuiHost() override { return this; }
    // An iterator over the parameters of the module (or inside it); released by the caller.
    int32_t CreateParameterIterator(int32_t moduleHandle, IGuiHostParameterIterator** iterator);

    // The parameter list.
    // Takes ownership; a handle another object holds is replaced by a fresh one.
    void AddParameter(PatchParameter_base* parameter);
    PatchParameter_base* CreateModuleParameter(CUG* module, const ParameterDescription& description) override;
    void RemoveModuleParameters(CUG* module, int parameterId) override;
    void RegisterParameterHandles(HandleRegistry& registry, bool flag) override;
    void AssignVstParameterNumbers() override;
    void ReconcileHostControls(IPatchManager* other) override;
    void ResolveParameterModules(const DocHandleMap& handles, const PendingParameterModules& pending) override;
    void TransferModuleParameters(CUG* from, CUG* to) override;
    // The handles of the module's own parameters, by parameter id.
    std::map<int32_t, int32_t> GetModuleParameterHandles(const CUG* module) const;
    // Until cleared, a parameter made for the module with this handle takes the handle listed for
    // its id, when no object holds that one: a module made again by a redone step gets the
    // parameter handles it had, which wires, host-control bindings and presets name.
    void ReuseParameterHandles(int32_t moduleHandle, const std::map<int32_t, int32_t>& handles);
    void ClearReusedParameterHandles() { handlesToReuse_.clear(); }
    void SetContainer(CContainer* container) override { container_ = container; }
    CContainer* GetContainer() const { return container_; }
    ApplicationBase* GetApplication() const;
    // In list order, owned by the manager.
    const std::vector<PatchParameter_base*>& GetParameters() const { return parameters_; }

    // Observers.
    void NotifyObservers(PatchParameter_base* parameter, int field, int voice, const void* data, int32_t size);
    void DetachPatchAutomators() override;
    void SetDocumentModified();

    // Forms (CPatchManagerXml.cpp).
    void Export(tinyxml2::XMLElement* containerElement, int saveMode) override;
    void Import(const tinyxml2::XMLElement* element, int saveMode, PendingParameterModules& pending) override;
    void ExportDspXml(TiXmlElement* parent, int mode) override;
    void ImportModuleParameters(const TiXmlElement* element, CContainer* container, bool byHandle) override;
    void ExportModuleParameters(TiXmlElement* element, CContainer* container) override;
    // Parameter handle -> ("PARAM_" identifier, datatype of its value), for the plug-in exporter.
    void MakeParameterEnumNames(std::map<int32_t, std::pair<std::string, int32_t>>& names) const;

    // Preset XML (CPatchManagerPresets.cpp).
    void ExportBank(int32_t pluginId, TiXmlNode* node, bool currentOnly, int32_t program) override;
    std::string GetPresetXml(int32_t pluginId, int32_t program) override;
    void ImportPresets(const TiXmlNode* node, bool currentOnly, const std::wstring& category) override;
    // What presets carry, in ascending handle order: every stateful parameter of this manager
    // except the program category (a preset's "category").
    std::vector<PatchParameter_base*> GetPresetParameters() const;

    // IGuiHost2
    int32_t addObserver(gmpi::api::IParameterObserver* observer) override;
    int32_t removeObserver(gmpi::api::IParameterObserver* observer) override;
    FieldData getParameterField(int32_t parameterHandle, int32_t field, int32_t voice) override;
    void setParameterField(const void* data, int32_t size, int32_t parameterHandle, int32_t field,
                           int32_t voice) override;
    void reportVoiceFields(gmpi::api::IParameterObserver* observer, int32_t parameterHandle, int32_t field) override;
    int32_t sendModuleMessage(int32_t moduleHandle, int32_t messageId, int32_t size, const void* bytes) override;
    int32_t getParameterHandle(int32_t moduleHandle, int32_t parameterId) override;
    int32_t getParameterModuleAndId(int32_t parameterHandle, int32_t& moduleHandle, int32_t& parameterId) override;
    int32_t resolveFilename(const wchar_t* name, int32_t bufferSize, wchar_t* buffer) override;
    int32_t getModuleController(int32_t moduleHandle, gmpi::IMpUnknown** controller) override;
    int32_t serviceHostQueues() override;

private:
    HandleRegistry* registry() const;
    // The first parameter of this list with the handle (not the document-wide lookup).
    PatchParameter_base* findOwnParameter(int32_t handle) const;
    // Makes the parameter of a host control (null for the ids that have none).
    PatchParameter_base* MakeHostControlParameter(int hostControl, CUG* scope, const std::wstring& name);
    // Leaves the list without being deleted.
    void DetachParameter(PatchParameter_base* parameter);
    // Appends to the list and files the parameter under its module.
    void ListParameter(PatchParameter_base* parameter);
    // Files the parameter under its module again after that changed.
    void Refile(PatchParameter_base* parameter);
    void Unfile(PatchParameter_base* parameter);
    // The handle for a new parameter of the module: the one to reuse when it is free, else new.
    int32_t HandleForNewParameter(const CUG* module, int32_t parameterId, HandleRegistry& handles);
    void MergePatchCables(PatchParameter_base* cables);
    // The stateful parameters of modules at or inside the container (sub-presets).
    std::vector<PatchParameter_base*> ContainerParameters(CContainer* container) const;
    // A bank's category of a program: kept where the container stores categories (host control
    // 51), for any program.
    void StoreProgramCategory(const std::wstring& category, int32_t program);
    // The older form of presets: a "PatchManager", or a "Presets" holding "Parameters".
    void ImportOlderPresets(const TiXmlElement* element, bool currentOnly);

    int32_t currentProgram_ = 0;
    int32_t midiChannel_ = -1;
    std::map<int32_t, std::wstring> programNames_;
    std::vector<PatchParameter_base*> parameters_;
    // The list's parameters by module, each in list order: finding or removing a module's
    // parameters walks those alone, not the document's.
    struct ListedBefore
    {
        bool operator()(const PatchParameter_base* a, const PatchParameter_base* b) const
        {
            return a->listedOrder < b->listedOrder;
        }
    };
    std::unordered_map<const CUG*, std::set<PatchParameter_base*, ListedBefore>> byModule_;
    uint64_t listedCount_ = 0;
    CContainer* container_;
    std::vector<gmpi::api::IParameterObserver*> observers_;
    // (module handle, parameter id) -> handle; see ReuseParameterHandles.
    std::map<std::pair<int32_t, int32_t>, int32_t> handlesToReuse_;
};

// The patch manager of the object's container as the editing layer's class (null when none).
CPatchManager* patchManagerOf(CDocOb* object);
