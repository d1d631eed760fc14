#pragma once
// The document object of one module instance: binds a module type to the pins
// of this instance, and carries its title, structure rectangle, mute and
// export switches and the pin the user inspects.

#include "core/FormsState.h"
#include "document/CDocOb.h"
#include "document/CpuHistory.h"

#include <memory>
#include <string>
#include <vector>

class CLine2;
class CPlugIO4;
namespace gmpi
{
class IMpUnknown;
}
class IPlug;
class IPatchParameter;
class InterfaceObject;
class TiXmlElement;

class CUG : public CDocOb
{
public:
    explicit CUG(Module_Info* type);
    ~CUG() override;

    // CDocOb
    void Initialise(bool loading) override;
    void GetIoNeeds(int& bits) override;
    void Delete() override;
    DocRect GetRect(int viewType) override;
    void SetRect(int viewType, const DocRect& rect) override;
    void Move(int viewType, int dx, int dy) override;
    std::wstring GetTitle() override;
    void SetTitle(const std::wstring& title) override;
    void RefreshModuleInfo() override;
    void ExportXml(tinyxml2::XMLElement* element, int saveMode) override;
    void ExportJson(Json::Value& value, int saveMode) override;
    void ImportXml(DocHandleMap& handles, const tinyxml2::XMLElement* element, int saveMode) override;
    // The module's own context-menu commands (34913 to 35066); the rest go to the base.
    void OnMenuCommand(int viewType, int command, int x, int y = -1) override;
    // The engine's reports for this module: "cpu", "hvsv", "hvse", "hvsw" (CUGMessages.cpp).
    void OnUiMsg(int32_t id, gmpi::hosting::my_input_stream& stream, int32_t length) override;

    // Operations the module level adds.
    virtual bool GetShowTitleOnPanel();
    virtual std::wstring ResolveEnumList(IPlug* pin, const std::wstring& metadata);
    virtual TiXmlElement* ExportDspXml(TiXmlElement* parent, int mode);
    virtual void RemovePlug(IPlug* pin);
    virtual void RefreshAutoEnumLists();
    virtual void SendPinValueToDsp(IPlug* pin);
    virtual void OnPlugMessage(IPlug* pin, IPlug* sender, int message);
    // Sets up the module's parameter from the pin its auto-configuring output feeds, while the
    // parameter is still as its type describes it.
    void ConfigureParameterFromPin(IPlug* pin, IPlug* destination);
    virtual void OnConnectionChanged(CLine2* /*wire*/) {}
    virtual void OnConnectionRemoved(IPlug* /*pin*/) {}
    virtual bool IsInactive();
    virtual void OnTreeEvent(int /*event*/) {}
    // Modules that host a plug-in controller answer true and give it (null when they have none).
    virtual bool GetHostedController(gmpi::IMpUnknown*& /*controller*/) { return false; }

    // The title as the properties panel edits it.
    gmpi_forms::State<std::string>& titleState() { return title_; }

    // Pins. Indexes from outside (files, verbs) are checked: out of range gives null.
    IPlug* GetPlug(int index) const;
    int GetPlugCount() const { return static_cast<int>(plugs_.size()); }
    const std::vector<IPlug*>& GetPlugs() const { return plugs_; }
    IPlug* GetPlugByName(const std::wstring& name) const;
    IPlug* FindNthPlug(int direction, int datatype, int n) const;
    int GetPlugIndex(const IPlug* pin) const;
    int GetPinIndexOfKind(const IPlug* pin, bool dspPins) const;
    IPlug* GetOrCreatePlug(int index);
    // The description GetOrCreatePlug would copy to reach the index; null when
    // the pin exists or cannot be made.
    InterfaceObject* GetGrowthDescription(int index) const;
    static CPlugIO4* FindLastSpareIoPlug(const std::vector<IPlug*>& pins);
    IPlug* CreatePlug(InterfaceObject* description);
    IPlug* AddPlug(IPlug* pin);
    void AddPlugAndNotify(IPlug* pin);
    IPatchParameter* GetModuleParameter();
    // Called on a module's container: the parameter of the host control a host-connected pin
    // description names, kept for the voice container, the module or the document as the control
    // is scoped; null for other pins or without a patch manager.
    IPatchParameter* GetHostControlParameterForPin(const InterfaceObject& pin);

