/*
 * Presses form controls that open dialogs and checks what they ask of the dialog host and what
 * they write back. Fixture ties a Root to a recording dialog host: declare puts a view into the
 * root, updateAll renders it and press sends a pointer down through the mouse list. The host keeps
 * the dialog that results, so a test can inspect it and answer with choose or finish. A state has
 * to outlive the views attached to it, so states are declared before the Fixture, or the views are
 * cleared first.
 */
#include "forms/DialogControls.h"
#include "forms/FormsTestRoot.h"
#include "support/TestDialogHost.h"

#include <gtest/gtest.h>

using namespace gmpi::ui::builder;
using formstest::Root;
using gmpi::drawing::Rect;
namespace primitive = gmpi::forms::primitive;

namespace
{
// A root with a dialog host and one declared view.
struct Fixture
{
    Fixture() { root.environment.setDialogHost(&dialogs); }
    // Detaches the host while both members still exist, before the root and its views are torn
    // down.
    ~Fixture() { root.environment.setDialogHost(nullptr); }
    template <class T> T* declare(std::unique_ptr<T> view)
    {
        // addView takes its target from currentContainer(), so the root is set just for this call.
        // Resetting it to null keeps a later addView from reaching a root that has gone.
        currentContainer() = &root;
        auto* raw = addView(std::move(view));
        currentContainer() = nullptr;
        return raw;
    }
    // Texts of the display list in order.
    std::vector<std::string> texts()
    {
        std::vector<std::string> out;
        // head and tail are sentinels, not visuals, so the walk starts after one and stops at the
        // other. The cast skips whatever is not a text box.
        for (auto* v = root.visuals.head.next; v != &root.visuals.tail; v = v->next)
            if (auto* box = dynamic_cast<primitive::TextBox*>(v))
                out.push_back(box->text);
        return out;
    }

    dialogtest::DialogHost dialogs; // outlives the root's environment
    Root root;
};
} // namespace

TEST(FormsDialogControls, ComboBoxShowsTheTextOfItsValueAndAMenuChoiceSetsTheItemsValue)
{
    // An item without a number takes the previous value plus one: Off is 0, Low is 5 and High is
    // 6, so the starting value 6 selects High.
    gmpi_forms::State<std::string> items("Off,Low=5,High");
    gmpi_forms::State<int> value(6);
    Fixture f;
    auto* combo = f.declare(std::make_unique<ComboBoxView>());
    combo->items.attach(&items);
    combo->selected.attach(&value);
    combo->bounds = {0, 0, 100, 20};
    f.root.updateAll();
    ASSERT_EQ(2u, f.texts().size());
    EXPECT_EQ("High", f.texts()[0]);
    EXPECT_EQ("\xE2\x8C\x84", f.texts()[1]);

    EXPECT_TRUE(f.root.press(50, 10));
    ASSERT_EQ(1u, f.dialogs.menus.size());
    auto* menu = f.dialogs.menus[0];
    EXPECT_TRUE(menu->shown);
    ASSERT_EQ(3u, menu->items.size());
    EXPECT_EQ("Low", menu->items[1].text);
    EXPECT_EQ(1, menu->items[1].id) << "combo-box items go by index";
    int told = 0;
    value.addObserver([&] { ++told; });
    // Index 1 is Low, whose value is 5. The state gets the item's value, not the index that the
    // menu works with.
    menu->choose(1);
    EXPECT_EQ(5, value.value);
    EXPECT_EQ(1, told);
    menu->choose(1);
    EXPECT_EQ(1, told) << "the same choice tells nobody";
    menu->choose(7);
    EXPECT_EQ(0, value.value) << "a choice outside the list sets 0";

    value.set(4);
    f.root.updateAll();
    EXPECT_EQ("", f.texts()[0]) << "a value no item has shows nothing";
}

TEST(FormsDialogControls, MultiLineTextEditOpensTwiceAsHighFourDipsToTheRight)
{
    gmpi_forms::State<std::string> text("abc");
    Fixture f;
    auto* edit = f.declare(std::make_unique<TextEditView>());
    edit->text.attach(&text);
    edit->bounds = {10, 30, 110, 50};
    edit->multiLine = true;
    edit->textAlignment = 1;
    f.root.updateAll();
    EXPECT_TRUE(f.root.press(60, 40));
    ASSERT_EQ(1u, f.dialogs.textEdits.size());
    auto* editor = f.dialogs.textEdits[0];
    // The bounds {10, 30, 110, 50} move 4 to the right, giving 14 and 114. The top stays at 30 and
    // the height of 20 doubles to 40, so the bottom is 70.
    EXPECT_FLOAT_EQ(14.0f, editor->rect.left);
    EXPECT_FLOAT_EQ(30.0f, editor->rect.top);
    EXPECT_FLOAT_EQ(114.0f, editor->rect.right);
    EXPECT_FLOAT_EQ(70.0f, editor->rect.bottom);
    EXPECT_EQ(0x10001, editor->alignment);
    EXPECT_EQ("abc", editor->text);

    // A result of -3 counts as a cancel, so the typed text is dropped. The next press opens a new
    // editor, which is why the second answer goes to index 1.
    editor->finish("typed", -3);
    EXPECT_EQ("abc", text.value) << "a cancel changes nothing";
    EXPECT_TRUE(f.root.press(60, 40));
    ASSERT_EQ(2u, f.dialogs.textEdits.size());
    f.dialogs.textEdits[1]->finish("typed");
    EXPECT_EQ("typed", text.value);
}

