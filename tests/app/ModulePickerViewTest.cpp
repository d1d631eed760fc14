// The module picker as a view child: made through the presenter's factory,
// drawn through the drawing interface (a recording context over a real
// target, and a PNG file of it), keys through its key listener, and a click
// that inserts into a document the program wrote.

#include "AppTestSupport.h"

#include "app/WirebenchApp.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "drawing/DrawingTestHelpers.h"
#include "editing/CommandMgr.h"
#include "editing/MfcDocPresenter.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "screenshot/PngWriter.h"
#include "support/CliRunner.h"
#include "support/ProcessRun.h"
#include "support/RecordingDeviceContext.h"
#include "support/TempFolder.h"
#include "views/ModulePicker.h"
#include "views/ViewBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace api = gmpi::drawing::api;

// A view root that removes and deletes the picker when asked, counting closes and invalidations.
class PickerView final : public WB2::ViewBase
{
public:
    PickerView() : ViewBase(400.0f, 300.0f) {}
    // A picker still open at the end of a test goes with the view. After a close the pointer is
    // null, so nothing is deleted twice.
    ~PickerView() override { delete picker; }

    int getViewType() override { return 256; }
    std::string getSkinName() override { return "default"; }
    int32_t startCableDrag(WB2::ModuleView*, int32_t, WB2::Point, WB2::Point) override { return 0; }

    int viewType() const override { return 256; }
    void buildModules(const Json::Value&, WB2::ChildMap&) override {}
    void closeModulePicker() override
    {
        // The picker calls this from inside its own key, focus and pointer handlers, so it is
        // destroyed while one of them is still running. The handler must return without using its
        // members.
        ++closes;
        delete picker;
        picker = nullptr;
    }
    // Keeps the rectangles themselves, so the blink test can check both how many invalidations
    // came and which area they covered.
    void invalidateViewRect(const WB2::RectF& rect) override { invalidated.push_back(rect); }
    WB2::IPresenter* viewPresenter() override { return presenter; }

    int closes = 0;
    std::vector<WB2::RectF> invalidated;
    WB2::IPresenter* presenter = nullptr;
    ModulePicker* picker = nullptr;
};

// Types only these tests list: their names hold "wbt pick".
struct PickTypes
{
    explicit PickTypes(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            wchar_t id[32];
            // The two digits keep the order of the names equal to the order of the numbers: "02"
            // sorts before "10", where a plain "2" would not.
            std::swprintf(id, 32, L"WBT Pick %02d", i);
            auto record = std::make_unique<Module_Info>(id);
            record->setName(id);
            record->setCategory(L"WbtPickers");
            ModuleRegistry::instance().registerModule(std::move(record));
            ids.emplace_back(id);
        }
    }
    ~PickTypes()
    {
        // The registry is shared by the whole process, so a type left behind would show up in the
        // lists of later tests.
        for (const auto& id : ids)
            ModuleRegistry::instance().removeModule(id);
    }
    std::vector<std::wstring> ids;
};

// A registration object that counts its references.
struct Registration final : gmpi::api::IUnknown
{
    int32_t queryInterface(const gmpi::api::Guid*, void** returnInterface) override
    {
        *returnInterface = nullptr;
        // Refuses every interface and clears the out pointer, so the picker can use this object
        // for nothing but counting references.
        return -2;
    }
    int32_t addRef() override { return ++count; }
    int32_t release() override { return --count; }
    // Starts at 1 for the test's own reference. A count of 2 therefore means the picker holds one,
    // and 1 means it has let go. Release never deletes, since the object lives on the test's
    // stack.
    int32_t count = 1;
};

void typeText(gmpi::api::IKeyListenerCallback& keys, const std::string& text)
{
    // The cast keeps a char above 127 from turning into a negative key code where char is signed.
    for (char c : text)
        keys.onKey(static_cast<unsigned char>(c), 0);
}

