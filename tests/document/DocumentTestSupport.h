#pragma once
// Shared fixtures of the document tests: an application that records what the
// document asks of it, a listener that records notifications, and module types
// of exact shapes registered beside the built-in ones.

#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/WirebenchDoc.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Module_Info;
class IPlug;

namespace doctest
{
struct FakeApplication : ApplicationBase
{
    int ShowMessageBox(const std::wstring& text, const std::wstring&, int type) override
    {
        messages.push_back(text);
        messageTypes.push_back(type);
        return 0;
    }
    void RequestDspRebuild() override { ++rebuildRequests; }
    void SendInspectedPin(int moduleHandle, int replyHandle, int pinIndex) override
    {
        inspected.push_back({moduleHandle, replyHandle, pinIndex});
    }
    void OpenView(CContainer* container, int viewType) override { openedViews.push_back({container, viewType}); }
    void ShowHelp(const std::wstring& page, int) override { helpPages.push_back(page); }
    void OpenWithShell(const std::wstring& path) override { shellOpened.push_back(path); }
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring&) override { return resolveBase + name; }
    // The inverse: a path under the base loses it.
    std::string ResolveFilenameUtf8(const std::string& path, const std::string& extension) override;
    std::wstring GetApplicationFolder() override { return applicationFolder; }
    std::wstring GetPluginsFolder() override { return pluginsFolder; }
    IUndoHistory* GetUndoHistory() override { return undoHistory; }
    void StopSoundEngine() override { ++engineStops; }
    void UpdateViews() override { ++viewUpdates; }
    std::string GetVendor4charCode() const override { return vendorCode; }

    struct Inspected
    {
        int module;
        int reply;
        int pin;
    };
    std::vector<std::wstring> messages;
    std::vector<int> messageTypes;
    int rebuildRequests = 0;
    std::vector<Inspected> inspected;
    std::vector<std::pair<CContainer*, int>> openedViews;
    std::vector<std::wstring> helpPages;
    std::vector<std::wstring> shellOpened;
    std::wstring resolveBase = L"/nonexistent/";
    std::wstring applicationFolder = L"/app/";
    std::wstring pluginsFolder = L"/nonexistent-plugins";
    IUndoHistory* undoHistory = nullptr;
    int engineStops = 0;
    int viewUpdates = 0;
    std::string vendorCode = "Wbcl";
};

// Records every notification it receives; detaches itself on GoingAway.
struct RecordingListener : Notifiable
{
    void OnNotify(Notifier* from, int code, void* data) override
    {
        received.push_back({code, data});
        if (code == notify::goingAway)
            from->RemoveListener(this);
    }
    int count(int code) const;
    std::vector<std::pair<int, void*>> received;
};

struct PinSpec
{
    PinSpec(std::wstring name_, int direction_, int datatype_, int32_t flags_ = 0, std::wstring metadata_ = {},
            std::wstring defaultText_ = {}, std::string className_ = {})
        : name(std::move(name_)), direction(direction_), datatype(datatype_), flags(flags_),
          metadata(std::move(metadata_)), defaultText(std::move(defaultText_)), className(std::move(className_))
    {
    }
    std::wstring name;
    int direction;
    int datatype;
    int32_t flags;
    std::wstring metadata;
    std::wstring defaultText;
    std::string className;
    int32_t parameterId = -1;
};

// Registers (once per process) a module type of exactly these pins. GUI pins get
// pin flag 0x400. `sdkType` makes a built-in SDK record (SDK version 2).
Module_Info* testType(const std::wstring& id, int32_t typeFlags, const std::vector<PinSpec>& guiPins,
                      const std::vector<PinSpec>& dspPins, bool sdkType = false);

// The registry's record, with the pins its engine class lists when that class
// is not linked: the document tests link no engine ("IO Mod": one spare container pin).
Module_Info* realType(const std::wstring& id);

// A new document with its master container, told to the fake application.
struct DocumentFixture
{
    DocumentFixture();
    ~DocumentFixture();
    CContainer* master() const { return document->GetMasterContainer(); }
    // A module of the type added to the container (default: the master).
    CUG* add(Module_Info* type, CContainer* into = nullptr);
    CContainer* addContainer(CContainer* into = nullptr);
    // Wires pin `from` of one module to pin `to` of another through CanConnect and Connect.
    CLine2* connect(CUG* a, int pinA, CUG* b, int pinB);

    FakeApplication application;
    std::unique_ptr<WirebenchDoc> document;
};

// Pin names of a module in pin order.
std::vector<std::wstring> pinNames(const CUG* module);
} // namespace doctest

namespace doctest
{
// A type with one pin of every kind the connection rules look at (GUI pins first).
Module_Info* kitchenSinkType();
// GUI pins 0, 1 and DSP pins 0, 1, 2; `shared` gives the type flag 0x1000.
Module_Info* guiDspType(bool shared);
// An SDK-level type whose last DSP pin is an auto-duplicating audio input, and
// an automatic-list enum input ("{AUTO}").
Module_Info* autoDuplicateType();
// A plain float pass-through: "In" (float input), "Out" (float output).
Module_Info* floatType();
} // namespace doctest