TEST(FormsDialogControls, PopupMenuReportsItemValuesAboveZeroOnly)
{
    gmpi_forms::State<std::string> label("CC 7");
    Fixture f;
    // Unlearn and Edit... continue from Learn=1 as 2 and 3. The second list counts from 0, so
    // choosing Zero yields 0 and is not reported.
    for (const auto& [list, expected] : std::vector<std::pair<std::string, std::vector<int>>>{
             {"Learn=1,Unlearn,Edit...", {1, 2, 3}}, {"Zero,One,Two", {1, 2}}})
    {
        gmpi_forms::State<std::string> items(list);
        auto* popup = f.declare(std::make_unique<PopupMenuView>());
        popup->label.attach(&label);
        popup->items.attach(&items);
        popup->bounds = {0, 0, 80, 16};
        std::vector<int> reported;
        popup->onSelect = [&](int32_t id) { reported.push_back(id); };
        f.root.updateAll();
        // Menus pile up in the host over both passes, so the check is relative to the count before
        // this press.
        const size_t made = f.dialogs.menus.size();
        ASSERT_TRUE(f.root.press(10, 8));
        ASSERT_EQ(made + 1, f.dialogs.menus.size());
        auto* menu = f.dialogs.menus.back();
        for (const auto& item : menu->items)
            menu->choose(item.id);
        EXPECT_EQ(expected, reported) << list;
        // The view refers to items and its callback to reported, and both end with this pass, so
        // the view has to go now. Emptying the two lists gives the next popup a bare root.
        f.root.children.clear();
        f.root.visuals.clearList();
        f.root.mice.clearList();
    }
}

TEST(FormsDialogControls, FileButtonAsksForAnyFileAndStoresTheChosenPath)
{
    gmpi_forms::State<std::string> path("a.wav");
    Fixture f;
    auto* button = f.declare(std::make_unique<FileBrowseButtonView>(Rect{0, 0, 20, 20}));
    button->path.attach(&path);
    f.root.updateAll();
    EXPECT_FALSE(f.root.press(10, 15)) << "only the top 13 DIPs open the dialog";
    ASSERT_TRUE(f.root.press(10, 5));
    ASSERT_EQ(1u, f.dialogs.fileDialogs.size());
    auto* dialog = f.dialogs.fileDialogs[0];
    EXPECT_EQ(0, f.dialogs.fileTypes[0]);
    EXPECT_EQ("a.wav", dialog->proposed);
    EXPECT_EQ(std::vector<std::string>{"*"}, dialog->filters);
    // The cancel comes with a path, yet the state must keep a.wav. Only the second dialog,
    // finished without an error code, may store its path.
    dialog->finish("b.wav", -3);
    EXPECT_EQ("a.wav", path.value);
    ASSERT_TRUE(f.root.press(10, 5));
    f.dialogs.fileDialogs[1]->finish("b.wav");
    EXPECT_EQ("b.wav", path.value);
}

TEST(FormsDialogControls, WithoutDialogsAPressChangesNothing)
{
    gmpi_forms::State<std::string> text("abc");
    gmpi_forms::State<std::string> items("A,B");
    gmpi_forms::State<int> value(1);
    // Covers both ways of getting no dialog: no host at all, and a host that refuses. The press is
    // still taken in each case, but no dialog object is kept and the states stay as they were.
    for (bool withHost : {false, true})
    {
        Fixture f;
        f.dialogs.refuse = true;
        if (!withHost)
            f.root.environment.setDialogHost(nullptr);
        auto* edit = f.declare(std::make_unique<TextEditView>());
        edit->text.attach(&text);
        edit->bounds = {0, 0, 50, 20};
        auto* combo = f.declare(std::make_unique<ComboBoxView>());
        combo->items.attach(&items);
        combo->selected.attach(&value);
        combo->bounds = {0, 30, 50, 50};
        f.root.updateAll();
        EXPECT_TRUE(f.root.press(20, 10));
        EXPECT_TRUE(f.root.press(20, 40));
        EXPECT_EQ(nullptr, edit->textEdit.get());
        EXPECT_EQ(nullptr, combo->menu.get());
        EXPECT_EQ("abc", text.value);
        EXPECT_EQ(1, value.value);
    }
}
