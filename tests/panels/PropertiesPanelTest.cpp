/*
 * Shows modules of made-up types in the properties panel and checks both what it draws and what
 * its editors write back. A selection arrives as an application notification, drawing then builds
 * the views, and a press on a view opens a text edit or file dialog on the test host. Finishing
 * that dialog sends the value through the panel's model into the pin or parameter, which the test
 * reads directly. Views must therefore be drawn before they are searched, and searched again after
 * anything that rebuilds them.
 */
#include "panels/PanelDrawing.h"
#include "panels/PropertiesBrowser.h"
#include "panels/PropertiesViewModel.h"
#include "support/TestDialogHost.h"

#include "core/TextEncoding.h"
#include "document/IPlug.h"
#include "drawing/DrawingTestHelpers.h"
#include "editing/ParameterTestSupport.h"
#include "editing/PatchParameter_base.h"
#include "forms/DialogControls.h"
#include "moduledb/Module_Info.h"
#include "skins/ThemeManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace wirebench::panels;
using gmpi::drawing::Rect;
namespace builder = gmpi::ui::builder;

namespace
{
// Turns linear light into the sRGB value used for the expected greys; a linear byte of 228, for
// example, gives the panel's background of 243.
int srgb(uint8_t linear)
{
    const double l = linear / 255.0;
    const double s = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
    return static_cast<int>(std::lround(s * 255.0));
}

// Reads the green channel alone. That is enough for neutral greys, but it does not tell a grey
// from a tinted colour of equal green.
int greyAt(drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget>& target, int x, int y)
{
    return srgb(drawtest::pixel(target.get(), x, y)[1]);
}

// A module type with a float input pin, a renamable text pin, an output, and two parameters.
Module_Info* panelType()
{
    // Each pin gives its name, direction (0 in, 1 out), data type (6 float, 1 text), flags,
    // metadata and default. The flag 0x4 makes Label renamable and 0x100 makes Hidden private.
    auto* type = doctest::testType(
        L"Test Properties", 0x100, {},
        {{L"Level", 0, 6, 0, {}, L"0.1234"}, {L"Label", 0, 1, 0x4}, {L"Hidden", 0, 6, 0x100}, {L"Out", 1, 6}});
    // Parameters are filled in when there are none yet, so calling this twice, as the selection
    // test does, cannot set them up a second time.
    if (type->getParameters().empty())
    {
        auto* gain = type->getOrCreateParameter(0);
        gain->name = L"Gain";
        gain->datatype = 6;
        gain->defaultText = L"0.5";
        gain->flags = paramflag::persistent;
        auto* mode = type->getOrCreateParameter(1);
        mode->name = L"Mode";
        mode->datatype = 0;
        mode->defaultText = L"5";
        mode->flags = paramflag::persistent;
        // Low carries the explicit value 5, so the default "5" selects it by value and not by its
        // position in the list.
        mode->metadata = L"Off,Low=5,High";
    }
    return type;
}

// Owns a form with its dialog host. The form is connected before the selection is sent, since it
// learns of the module through that notification. The destructor releases the form while the host
// member still exists.
struct Panel
{
    explicit Panel(paramtest::ParameterFixture& f, CDocOb* selected)
        : fixture(f), form(new PropertiesBrowser(&f.application))
    {
        form->setHost(&dialogs);
        form->connectToApplication();
        // A null selection sends no notification at all, which leaves the panel as it is before
        // anything was ever selected.
        if (selected)
            f.application.Notify(notify::currentObject, selected);
        const Rect r{0, 0, 320, 600};
        form->arrange(&r);
    }
    ~Panel() { form->release(); }
    void draw(drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget>& target)
    {
        drawtest::makeTarget(target, 320, 600);
        form->render(target.get());
        target->endDraw();
    }
    // Collects the views of one type in tree order. The list is empty before the first `draw`, and
    // its pointers go stale once the form drops its views.
    template <class T> std::vector<T*> all()
    {
        std::vector<T*> out;
        collect(form->children, out);
        return out;
    }
    template <class T> void collect(std::vector<std::unique_ptr<builder::View>>& views, std::vector<T*>& out)
    {
        for (auto& v : views)
        {
            if (auto* hit = dynamic_cast<T*>(v.get()))
                out.push_back(hit);
            // The children are visited even when the parent itself matched, so nested views of the
            // same type are found too.
            if (auto* parent = dynamic_cast<builder::ViewParent*>(v.get()))
                collect(parent->children, out);
        }
    }
    // Presses the middle of a view and returns the text edit the host made.
    dialogtest::TextEdit* openEdit(builder::TextEditView* view)
    {
        const auto b = view->bounds;
        // The host keeps its earlier edits, so comparing the count before and after tells a new
        // edit from an old one. Null means that the press opened none.
        const auto made = dialogs.textEdits.size();
        form->mouseList::onPointerDown({{b.left + 8.0f + 8.0f, (b.top + b.bottom) * 0.5f + 8.0f}, 0, form});
        return dialogs.textEdits.size() > made ? dialogs.textEdits.back() : nullptr;
    }

