#pragma once
// Base of every object that lives in a container of the document: module
// objects, containers and wires. Carries the handle, the module type, the
// parent container, the selection and highlight state and the part of the
// document forms that every object shares.

#include "core/UniqueSnowflake.h"
#include "document/DocTypes.h"
#include "document/Notifier.h"

#include <cstdint>
#include <map>
#include <string>

class ApplicationBase;
class CDocOb;
class CContainer;
class CWirebenchDocBase;
class HandleRegistry;
class IPatchManager;
class Module_Info;
namespace gmpi::hosting
{
class my_input_stream;
}
namespace tinyxml2
{
class XMLElement;
}
namespace Json
{
class Value;
}

// One object's project-file element, either way.
struct DocArchive
{
    bool storing = false;
    tinyxml2::XMLElement* element = nullptr;      // storing
    const tinyxml2::XMLElement* source = nullptr; // loading
    DocHandleMap* handles = nullptr;              // loading
    int saveMode = 8;
};

// Objects that the engine addresses by handle: the application hands each engine message for a
// handle to the object registered under it.
class ui_msg_target : public UniqueSnowflake
{
public:
    // A message from the engine; `length` payload bytes can be read from the stream (what is
    // left unread is skipped). The base ignores it.
    virtual void OnUiMsg(int32_t /*id*/, gmpi::hosting::my_input_stream& /*stream*/, int32_t /*length*/) {}
};

class CDocOb : public Notifier, public ui_msg_target
{
public:
    explicit CDocOb(Module_Info* type);
    ~CDocOb() override;

    virtual void RegisterHandles();
    virtual void Initialise(bool loading);
    virtual void GetIoNeeds(int& /*bits*/) {}
    virtual CWirebenchDocBase* GetDocument();
    // Storing: ExportXml; loading: ImportXml.
    virtual void Serialise(DocArchive& archive);
    virtual void ExportXml(tinyxml2::XMLElement* element, int saveMode);
    virtual void ExportJson(Json::Value& value, int saveMode);
    virtual void ImportXml(DocHandleMap& handles, const tinyxml2::XMLElement* element, int saveMode);
    virtual void ShowHelp();
    virtual void ShowAbout();
    // A menu command at a point of the view (-1, -1: no point).
    virtual void OnMenuCommand(int viewType, int command, int x, int y = -1);
    virtual DocRect GetViewLocation(int /*viewType*/) { return {}; }
    virtual void SetViewLocation(int /*viewType*/, const DocRect& /*location*/) {}
    // Leaves the container, destroys the object and erases its handle.
    virtual void Delete();
    virtual void OnRemovedFrom(CContainer* container);
    virtual void SetParent(CContainer* container) { parent_ = container; }
    virtual DocRect GetRect(int /*viewType*/) { return {}; }
    virtual void SetRect(int /*viewType*/, const DocRect& /*rect*/) {}
    virtual void Move(int /*viewType*/, int /*dx*/, int /*dy*/) {}
    virtual void DragMove(int viewType, int dx, int dy) { Move(viewType, dx, dy); }
    virtual std::wstring GetTitle() { return {}; }
    virtual void SetTitle(const std::wstring& /*title*/) {}
    virtual void EnsurePatchManagers() {}
    virtual bool IsUnlocked();
    virtual void ConvertLegacy(int /*formatNumber*/) {}
    virtual void SetSelected(bool selected, bool deselectOthers = false);
    virtual int32_t GetTypeFlags() const;
    virtual bool IsIncludedInCopy();
    virtual void RefreshModuleInfo();
    virtual IPatchManager* GetPatchManager();
    virtual bool IsRackModule() { return false; }
    virtual void ResetViewState() {}

    ApplicationBase* GetApplication();
    void SetModified();
    // Non-negative values are ORed in, negative ones ANDed (clearing bits).
    void SetHighlightFlags(int value);
    int GetHighlightFlags() const { return highlightFlags_; }
    bool OnAddedTo(CContainer* container);

    bool IsSelected() const { return selected_; }
    Module_Info* GetType() const { return type_; }
    void SetType(Module_Info* type) { type_ = type; }
    CContainer* GetParent() const { return parent_; }
    // The type's id, empty without a type.
    std::wstring GetTypeId() const;
    // The document's handle registry, or null outside a document.
    HandleRegistry* GetHandleRegistry();

protected:
    bool selected_ = false;
    Module_Info* type_;
    CContainer* parent_ = nullptr;
    int highlightFlags_ = 0;
};

// Menu commands every document object answers.
namespace menucmd
{
inline constexpr int deleteObject = 32790;
inline constexpr int editToPrefab = 34908;
inline constexpr int help = 34921;
inline constexpr int about = 34923;
} // namespace menucmd