    // State.
    void SetMuted(bool muted);
    bool IsMuted() const { return muted_; }
    bool IsIncludedInExport();
    std::wstring GetContainerPath();
    DocRect GetVisiblePanelRect();
    void SetInspectedPin(int index);
    int GetInspectedPin() const { return inspectedPin_; }
    bool HighlightConnectionsTo(CUG* module, int flags);
    void HighlightPlugConnections(int pinIndex, int flags);
    bool excludeFromVst = false;
    bool excludeFromJUCE = false;
    // Present while the CPU meter is on; the engine then reports the module's load.
    std::unique_ptr<CpuHistory> cpuHistory;

    // Deletes the module and joins each source of its inputs to each destination of its outputs,
    // where a wire could be made between them.
    void DeleteKeepWires();

    // Selection and placement.
    void NotifySelected();
    void SelectByClick(int pointerFlags);
    void ShowInStructureView();
    void MoveTo(DocPoint point, int viewType);

    // Takes the registry's record of the module's id in place of the one it was
    // built from; pins the registered type does not describe go, with their
    // wires. False (nothing changed) when the id is not registered.
    bool AdoptInstalledType();

    // Replacement by another type (ModuleReplacement.cpp). This module stands
    // in the container already, in front of `old`, not yet initialised.
    // Takes the old module's handle, wires, same-named pin values, rectangles,
    // a title the user gave it, its mute switch and its selection.
    virtual void TakeOverFrom(CUG* old);
    // Re-creates each wire of the old module on the best-fitting pin of this one.
    void MoveConnectionsFrom(CUG* old);
    // The successor step of legacy conversion: like TakeOverFrom, with the old
    // pins' values set by name (views and engine told) and the old parameters kept.
    void CopySettingsFrom(CUG* old);
    // A retired type becomes its successor; a current type gains the pins it
    // acquired since the file was saved; an old "MIDI to CV" hands its polyphony
    // settings to its container.
    void ConvertLegacy(int formatNumber) override;
    // Called on a container: its voice allocation mode (host control 14).
    void SetVoiceAllocationMode(int mode);

    // Longest pin list a wire from a file may grow an auto-duplicating module to.
    static constexpr int maxAutoDuplicatePins = 4096;

protected:
    // The module of the successor type takes this one's place; true when this
    // module is gone (deleted).
    bool ReplaceBySuccessor();
    void AddMissingPins();
    void ConvertMidiToCvPolyphony();
    // The handle step of taking over: this module gets the old one's handle,
    // the old one a fresh one.
    void TakeOverHandle(CUG* old);
    // Rectangles of both views, a title the user gave, the mute switch.
    void TakeOverAppearance(CUG* old);

    bool IsAutomaticListPin(IPlug* pin);
    // The project-file part every module writes after its pins: "structRect",
    // the switches and the title when it is not the type's name.
    void WriteCommonAttributes(tinyxml2::XMLElement* element);
    void ReadCommonAttributes(const tinyxml2::XMLElement* element);
    // The pin a "plug" element of a file addresses; copies of an auto-duplicating
    // last pin are appended to reach it. Null for an index the module cannot have.
    IPlug* PlugForFileIndex(int index);

    std::vector<IPlug*> plugs_;
    gmpi_forms::State<std::string> title_;
    bool muted_ = false;
    DocRect structRect_;
    int inspectedPin_ = -1;
};

// The module's context-menu commands.
namespace menucmd
{
inline constexpr int connect = 34913;
inline constexpr int toggleMute = 34918;
inline constexpr int toggleCpuMeter = 34920;
inline constexpr int replace = 34925;
inline constexpr int buildCodeSkeleton = 35056;
inline constexpr int parameters = 35062;
inline constexpr int dontExport = 35063;
inline constexpr int deleteKeepWires = 35064;
inline constexpr int gotoParent = 35065;
inline constexpr int dontExportJuce = 35066;
} // namespace menucmd

// The data of notification 70.
struct InspectedPinText
{
    int32_t handle;
    std::string text;
};

// The data of notification 71: the recent samples of an inspected audio pin.
struct InspectedPinSamples
{
    int32_t handle;
    std::vector<float> samples;
};