    paramtest::ParameterFixture& fixture;
    dialogtest::DialogHost dialogs;
    PropertiesBrowser* form;
};

// Sets the theme for one test and restores the earlier value. It is declared before the panel, so
// it outlives it.
struct ThemeScope
{
    explicit ThemeScope(int32_t value) : saved(ThemeManager::Instance().themeValue())
    {
        ThemeManager::Instance().SetThemeValue(value);
    }
    ~ThemeScope() { ThemeManager::Instance().SetThemeValue(saved); }
    int32_t saved;
};

// A parameter is reached through its handle, which the manager looks up from the module's handle
// and the parameter id; in `panelType`, 0 is Gain and 1 is Mode.
PatchParameter_base* parameterOf(paramtest::ParameterFixture& f, CUG* module, int id)
{
    return dynamic_cast<PatchParameter_base*>(
        f.manager().GetParameterByHandle(f.manager().getParameterHandle(module->GetHandle(), id)));
}

// Copies the raw bytes of the field. T must have exactly the stored type, float for Gain and
// int32_t for Mode, because nothing here checks the size.
template <class T> T fieldValue(PatchParameter_base* p, int field)
{
    T v{};
    std::memcpy(&v, p->getFieldData(field, 0, -1), sizeof(T));
    return v;
}
} // namespace

TEST(PropertiesPanel, DrawsTheSelectedModuleInsideItsStackAndNothingWithoutSelection)
{
    ThemeScope light(1);
    paramtest::ParameterFixture f;
    auto* module = f.add(panelType());
    {
        Panel panel(f, module);
        drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
        panel.draw(target);
        // x = 2 lies left of the stack, which begins at 8, while 309 and 314 fall into the scroll
        // bar at the right edge.
        EXPECT_NEAR(243, greyAt(target, 2, 300), 1);
        EXPECT_NEAR(208, greyAt(target, 309, 300), 2) << "scroll track";
        EXPECT_NEAR(128, greyAt(target, 314, 300), 2) << "scroll thumb";
        bool drawn = false;
        bool outside = false;
        // The scan stops before x = 308 to keep the scroll bar out, which would otherwise count as
        // drawn outside the stack. Every second row is enough to catch text and boxes.
        for (int y = 0; y < 600; y += 2)
            for (int x = 0; x < 308; ++x)
            {
                const bool background = std::abs(greyAt(target, x, y) - 243) <= 1;
                drawn = drawn || !background;
                outside = outside || (!background && (x < 8 || x > 300));
            }
        EXPECT_TRUE(drawn);
        EXPECT_FALSE(outside) << "every drawn pixel lies within x 8 to 300";

        // The heading, the PINS and PARAMETERS sections.
        std::vector<std::string> labels;
        // A label may have no text state; an empty string keeps its place so that the order of the
        // others still holds.
        for (auto* label : panel.all<builder::TextLabelView>())
            labels.push_back(label->text.state ? label->text.state->value : "");
        // Must hold before the fixed indices below are used. The heading is the type's name in
        // capitals.
        ASSERT_GE(labels.size(), 4u);
        EXPECT_EQ("TEST PROPERTIES", labels[0]);
        EXPECT_EQ("PINS", labels[1]);
        EXPECT_NE(labels.end(), std::find(labels.begin(), labels.end(), "PARAMETERS"));
        EXPECT_EQ(labels.end(), std::find(labels.begin(), labels.end(), "Hidden")) << "a private pin never shows";
        EXPECT_EQ(labels.end(), std::find(labels.begin(), labels.end(), "Out")) << "a plain output has no row";

        // The enumerated parameter shows its item through a combo box.
        auto combos = panel.all<builder::ComboBoxView>();
        ASSERT_EQ(1u, combos.size());
        // The combo box holds the item's value 5, not its index 1.
        EXPECT_EQ(5, combos[0]->selected.state->value);
    }
    {
        // The module is still in the document, but nothing is selected. The samples run over the
        // full width, so the scroll bar must be absent as well.
        Panel empty(f, nullptr);
        drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
        empty.draw(target);
        for (int y = 0; y < 600; y += 7)
            for (int x = 0; x < 320; x += 3)
                ASSERT_NEAR(243, greyAt(target, x, y), 1) << x << "," << y;
    }
}