ModulePicker* newPicker(PickerView& view, MfcDocPresenter& presenter)
{
    view.presenter = &presenter;
    // Drops a picker left from an earlier call; after a close this is null and the delete does
    // nothing. Pointers returned by earlier calls are dead from here on.
    delete view.picker;
    // The view takes ownership. The result is null if the factory makes some other class, which
    // the callers check where it matters.
    view.picker = dynamic_cast<ModulePicker*>(presenter.CreateModulePicker(&view));
    return view.picker;
}

int countOf(const std::vector<std::string>& calls, const std::string& prefix)
{
    // Searching backwards from position 0 can match nowhere but at the start, so this counts the
    // calls that begin with the prefix. A prefix may stop before the brush or the closing bracket
    // to leave those open.
    return static_cast<int>(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

int near(int a, int b)
{
    // Allows one step of rounding in an 8-bit colour channel.
    return std::abs(a - b) <= 1;
}
} // namespace

TEST(ModulePickerView, ThePresenterMakesItThroughTheViewsFactoryAsAKeyListener)
{
    PickerView view;
    // No container is needed, because this test inserts nothing.
    MfcDocPresenter presenter(nullptr, 256);
    ModulePicker* picker = newPicker(view, presenter);
    ASSERT_NE(picker, nullptr);

    void* answer = nullptr;
    EXPECT_EQ(picker->queryInterface(&gmpi::api::IKeyListenerCallback_iid, &answer), 0);
    EXPECT_EQ(answer, static_cast<gmpi::api::IKeyListenerCallback*>(picker));
    EXPECT_EQ(picker->queryInterface(&gmpi::api::IUnknown_iid, &answer), 0);
    // The answer still holds the pointer from the query before, so this also shows that a refused
    // query overwrites it with null.
    EXPECT_EQ(picker->queryInterface(&gmpi::api::IPopupMenuCallback_iid, &answer), -2);
    EXPECT_EQ(answer, nullptr);
    // Both calls return 1: the picker keeps no real count, and its lifetime is decided by the
    // view's delete. Releasing it does not destroy it.
    EXPECT_EQ(picker->addRef(), 1);
    EXPECT_EQ(picker->release(), 1);

    // Escape, Tab and Return close it; other control keys do not.
    for (int32_t key : {27, 9, 13})
    {
        // Each pass needs a new picker, because the closing key of the pass before deleted the
        // last one.
        ASSERT_NE(newPicker(view, presenter), nullptr);
        view.picker->arrange({0, 0, 100, 100});
        // 65 is the letter A and 8 is backspace; neither may close the picker on the key-down
        // path.
        view.picker->onKeyDown(65);
        view.picker->onKeyDown(8);
        EXPECT_NE(view.picker, nullptr) << key;
        // The view and its counter outlive the passes, so the test compares with the count just
        // before the key.
        const int closes = view.closes;
        view.picker->onKeyDown(key);
        EXPECT_EQ(view.picker, nullptr) << key;
        EXPECT_EQ(view.closes, closes + 1) << key;
    }
}

TEST(ModulePickerView, FocusLossReleasesTheKeyRegistrationAndCloses)
{
    PickerView view;
    MfcDocPresenter presenter(nullptr, 256);
    Registration registration;
    {
        ModulePicker* picker = newPicker(view, presenter);
        ASSERT_NE(picker, nullptr);
        picker->arrange({0, 0, 100, 100});
        picker->setKeyRegistration(&registration);
        EXPECT_EQ(registration.count, 2);
        // This closes and deletes the picker, so the local pointer is dead afterwards and the
        // checks use the registration and the view.
        picker->onLostFocus();
        EXPECT_EQ(registration.count, 1);
        EXPECT_EQ(view.closes, 1);
        EXPECT_EQ(view.picker, nullptr);
    }
    // Deleted while registered: the destructor lets go of it.
    ModulePicker* picker = newPicker(view, presenter);
    picker->setKeyRegistration(&registration);
    EXPECT_EQ(registration.count, 2);
    // Closes without a loss of focus, so here the destructor alone has to give the reference back.
    view.closeModulePicker();
    EXPECT_EQ(registration.count, 1);
}

TEST(ModulePickerView, DrawsBackgroundTextCaretAndTheRowsThatFitWhole)
{
    // Declared before the view, so the types are registered before the picker is made and are
    // removed after it has been destroyed.
    PickTypes types(30);
    PickerView view;
    MfcDocPresenter presenter(nullptr, 256);
    ModulePicker* picker = newPicker(view, presenter);
    ASSERT_NE(picker, nullptr);
    picker->arrange({10, 20, 160, 120}); // 150 wide, 100 high
    typeText(*picker, "wbt pick");
    ASSERT_EQ(picker->matches().size(), 30u);
    // Pointer positions are in the view's coordinates: 74 less the picker's top of 20 is 54, and
    // (54 - 12) / 12 is 3.5, which is row 3, from 48 to 60.
    picker->onPointerMove({100, 20 + 12 * 4 + 6}, 0); // row 3

    drawtest::Ref<api::IBitmapRenderTarget> target;
    // The target is larger than the picker, which leaves pixels outside it to check.
    drawtest::makeTarget(target, 200, 150);
    wbtest::RecordingDeviceContext context(target.get());
    picker->render(&context);
    const std::vector<std::string>& calls = context.calls();

    EXPECT_EQ(countOf(calls, "createSolidColorBrush(0,0,0,0.75)"), 1);
    EXPECT_EQ(countOf(calls, "createSolidColorBrush(1,1,1,1)"), 1);
    // The picker stands at 10,20 in the view but draws from 0,0 in its own coordinates. The pixel
    // checks further down show that the result lands at the arranged place.
    EXPECT_EQ(countOf(calls, "fillRectangle(0,0,150,100 brush)"), 1);
    EXPECT_EQ(countOf(calls, "drawTextU(\"wbt pick\" format 0,0,150,100 brush"), 1);
    // Rows 0 to 6: the last from 84 to 96, and nothing below it.
    std::vector<std::string> rows;
    for (const auto& call : calls)
        if (call.rfind("drawTextU(\"WBT Pick", 0) == 0)
            rows.push_back(call.substr(0, call.find(" brush")));
    // 100 high less 12 for the text leaves 88, which holds seven rows of 12. An eighth would end
    // at 108 and be cut, so it is left out although 30 types match.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows.front(), "drawTextU(\"WBT Pick 00\" format 0,12,150,24");
    EXPECT_EQ(rows.back(), "drawTextU(\"WBT Pick 06\" format 0,84,150,96");
    EXPECT_EQ(countOf(calls, "fillRectangle(0,48,150,60 brush)"), 1); // the hovered row

    // The caret at the offset of the cursor, as tall as "|".
    ASSERT_EQ(picker->caretOffsets().size(), 9u);
    EXPECT_EQ(picker->caretOffsets()[0], 0.0f);
    EXPECT_TRUE(std::is_sorted(picker->caretOffsets().begin(), picker->caretOffsets().end()));
    EXPECT_GT(picker->caretOffsets()[8], picker->caretOffsets()[7]);
    EXPECT_GT(picker->caretHeight(), 0.0f);
    char caret[96];
    // Text widths depend on the font, so the expected call is built from the picker's own
    // measurements, with %g to match the recorder's number format.
    std::snprintf(caret, sizeof caret, "drawLine(%g,0,%g,%g,1 brush null)", picker->caretOffsets()[8],
                  picker->caretOffsets()[8], picker->caretHeight());
    EXPECT_EQ(countOf(calls, caret), 1) << caret;
    // Drawing has to end before the pixels are read.
    target->endDraw();

    // Pixels, premultiplied linear: black at 0.75 where nothing else is drawn, orange on the hovered row.
    const auto background = drawtest::pixel(target.get(), 158, 118);
    EXPECT_TRUE(near(background[3], 191) && background[0] == 0 && background[1] == 0 && background[2] == 0);
    const auto hovered = drawtest::pixel(target.get(), 158, 74);
    // The bytes run blue, green, red, alpha. Orange has green 165 in sRGB, which is about 96 in
    // linear light.
    EXPECT_TRUE(near(hovered[2], 255) && near(hovered[1], 96) && hovered[0] == 0 && hovered[3] == 255);
    EXPECT_EQ(drawtest::pixel(target.get(), 5, 5)[3], 0); // outside the picker

    // In the file: straight sRGB, the hovered row's right end orange.
    wbtest::TempFolder folder;
    const std::string png = (folder.path() / "picker.png").string();
    drawtest::Ref<api::IBitmap> bitmap;
    ASSERT_EQ(target->getBitmap(bitmap.put()), 0);
    ASSERT_TRUE(wb_cl::writePngFile(utf8ToWide(png), *bitmap.get()));
    // An outside reader checks the file's structure, so the test does not rest on the writer's own
    // idea of the format.
    EXPECT_EQ(wbtest::runProcess({"pngcheck", "-q", png}).exitCode, 0);
    // x 159 is the picker's last column, as its right edge is 160. Here the order is red, green,
    // blue, alpha, and green is back at 165 because the file stores sRGB.
    const std::vector<int> orange = wbtest::pngPixel(png, "159,74");
    ASSERT_EQ(orange.size(), 4u);
    EXPECT_TRUE(near(orange[0], 255) && near(orange[1], 165) && near(orange[2], 0) && orange[3] == 255)
        << orange[0] << "," << orange[1] << "," << orange[2] << "," << orange[3];
}

TEST(ModulePickerView, SelectionIsWhiteAtAThirdAndTheCaretBlinks)
{
    PickerView view;
    MfcDocPresenter presenter(nullptr, 256);
    ModulePicker* picker = newPicker(view, presenter);
    picker->arrange({0, 0, 150, 100});
    typeText(*picker, "abc");
    // 37 is the left arrow. Typing left the cursor at 3, so two steps bring it to 1 while the
    // other end of the selection stays at 3.
    picker->onKey(37, ModulePickerModel::extendSelection);
    picker->onKey(37, ModulePickerModel::extendSelection); // "bc" selected, cursor 1

    drawtest::Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 150, 100);
    wbtest::RecordingDeviceContext context(target.get());
    picker->render(&context);
    const float from = picker->caretOffsets()[1];
    const float to = picker->caretOffsets()[3];
    // The pixel read below is one left of the selection's end, so the selection must be wide
    // enough to cover it.
    ASSERT_LT(from + 2.0f, to);
    std::vector<std::string> selection;
    for (const auto& call : context.calls())
        if (call.rfind("fillRectangle(", 0) == 0 && call.rfind("fillRectangle(0,", 0) != 0)
            selection.push_back(call);
    ASSERT_EQ(selection.size(), 1u);
    char expected[64];
    // The height is left open, since it comes from the font.
    std::snprintf(expected, sizeof expected, "fillRectangle(%g,0,%g,", from, to);
    EXPECT_EQ(selection[0].rfind(expected, 0), 0u) << selection[0];
    target->endDraw();
    // White at 0.3 over black at 0.75, below the text's top line where no glyph is.
    const auto selected = drawtest::pixel(target.get(), static_cast<int>(to) - 1, 0);
    // White at 0.3 gives 0.3 * 255 = 77 in each colour. The alpha is 0.3 + 0.75 * 0.7 = 0.825,
    // which is 210.
    EXPECT_TRUE(near(selected[0], 77) && near(selected[1], 77) && near(selected[2], 77) && near(selected[3], 210))
        << int(selected[0]) << "," << int(selected[1]) << "," << int(selected[2]) << "," << int(selected[3]);

    // Eight ticks set bit 3: one invalidation of the picker, and no caret drawn.
    view.invalidated.clear();
    // Ticks 1 to 7 leave bit 3 clear and the caret visible; tick 8 is the first to set it. One
    // invalidation for eight ticks shows that the picker asks for a redraw on the change and not
    // on each tick.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(picker->onTimer());
    EXPECT_EQ(view.invalidated, (std::vector<WB2::RectF>{{0, 0, 150, 100}}));
    // The first render drew the caret, and that call would otherwise still be counted.
    context.clearCalls();
    picker->render(&context);
    EXPECT_EQ(countOf(context.calls(), "drawLine("), 0);
    // Typing restarts the blink: the caret shows again.
    picker->onKey('d', 0);
    context.clearCalls();
    picker->render(&context);
    EXPECT_EQ(countOf(context.calls(), "drawLine("), 1);
}

