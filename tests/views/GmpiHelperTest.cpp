#include "ViewTestSupport.h"

#include "core/TextEncoding.h"
#include "moduledb/MpString.h"
#include "moduledb/ProgramFolders.h"
#include "skins/GmpiResourceManager_editor.h"
#include "support/TempFolder.h"
#include "views/guihost/GmpiHelper.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace viewtest;
namespace api = gmpi::api;

namespace
{
// A per-pin callback as a plug-in GUI hands it over.
class PinCollector final : public wirebench::IPinCountCallback
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        // Only the callback's own interface is answered, so reporting pins works only if the
        // helper asks for exactly this id.
        if (!(iid == wirebench::IPinCountCallbackIid))
            return -2;
        *out = static_cast<wirebench::IPinCountCallback*>(this);
        // A successful query hands out a new reference, which the caller must release; the pin
        // test checks this through the count.
        addRef();
        return 0;
    }
    int32_t addRef() override { return ++count; }
    int32_t release() override { return --count; }
    int32_t onPin(int32_t isOutput, int32_t datatype) override
    {
        pins.emplace_back(isOutput, datatype);
        return 0;
    }
    // Starts at 1 for the test that owns the object. Reaching 0 deletes nothing, since the
    // collector lives on the stack.
    int32_t count = 1;
    std::vector<std::pair<int32_t, int32_t>> pins;
};

// A dialog host that records the rectangles it is given.
class RecordingDialogHost final : public api::IDialogHost
{
public:
    int32_t queryInterface(const api::Guid* iid, void** out) override
    {
        *out = nullptr;
        if (!(*iid == api::IDialogHost_iid))
            return -2;
        *out = static_cast<api::IDialogHost*>(this);
        // References are not counted here: the test owns the host and must keep it alive while the
        // view uses it.
        return 0;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t createTextEdit(const api::Rect* rect, api::IUnknown** out) override
    {
        // Copied, because the caller's rectangle need not outlive the call. Popup menus come here
        // too, so both kinds share one list.
        rects.push_back(*rect);
        *out = nullptr;
        return 0;
    }
    int32_t createPopupMenu(const api::Rect* rect, api::IUnknown** out) override { return createTextEdit(rect, out); }
    int32_t createKeyListener(const api::Rect*, api::IUnknown*, api::IUnknown**) override { return -1; }
    int32_t MakeFileChooser(int32_t type, api::IUnknown** out) override
    {
        types.push_back(type);
        *out = nullptr;
        // An unusual result, so that a test can tell this host's answer passed through from one
        // the helper made up.
        return 7;
    }
    int32_t createStockDialog(int32_t, const char*, const char*, api::IUnknown**) override { return -1; }
    std::vector<api::Rect> rects;
    std::vector<int32_t> types;
};

// Asks the helper for one interface and casts the raw pointer to it. Face must be the type that
// belongs to iid, as the compiler cannot check the cast from void. If the query fails, the
// expectation is reported and the result may be null.
template <class Face> Face* face(WB2::GmpiHelper& helper, const api::Guid& iid)
{
    void* out = nullptr;
    EXPECT_EQ(helper.queryInterface(&iid, &out), 0);
    return static_cast<Face*>(out);
}
} // namespace