TEST(PropertiesPanel, OtherVoicesNeverReachTheVoiceZeroEditors)
{
    paramtest::ParameterFixture f;
    auto* module = f.add(panelType());
    Panel panel(f, module);
    drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
    panel.draw(target);
    auto* mode = parameterOf(f, module, 1);
    ASSERT_NE(nullptr, mode);
    const int32_t six = 6;
    // The arguments after the handle are field 0 (the value), voice 3, the size in bytes and the
    // data. Voice and size are valid in themselves, so the value is ignored purely because the
    // editors show voice 0.
    panel.form->model.setParameter(mode->getHandle(), 0, 3, 4, &six);
    EXPECT_EQ(5, fieldValue<int32_t>(mode, 0)) << "voice 0 kept its value";
    EXPECT_EQ(5, panel.all<builder::ComboBoxView>()[0]->selected.state->value);
    // This time the voice is right, but two bytes are offered for a four-byte value. Reading them
    // as an int32_t would run past the end of the variable.
    const int16_t wrongSize = 6;
    panel.form->model.setParameter(mode->getHandle(), 0, 0, 2, &wrongSize);
    EXPECT_EQ(5, fieldValue<int32_t>(mode, 0)) << "a value of the wrong size is not read";
}

TEST(PropertiesPanel, EditsWriteBackWhatWasTyped)
{
    paramtest::ParameterFixture f;
    auto* module = f.add(panelType());
    // A value text as a file may hold it (new pins hold their default in the shown form).
    module->GetPlugByName(L"Level")->SetDefaultSilently(L"0.1234");
    Panel panel(f, module);
    drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
    panel.draw(target);
    panel.form->update();

    // The float pin shows 0.123 for 0.1234; confirming it keeps 0.1234, 2.50 stores 2.5.
    IPlug* level = module->GetPlugByName(L"Level");
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(L"0.1234", level->GetDefault()) << "before the edit";
    // The edit is recognised by the text it shows, 0.1234 cut to three decimals.
    builder::TextEditView* levelEdit = nullptr;
    for (auto* e : panel.all<builder::TextEditView>())
        if (e->text.state && e->text.state->value == "0.123")
            levelEdit = e;
    ASSERT_NE(nullptr, levelEdit);
    auto* editor = panel.openEdit(levelEdit);
    ASSERT_NE(nullptr, editor);
    EXPECT_EQ("0.123", editor->text);
    // Confirming the shown text must not count as a change, or opening and closing an edit would
    // lose the fourth decimal.
    editor->finish("0.123");
    EXPECT_EQ(L"0.1234", level->GetDefault());
    editor = panel.openEdit(levelEdit);
    ASSERT_NE(nullptr, editor);
    // The number is stored in its short form, so the trailing zero of 2.50 goes.
    editor->finish("2.50");
    EXPECT_EQ(L"2.5", level->GetDefault());

    // The float parameter: 0.5000 over 0.5 writes nothing, 0.5004 is written in full.
    auto* gain = parameterOf(f, module, 0);
    ASSERT_NE(nullptr, gain);
    builder::TextEditView* gainEdit = nullptr;
    for (auto* e : panel.all<builder::TextEditView>())
        if (e->text.state && e->text.state->value == "0.500" && e->textAlignment == 1)
            gainEdit = e;
    ASSERT_NE(nullptr, gainEdit);
    int writes = 0;
    paramtest::RecordingObserver observer;
    // Registered after the views were built, so the calls recorded from here on come from the
    // edits.
    f.manager().addObserver(&observer);
    editor = panel.openEdit(gainEdit);
    ASSERT_NE(nullptr, editor);
    editor->finish("0.5000");
    // Counts calls for field 0 of Gain, the value itself; calls for other handles or fields do not
    // matter. "0.5000" differs from the shown "0.500" as text but is the same number, so the count
    // has to stay 0.
    for (const auto& call : observer.calls)
        writes += call.handle == gain->getHandle() && call.field == 0;
    EXPECT_EQ(0, writes);
    editor = panel.openEdit(gainEdit);
    // 0.5004 would also show as 0.500, so this checks that the comparison uses the typed number
    // and not its rounded display.
    editor->finish("0.5004");
    EXPECT_FLOAT_EQ(0.5004f, fieldValue<float>(gain, 0));
    // The observer is local and the fixture outlives it, so it must be unregistered before the
    // test ends.
    f.manager().removeObserver(&observer);

    // A renamable pin takes its new name.
    builder::TextEditView* nameEdit = nullptr;
    for (auto* e : panel.all<builder::TextEditView>())
        if (e->text.state && e->text.state->value == "Label")
            nameEdit = e;
    ASSERT_NE(nullptr, nameEdit);
    editor = panel.openEdit(nameEdit);
    ASSERT_NE(nullptr, editor);
    editor->finish("Caption");
    // The pin is fetched by index, 1 being the second pin of the type, because its old name no
    // longer finds it.
    EXPECT_EQ(L"Caption", module->GetPlug(1)->GetName());
}

