#pragma once
// Fixtures of the editing tests: a document whose application holds a real
// undo history, a recording view, and module types shaped like an oscillator
// and a filter.

#include "document/DocumentTestSupport.h"
#include "document/EditingTestHelpers.h"

#include "document/CWirebenchDocBase.h"
#include "editing/CommandMgr.h"
#include "editing/IPresentedView.h"

#include <json/json.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace edittest
{
struct EditingApplication : doctest::FakeApplication
{
    EditingApplication() { undoHistory = &history; }
    CWirebenchDocBase* GetCurrentDocument() const override { return document; }

    CommandMgr history{this};
    CWirebenchDocBase* document = nullptr;
};

// Hears the history's notifications (code 22) on the application.
struct UndoNoteListener : Notifiable
{
    void OnNotify(Notifier* from, int code, void* data) override;
    std::vector<std::wstring> notes;
};

// A new document ("Loaded Document" is the history's base).
struct EditingFixture
{
    EditingFixture();
    ~EditingFixture();
    CContainer* master() const { return document->GetMasterContainer(); }
    CUG* add(Module_Info* type, CContainer* into = nullptr);
    // The whole document as the undo snapshot writes it.
    std::string serialised() const;
    CDocOb* find(int32_t handle) const;

    EditingApplication application;
    std::unique_ptr<WirebenchDoc> document;
};

// "Test Oscillator": audio output "Audio Out". Shown in the structure view.
Module_Info* oscillatorType();
// "Test Filter": audio input "Signal In", audio output "Signal Out".
Module_Info* filterType();

// Children of a container by kind.
using doctest::modulesOf;
using doctest::wiresOf;
// Modules of a type id among a container's children.
inline std::vector<CUG*> modulesOfType(const CContainer* container, const std::wstring& id)
{
    return modulesOf(container, id);
}

// Records what a presenter asks of its view.
struct RecordingView : WB2::IPresentedView
{
    explicit RecordingView(int type) : type_(type) {}
    int viewType() const override { return type_; }
    void refresh(const Json::Value& model, std::map<int32_t, WB2::IPresentedChild*>& children) override;
    void setChildBounds(int32_t handle, const WB2::RectF& bounds) override { bounds_.push_back({handle, bounds}); }
    void setLineNodes(int32_t handle, const std::vector<DocPointF>&) override { lineNodes.push_back(handle); }
    void setChildSelected(int32_t handle, bool selected) override { selections.push_back({handle, selected}); }
    void removeChild(int32_t handle) override { removed.push_back(handle); }
    void setLineHighlight(int32_t handle, int) override { highlights.push_back(handle); }
    void sendToModuleGui(void*) override { ++guiMessages; }
    void closeNativeDialog() override { ++dialogsClosed; }
    void unload() override { ++unloads; }
    void updateConnectors() override { ++connectorUpdates; }
    void closeModulePicker() override { ++pickerCloses; }
    void invalidateViewRect(const WB2::RectF& rect) override { invalidated.push_back(rect); }
    WB2::IPresenter* viewPresenter() override { return presenter; }

    int type_;
    int refreshes = 0;
    Json::Value lastModel;
    std::vector<std::pair<int32_t, WB2::RectF>> bounds_;
    std::vector<int32_t> lineNodes;
    std::vector<std::pair<int32_t, bool>> selections;
    std::vector<int32_t> removed;
    std::vector<int32_t> highlights;
    int guiMessages = 0;
    int dialogsClosed = 0;
    int unloads = 0;
    int connectorUpdates = 0;
    int pickerCloses = 0;
    std::vector<WB2::RectF> invalidated;
    WB2::IPresenter* presenter = nullptr;
    // Child views the next refresh hands out, by handle.
    std::map<int32_t, WB2::IPresentedChild*> childrenToGive;
};
} // namespace edittest