TEST(GmpiHelper, AnswersEightFacesAndIUnknownWithTheFirst)
{
    TestView view;
    auto module = makeModuleView(view, 3, {0, 0, 10, 10});
    WB2::GmpiHelper& helper = *module->gmpiHelper();
    void* input = nullptr;
    void* unknown = nullptr;
    ASSERT_EQ(helper.queryInterface(&api::IInputHost_iid, &input), 0);
    ASSERT_EQ(helper.queryInterface(&api::IUnknown_iid, &unknown), 0);
    // COM identity asks for the same IUnknown pointer each time. With several base classes the
    // addresses differ by base, so the test fixes which one stands for the object: the input host.
    EXPECT_EQ(input, unknown);
    EXPECT_EQ(input, static_cast<api::IInputHost*>(&helper));
    void* pinCount = nullptr;
    ASSERT_EQ(helper.queryInterface(wirebench::IPinCountIid, &pinCount), 0);
    EXPECT_EQ(pinCount, static_cast<wirebench::IPinCount*>(&helper));
    for (const api::Guid* id :
         {&api::IDialogHost_iid, &api::IEditorHost_iid, &api::IEditorHost2_iid, &api::IDrawingHost_iid,
          &api::IParameterSetter_iid, &wirebench::IEmbeddedFileSupportIid})
    {
        void* out = nullptr;
        EXPECT_EQ(helper.queryInterface(id, &out), 0);
        EXPECT_NE(out, nullptr);
    }
    // A non-null start value shows that a failed query clears the pointer instead of leaving it
    // alone.
    void* other = reinterpret_cast<void*>(0x1);
    const api::Guid unknownId{9, 9, 9, {9, 9, 9, 9, 9, 9, 9, 9}};
    EXPECT_EQ(helper.queryInterface(&unknownId, &other), -2);
    EXPECT_EQ(other, nullptr);
    // Both calls answer 1, so a GUI's references do not add up in the helper and cannot be used to
    // prolong its life.
    EXPECT_EQ(helper.addRef(), 1);
    EXPECT_EQ(helper.release(), 1);
}

TEST(GmpiHelper, ResourceNamesAreSplitAtTheirLastDot)
{
    struct Row
    {
        const char* full;
        const char* name;
        const char* type;
    };
    // Only the last dot counts, so "my.knob.png" gives "my.knob" and "png"; without a dot the type
    // is empty.
    for (const Row& row :
         {Row{"knob.png", "knob", "png"}, Row{"knob", "knob", ""}, Row{"my.knob.png", "my.knob", "png"}})
    {
        std::string name, type;
        WB2::splitResourceName(row.full, name, type);
        EXPECT_EQ(name, row.name);
        EXPECT_EQ(type, row.type);
    }

    // Found in the parent's skin ("dark"), recorded only on request.
    KnobSkinFolder skins;
    // This manager is shared by the whole program, so the checks count only the entries under this
    // module's handle, 31.
    auto& resources = GmpiResourceManager_editor::Instance();
    TestView view;
    auto module = makeModuleView(view, 31, {0, 0, 10, 10});
    auto* files = face<wirebench::IEmbeddedFileSupport>(*module->gmpiHelper(), wirebench::IEmbeddedFileSupportIid);
    gmpi_sdk::MpString uri;
    EXPECT_EQ(files->resolveFilename("knob.png", &uri), 0);
    EXPECT_EQ(uri.str(), skins.knob().string());
    EXPECT_EQ(resources.resourceUris.count(31), 0u);
    // Registering takes just the address; the helper adds the module's handle, under which
    // clearing finds it again.
    EXPECT_EQ(files->registerResourceUri(uri.str().c_str()), 0);
    EXPECT_EQ(resources.resourceUris.count(31), 1u);
    EXPECT_EQ(files->clearResourceUris(), 0);
    EXPECT_EQ(resources.resourceUris.count(31), 0u);
    gmpi::IProtectedFile2* file = reinterpret_cast<gmpi::IProtectedFile2*>(0x1);
    EXPECT_EQ(files->openFileUtf8("x", &file), -2);
    EXPECT_EQ(file, nullptr);
}

TEST(GmpiHelper, ParametersAreSetForVoiceZero)
{
    TestView view;
    RecordingParameterHost parameters;
    // Set before the module is made, so the helper's parameter calls end in the recorder.
    view.recorder->patchManager = &parameters;
    auto module = makeModuleView(view, 4, {0, 0, 10, 10});
    auto* setter = face<api::IParameterSetter>(*module->gmpiHelper(), api::IParameterSetter_iid);
    int32_t handle = 0;
    EXPECT_EQ(setter->getParameterHandle(2, handle), 0);
    // The handle comes from both numbers: parameter 2 of module 4 is 4002 here.
    EXPECT_EQ(handle, 4002);
    const float value = 0.5f;
    // The call names voice 3, yet the recorder must see voice 0. The 4 is the size in bytes of the
    // float, which is passed on as raw bytes.
    EXPECT_EQ(setter->setParameter(handle, 0, 3, 4, &value), 0);
    ASSERT_EQ(parameters.sets.size(), 1u);
    EXPECT_EQ(parameters.sets[0].handle, 4002);
    EXPECT_EQ(parameters.sets[0].voice, 0);
    EXPECT_EQ(parameters.sets[0].bytes, std::string(reinterpret_cast<const char*>(&value), 4));
}