TEST(PropertiesPanel, ASelectionChangeDropsEveryViewAtOnce)
{
    paramtest::ParameterFixture f;
    auto* a = f.add(panelType());
    auto* b = f.add(panelType());
    Panel panel(f, a);
    drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
    panel.draw(target);
    EXPECT_FALSE(panel.form->children.empty());
    EXPECT_FALSE(panel.form->model.textStates.empty());
    // No draw or update follows, so the views, text states and field observers made for the first
    // module must go during the notification itself.
    f.application.Notify(notify::currentObject, b);
    EXPECT_TRUE(panel.form->children.empty());
    EXPECT_TRUE(panel.form->model.textStates.empty());
    EXPECT_TRUE(panel.form->model.fieldObservers.empty());
    // The dirty mark is what remains, so that the views for the new module are built later.
    EXPECT_TRUE(panel.form->model.dirty);
}

namespace
{
// A module type with a file-name pin and a file-name parameter, both of the kind "wav".
Module_Info* fileType()
{
    // Pin and parameter both default to a bare file name, which lets the test tell the stored
    // short form from the full path on the button.
    auto* type = doctest::testType(L"Test File Properties", 0x100, {}, {{L"Sample", 0, 1, 0x10, L"wav", L"kick.wav"}});
    if (type->getParameters().empty())
    {
        auto* loop = type->getOrCreateParameter(0);
        loop->name = L"Loop";
        loop->datatype = 1;
        loop->defaultText = L"loop.wav";
        loop->flags = paramflag::persistent;
        loop->metadata = L"wav";
    }
    return type;
}

// Presses a file button (its press area is its top 13 DIPs) and answers its dialog with the path;
// false when no dialog came.
bool chooseFile(Panel& panel, builder::FileBrowseButtonView* button, const std::string& path)
{
    const auto b = button->bounds;
    const auto made = panel.dialogs.fileDialogs.size();
    // Aims at the horizontal centre, 6 below the top, which is about the middle of the 13 DIPs
    // that react.
    panel.form->mouseList::onPointerDown({{(b.left + b.right) * 0.5f, b.top + 6.0f}, 0, panel.form});
    if (panel.dialogs.fileDialogs.size() == made)
        return false;
    panel.dialogs.fileDialogs.back()->finish(path);
    return true;
}
} // namespace

TEST(PropertiesPanel, FileButtonsStoreTheApplicationsShortForm)
{
    paramtest::ParameterFixture f;
    // The application puts this folder in front of short names, so the stored "kick.wav" shows as
    // "/samples/kick.wav", and it takes it off again from chosen paths below it.
    f.application.resolveBase = L"/samples/";
    auto* module = f.add(fileType());
    Panel panel(f, module);
    drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
    panel.draw(target);
    panel.form->update();

    // The pin's button, then the parameter's.
    auto buttons = panel.all<builder::FileBrowseButtonView>();
    ASSERT_EQ(buttons.size(), 2u);
    IPlug* sample = module->GetPlugByName(L"Sample");
    ASSERT_NE(nullptr, sample);
    auto* loop = parameterOf(f, module, 0);
    ASSERT_NE(nullptr, loop);
    // Reads the parameter anew at each call; "?" stands in when there is no text, so a missing
    // value fails the comparison instead of passing as empty.
    const auto loopText = [loop] { return PropertiesViewModel::fieldText(loop, 0).value_or("?"); };

    // The buttons show the full paths.
    ASSERT_NE(nullptr, buttons[0]->path.state);
    EXPECT_EQ(buttons[0]->path.state->value, "/samples/kick.wav");
    ASSERT_NE(nullptr, buttons[1]->path.state);
    EXPECT_EQ(buttons[1]->path.state->value, "/samples/loop.wav");

    struct Case
    {
        std::string chosen;
        std::wstring stored;
    };
    // The first path lies below the base folder and loses that prefix but keeps its subfolder
    // "drums/". The second lies elsewhere and has to be stored whole.
    for (const Case& c :
         {Case{"/samples/drums/snare.wav", L"drums/snare.wav"}, Case{"/elsewhere/hat.wav", L"/elsewhere/hat.wav"}})
    {
        ASSERT_TRUE(chooseFile(panel, buttons[0], c.chosen)) << c.chosen;
        EXPECT_EQ(sample->GetDefault(), c.stored) << c.chosen;
        // The buttons are collected again after each choice, since storing a path may rebuild the
        // views and leave the old pointers dangling.
        buttons = panel.all<builder::FileBrowseButtonView>();
        ASSERT_EQ(buttons.size(), 2u);
        ASSERT_TRUE(chooseFile(panel, buttons[1], c.chosen)) << c.chosen;
        EXPECT_EQ(loopText(), wideToUtf8(c.stored)) << c.chosen;
        buttons = panel.all<builder::FileBrowseButtonView>();
        ASSERT_EQ(buttons.size(), 2u);
    }
}