TEST(ModulePickerView, TextIsMeasuredOncePerChange)
{
    PickerView view;
    MfcDocPresenter presenter(nullptr, 256);
    ModulePicker* picker = newPicker(view, presenter);
    picker->arrange({0, 0, 150, 100});
    typeText(*picker, "os");

    drawtest::Ref<api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 150, 100);
    picker->render(target.get());
    // Two letters were typed but measured once: the work waits for the next render.
    EXPECT_EQ(picker->caretMeasurements(), 1);
    const std::vector<float> offsets = picker->caretOffsets();
    picker->render(target.get());
    picker->onKey(37, 0); // the cursor moves, the text stays
    picker->render(target.get());
    EXPECT_EQ(picker->caretMeasurements(), 1);
    // The offsets describe the text and not the cursor, so they are still valid after a cursor
    // move.
    EXPECT_EQ(picker->caretOffsets(), offsets);

    picker->onKey('c', 0);
    picker->render(target.get());
    EXPECT_EQ(picker->caretMeasurements(), 2);
    // The cursor stood between "o" and "s", so the text is now "ocs": three characters, four caret
    // places.
    EXPECT_EQ(picker->caretOffsets().size(), 4u);
    target->endDraw();
}

TEST(ModulePickerView, AClickOnARowInsertsThroughThePresenterAndClosesOnce)
{
    apptest::AppFolders folders;
    wbtest::CliRunner cli;
    const std::string path = (cli.folder() / "doc.wirebench").string();
    const auto run = cli.run({"--new", "--save-as", path});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    WirebenchApp application;
    application.dialogsToConsole = true;
    ASSERT_NE(application.OpenDocument(utf8ToWide(path)), nullptr);

    MfcDocPresenter presenter(application.RootContainer(), 256);
    PickerView view;
    ModulePicker* picker = newPicker(view, presenter);
    ASSERT_NE(picker, nullptr);
    picker->arrange({0, 0, 200, 400});
    typeText(*picker, "osc");
    // A click on nothing leaves it open.
    picker->onPointerMove({100, 5}, 0);
    EXPECT_EQ(picker->onPointerDown({100, 5}, 0), -1);
    EXPECT_EQ(view.closes, 0);

    EXPECT_EQ(picker->onPointerMove({100, 20}, 0), -1);
    // A hit returns the same -1 as the miss above, so the return value does not tell them apart;
    // the close count does. The local picker pointer is dead after this line.
    EXPECT_EQ(picker->onPointerDown({100, 20}, 0), -1);
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(view.picker, nullptr);
    std::vector<CUG*> oscillators;
    for (CDocOb* child : application.RootContainer()->GetChildren())
        if (auto* module = dynamic_cast<CUG*>(child); module && module->GetTypeId() == L"Oscillator")
            oscillators.push_back(module);
    ASSERT_EQ(oscillators.size(), 1u);
    // As in the picker model, the position is the multiple of 12 nearest to the click at 100,20.
    EXPECT_EQ(oscillators[0]->GetRect(256).left, 96);
    EXPECT_EQ(oscillators[0]->GetRect(256).top, 24);
    EXPECT_EQ(application.GetCommandMgr().GetUndoLabel(), L"Undo Insert Module");
}