TEST(GmpiHelper, PinCountAndPinList)
{
    TestView view;
    auto module = makeModuleView(view, 5, {0, 0, 10, 10});
    auto* count = face<wirebench::IPinCount>(*module->gmpiHelper(), wirebench::IPinCountIid);
    // -1 means that no count was set yet; a GUI is told 0 instead, so it never sees a negative
    // number.
    EXPECT_EQ(module->pinCount(), -1);
    EXPECT_EQ(count->getDuplicatedPinCount(), 0);
    module->setPinCount(4);
    EXPECT_EQ(count->getDuplicatedPinCount(), 4);
    PinCollector collector;
    count->reportPins(&collector);
    // Each pair is the direction (1 for an output) and the datatype, in pin order.
    EXPECT_EQ(collector.pins, (std::vector<std::pair<int32_t, int32_t>>{{0, 8}, {1, 6}, {0, 8}, {0, 8}}));
    EXPECT_EQ(collector.count, 1); // both references were given back
}

TEST(GmpiHelper, DialogsAndCaptureGoThroughTheParent)
{
    RecordingDialogHost dialogs; // outlives the view, which lets it go
    TestView view;
    // The cast picks the interface the host is to be known by.
    view.setHost(static_cast<api::IDialogHost*>(&dialogs));
    view.setTransform({2, 0, 0, 2, 10, 20});
    auto module = makeModuleView(view, 6, {100, 50, 200, 100});
    WB2::GmpiHelper& helper = *module->gmpiHelper();
    const api::Rect inGui{1, 2, 11, 12};
    api::IUnknown* made = nullptr;
    EXPECT_EQ(helper.createPopupMenu(&inGui, &made), 0);
    ASSERT_EQ(dialogs.rects.size(), 1u);
    // (101, 52)..(111, 62) in the view, then doubled and moved by (10, 20).
    EXPECT_EQ(dialogs.rects[0].left, 212.0f);
    EXPECT_EQ(dialogs.rects[0].top, 124.0f);
    EXPECT_EQ(dialogs.rects[0].right, 232.0f);
    EXPECT_EQ(dialogs.rects[0].bottom, 144.0f);
    EXPECT_EQ(helper.MakeFileChooser(1, &made), 7);
    // The chooser's type and its result 7 both pass through unchanged.
    EXPECT_EQ(dialogs.types, std::vector<int32_t>{1});

    // No input host: capture requests answer -1 but the flag follows them.
    EXPECT_EQ(helper.setCapture(), -1);
    bool captured = false;
    helper.getCapture(captured);
    EXPECT_TRUE(captured);
    EXPECT_EQ(helper.releaseCapture(), -1);
    helper.getCapture(captured);
    EXPECT_FALSE(captured);
    EXPECT_EQ(helper.getRasterizationScale(), 1.0f);
    // A non-null start value again, to show that a failed request clears the pointer.
    made = reinterpret_cast<api::IUnknown*>(0x1);
    EXPECT_EQ(helper.getDrawingFactory(&made), -1);
    EXPECT_EQ(made, nullptr);

    // Without a parent nothing reaches a dialog host.
    TestModuleView orphan(testModuleId, nullptr, 9);
    // This module is built directly, without makeModuleView, so its GUI has to be created here
    // before the helper is used.
    orphan.createGui();
    made = reinterpret_cast<api::IUnknown*>(0x1);
    EXPECT_EQ(orphan.gmpiHelper()->createTextEdit(&inGui, &made), -1);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(orphan.gmpiHelper()->setCapture(), -1);
}
