// The module picker without its drawing: text editing with caret and
// selection, filtering the catalogue taken at arrange, the row under the
// pointer, closing, inserting through the view's presenter, and the blink.

#include "EditingTestSupport.h"

#include "document/CUG.h"
#include "editing/MfcDocPresenter.h"
#include "editing/ModulePickerModel.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

using namespace edittest;

namespace
{
// Drives the picker through its key, pointer and timer calls, then reads back text, marks, matches
// and hovered row, while a recording view counts redraws and close requests. PickTypes puts extra
// types into the process-wide registry; they must be there before arrange, because the picker
// filters the list it took then. Where a test expects the picker to close, the picker is allocated
// on the heap and handed to PickerView, which deletes it inside the close call.
constexpr int32_t shift = ModulePickerModel::extendSelection;
constexpr int32_t backspace = 8;
constexpr int32_t left = 37;
constexpr int32_t right = 39;
constexpr int32_t del = 46;

// A view that deletes the picker when asked to close it, as the editor's views do.
struct PickerView : RecordingView
{
    PickerView() : RecordingView(256) {}
    void closeModulePicker() override
    {
        // The base class counts the close first, so pickerCloses is right even though the picker
        // is gone afterwards.
        RecordingView::closeModulePicker();
        // The picker is still inside one of its own member functions here, so after asking the
        // view to close it must not touch its members again.
        delete picker;
        // Null tells the tests that the deletion happened, and makes a second close request delete
        // nothing.
        picker = nullptr;
    }
    // Owned by the view once set. It stays null where a test keeps its picker on the stack, which
    // must not be deleted.
    ModulePickerModel* picker = nullptr;
};

// Types only these tests list: their keys hold "wbtpick".
struct PickTypes
{
    // Two digits keep text order and registration order the same: a count of 30 gives ids ending
    // in 00 to 29.
    explicit PickTypes(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            wchar_t id[32];
            std::swprintf(id, 32, L"WBT Pick %02d", i);
            add(id);
        }
    }
    // Takes the types out of the shared registry so that later tests do not list them. Declare a
    // PickTypes before the fixture or picker that uses it: locals are destroyed in reverse order,
    // so the types then go last.
    ~PickTypes()
    {
        for (const auto& id : ids)
            ModuleRegistry::instance().removeModule(id);
    }
    void add(const std::wstring& id)
    {
        auto record = std::make_unique<Module_Info>(id);
        // The name equals the id, so one string serves for typing, for matching and for finding
        // the inserted module. With the category it makes up the key searched, for example
        // "wbtpickers\wbt pick 02".
        record->setName(id);
        record->setCategory(L"WbtPickers");
        ModuleRegistry::instance().registerModule(std::move(record));
        ids.push_back(id);
    }
    std::vector<std::wstring> ids;
};

void type(ModulePickerModel& picker, const std::wstring& text)
{
    for (wchar_t c : text)
        picker.onTextKey(static_cast<int32_t>(c), 0);
}

std::vector<std::wstring> listedIds(const ModulePickerModel& picker)
{
    std::vector<std::wstring> ids;
    for (const auto& match : picker.matches())
        ids.push_back(match.typeId);
    return ids;
}
} // namespace

TEST(ModulePickerModel, KeysEditTextCaretAndSelection)
{
    struct Key
    {
        int32_t code;
        // Zero means no shift, so a bare {left} in the table is a plain key press.
        int32_t flags = 0;
    };
    struct Case
    {
        const char* what;
        std::wstring typed;
        std::vector<Key> keys;
        std::wstring text;
        // Start and end are expected in text order, whichever way the selection grew: shift-left
        // twice from the end of "abc" puts the caret at 1 with marks 1 and 3.
        int32_t cursor, start, end;
    };
    // The long erase case, traced: right stays at 3, two backspaces leave "a" with the caret at 1,
    // shift-right at the end selects nothing, and the last backspace erases "a". A mark allowed
    // past the end would break that last step.
    const Case cases[] = {
        {"typing moves the caret and both marks", L"abc", {}, L"abc", 3, 3, 3},
        {"shift-left twice selects the last two", L"abc", {{left, shift}, {left, shift}}, L"abc", 1, 1, 3},
        {"backspace erases the selection", L"abc", {{left, shift}, {left, shift}, {backspace}}, L"a", 1, 1, 1},
        {"delete erases the selection", L"abc", {{left, shift}, {left, shift}, {del}}, L"a", 1, 1, 1},
        {"shift-right from the start selects forward",
         L"abc",
         {{left}, {left}, {left}, {right, shift}},
         L"abc",
         1,
         0,
         1},
        {"left collapses a selection", L"abc", {{left, shift}, {left}}, L"abc", 1, 1, 1},
        {"typing in the middle inserts there", L"ac", {{left}, {L'b'}}, L"abc", 2, 2, 2},
        {"delete at the caret erases the next character", L"abc", {{left}, {left}, {del}}, L"ac", 1, 1, 1},
        {"delete at the end does nothing", L"abc", {{del}}, L"abc", 3, 3, 3},
        {"left stops at 0", L"a", {{left}, {left}, {left}}, L"a", 0, 0, 0},
        {"right stops at the end", L"a", {{right}, {right}}, L"a", 1, 1, 1},
        {"backspace, backspace, shift-right, backspace after right erases all",
         L"abc",
         {{right}, {backspace}, {backspace}, {right, shift}, {backspace}},
         L"",
         0,
         0,
         0},
        {"control codes other than backspace change nothing", L"ab", {{1}, {9}, {13}, {27}, {31}, {0}}, L"ab", 2, 2, 2},
        {"codes that are no Unicode scalar value change nothing",
         L"ab",
         {{0xD800}, {0xDFFF}, {0x110000}, {-5}},
         L"ab",
         2,
         2,
         2},
        {"a character beyond the basic plane is typed", L"", {{0x1F3B9}}, std::wstring(1, wchar_t(0x1F3B9)), 1, 1, 1},
    };
    for (const auto& c : cases)
    {
        // Each case starts from a fresh view and picker. No arrange is called, so editing has to
        // work with an empty catalogue too.
        RecordingView view(256);
        ModulePickerModel picker(&view);
        type(picker, c.typed);
        for (const auto& key : c.keys)
            picker.onTextKey(key.code, key.flags);
        EXPECT_EQ(picker.text(), c.text) << c.what;
        EXPECT_EQ(picker.cursor(), c.cursor) << c.what;
        EXPECT_EQ(picker.selectionStart(), c.start) << c.what;
        EXPECT_EQ(picker.selectionEnd(), c.end) << c.what;
    }
}

// Every sequence of five keys from a small set keeps the marks in order and
// inside the text, so no erase ever reaches past its end.
TEST(ModulePickerModel, TheMarksStayOrderedInsideTheTextAfterEveryKey)
{
    const std::pair<int32_t, int32_t> keys[] = {{L'x', 0},  {backspace, 0}, {del, 0},      {left, 0},
                                                {right, 0}, {left, shift},  {right, shift}};
    constexpr int count = sizeof(keys) / sizeof(keys[0]);
    int sequences = 1;
    // Seven keys in five positions give 7 to the power 5, or 16807 sequences.
    for (int i = 0; i < 5; ++i)
        sequences *= count;
    RecordingView view(256);
    for (int sequence = 0; sequence < sequences; ++sequence)
    {
        ModulePickerModel picker(&view);
        type(picker, L"abc");
        // The sequence number is read as five base-7 digits, lowest first. Number 8 gives digits
        // 1, 1, 0, 0, 0: backspace twice, then x three times, turning "abc" into "axxx". A failure
        // prints the number, from which the keys can be worked out again.
        int rest = sequence;
        for (int i = 0; i < 5; ++i, rest /= count)
        {
            const auto& [code, flags] = keys[rest % count];
            // The standard string throws out_of_range for a position beyond its end, so a stray
            // mark shows up here as well as in the checks below.
            ASSERT_NO_THROW(picker.onTextKey(code, flags)) << sequence;
            const auto length = static_cast<int32_t>(picker.text().size());
            ASSERT_LE(0, picker.selectionStart()) << sequence;
            ASSERT_LE(picker.selectionStart(), picker.selectionEnd()) << sequence;
            ASSERT_LE(picker.selectionEnd(), length) << sequence;
            ASSERT_LE(0, picker.cursor()) << sequence;
            ASSERT_LE(picker.cursor(), length) << sequence;
        }
    }
}

TEST(ModulePickerModel, AChangeRestartsTheBlinkAndRedrawsAndNoChangeDoesNothing)
{
    PickTypes types(2);
    RecordingView view(256);
    ModulePickerModel picker(&view);
    picker.arrange({10, 20, 110, 120});
    const auto everything = picker.matches().size();

    picker.onTextKey(backspace, 0); // an empty text: nothing to erase
    picker.onTextKey(left, 0);
    picker.onTextKey(del, 0);
    EXPECT_TRUE(view.invalidated.empty());
    EXPECT_EQ(picker.matches().size(), everything);

    // Five ticks move the blink counter off 0 without reaching the eighth, which would redraw. The
    // 0 found after typing is therefore a restart, and the 11 redraws all come from keys.
    for (int i = 0; i < 5; ++i)
        picker.onTimer();
    type(picker, L"wbt pick 01");
    EXPECT_EQ(picker.blinkCounter(), 0);
    ASSERT_EQ(view.invalidated.size(), 11u); // one per key
    EXPECT_EQ(view.invalidated.back(), (WB2::RectF{10, 20, 110, 120}));
    EXPECT_EQ(listedIds(picker), std::vector<std::wstring>{L"WBT Pick 01"});
}

TEST(ModulePickerModel, FiltersByTheLowerCasedKeyInCatalogueOrder)
{
    PickTypes types(3);
    RecordingView view(256);
    ModulePickerModel picker(&view);
    EXPECT_TRUE(picker.matches().empty()); // nothing before the first arrange
    picker.arrange({0, 0, 100, 100});
    // More than three, because the registry also holds types that this test did not add.
    EXPECT_GT(picker.matches().size(), 3u); // the empty text lists everything

    for (const wchar_t* text : {L"wbtpickers\\", L"WBTPICKERS\\", L"WbtPickers\\wbt pick"})
    {
        picker.filter(text);
        EXPECT_EQ(listedIds(picker), (std::vector<std::wstring>{L"WBT Pick 00", L"WBT Pick 01", L"WBT Pick 02"}))
            << std::string(text, text + std::wcslen(text));
    }
    // The match may begin in the middle of the key; it need not start at the category.
    picker.filter(L"pick 02");
    ASSERT_EQ(picker.matches().size(), 1u);
    EXPECT_EQ(picker.matches()[0].name, "WBT Pick 02");
    picker.filter(L"no such key");
    EXPECT_TRUE(picker.matches().empty());
}

TEST(ModulePickerModel, TypingUsesTheCatalogueTakenAtArrange)
{
    PickTypes types(1);
    RecordingView view(256);
    ModulePickerModel picker(&view);
    picker.arrange({0, 0, 100, 100});
    // Registered after arrange, so it is in the registry but not in the list the picker holds.
    types.add(L"WBT Pick Late");
    type(picker, L"pick late");
    EXPECT_TRUE(picker.matches().empty());

    // The next arrange takes the catalogue again and lists all of it.
    picker.arrange({0, 0, 100, 100});
    const auto all = listedIds(picker);
    EXPECT_NE(std::find(all.begin(), all.end(), L"WBT Pick Late"), all.end());
    // Arrange keeps the typed text but does not apply it, so the filter has to be run again to
    // narrow the list.
    picker.filter(picker.text());
    EXPECT_EQ(listedIds(picker), std::vector<std::wstring>{L"WBT Pick Late"});
}

TEST(ModulePickerModel, TheRowUnderThePointer)
{
    PickTypes types(30);
    RecordingView view(256);
    ModulePickerModel picker(&view);
    picker.arrange({40, 50, 140, 150});
    picker.filter(L"wbtpickers\\");
    ASSERT_EQ(picker.matches().size(), 30u);
    const std::pair<float, int32_t> rows[] = {
        {45, -1}, {50, -1}, {55, -1}, {61.9f, -1}, {62, 0}, {70, 0}, {74, 1}, {98, 3}, {2000, 29},
    };
    for (const auto& [y, row] : rows)
    {
        EXPECT_EQ(picker.rowAt(y), row) << y;
        // The x of 0 lies left of the area, which begins at 40: only y decides the row.
        picker.pointerMove({0, y});
        EXPECT_EQ(picker.hovered(), row) << y;
    }
    EXPECT_TRUE(view.invalidated.empty()); // pointing redraws nothing

    picker.filter(L"no such key");
    // With no rows there is no last row to hold to, so the answer is -1 even far down.
    EXPECT_EQ(picker.rowAt(2000), -1);
}

TEST(ModulePickerModel, ControlKeysAndFocusLossCloseWithoutInserting)
{
    struct Case
    {
        const char* what;
        void (*act)(ModulePickerModel&);
    };
    const Case cases[] = {
        {"escape", [](ModulePickerModel& p) { p.onControlKey(27); }},
        {"tab", [](ModulePickerModel& p) { p.onControlKey(9); }},
        {"return", [](ModulePickerModel& p) { p.onControlKey(13); }},
        {"focus lost", [](ModulePickerModel& p) { p.onFocusLost(); }},
    };
    for (const auto& c : cases)
    {
        EditingFixture fx;
        MfcDocPresenter presenter(fx.master(), 256);
        PickerView view;
        view.presenter = &presenter;
        view.picker = new ModulePickerModel(&view);
        view.picker->arrange({0, 0, 100, 100});
        // Row 0 covers y 12 to 24 here. Hovering it matters most for return, which must close
        // without inserting the row under the pointer.
        view.picker->pointerMove({10, 20}); // a row is hovered
        // Steps and children are both counted beforehand, so that an insertion, or an undo step
        // without one, would be noticed.
        const auto steps = fx.application.history.GetStepCount();
        const auto children = fx.master()->GetChildren().size();
        c.act(*view.picker);
        EXPECT_EQ(view.pickerCloses, 1) << c.what;
        EXPECT_EQ(view.picker, nullptr) << c.what;
        EXPECT_EQ(fx.application.history.GetStepCount(), steps) << c.what;
        EXPECT_EQ(fx.master()->GetChildren().size(), children) << c.what;
    }

    PickerView view;
    ModulePickerModel picker(&view);
    // Backspace (8) and left (37) are among these: they edit when they come through onTextKey, but
    // as control keys they must not close the picker.
    for (int32_t code : {0, 8, 32, 37, 65, 127})
        picker.onControlKey(code);
    EXPECT_EQ(view.pickerCloses, 0);
}

TEST(ModulePickerModel, AClickOnARowClosesThePickerAndInsertsTheItemAtThePoint)
{
    PickTypes types(2);
    EditingFixture fx;
    MfcDocPresenter presenter(fx.master(), 256);
    PickerView view;
    view.presenter = &presenter;
    view.picker = new ModulePickerModel(&view);
    view.picker->arrange({0, 0, 100, 100});
    // Narrows the list to one type, so that row 0 is certain to be "WBT Pick 01".
    type(*view.picker, L"wbt pick 01");

    view.picker->pointerMove({100, 5}); // the text line: nothing hovered
    view.picker->pointerDown({100, 5});
    // An ASSERT, because the lines below use the pointer again.
    ASSERT_NE(view.picker, nullptr);
    EXPECT_EQ(view.pickerCloses, 0);

    view.picker->pointerMove({100, 20});
    // Whatever the insertion needs, such as the type id, the point and the presenter, has to be
    // copied out of the picker before it asks to close.
    view.picker->pointerDown({100, 20}); // the picker is deleted before the insertion
    EXPECT_EQ(view.picker, nullptr);
    EXPECT_EQ(view.pickerCloses, 1);
    const auto inserted = modulesOfType(fx.master(), L"WBT Pick 01");
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(fx.application.history.GetUndoLabel(), L"Undo Insert Module");
}

TEST(ModulePickerModel, TheCaretBlinksWithBitThreeOfTheTicks)
{
    RecordingView view(256);
    ModulePickerModel picker(&view);
    picker.arrange({1, 2, 3, 4});
    std::vector<bool> shown;
    // Bit 3 is clear for ticks 1 to 7, set for 8 to 15 and clear again at 16. The caret shows
    // while it is clear, and the view is redrawn only when it flips, at ticks 8 and 16.
    for (int tick = 1; tick <= 16; ++tick)
    {
        EXPECT_TRUE(picker.onTimer());
        shown.push_back(picker.caretShown());
        if (tick == 7)
        {
            EXPECT_TRUE(view.invalidated.empty());
        }
        if (tick == 8)
        {
            EXPECT_EQ(view.invalidated.size(), 1u);
        }
    }
    EXPECT_EQ(view.invalidated.size(), 2u);
    // Index is tick minus one: shown[6] is tick 7, the last before the caret hides, and shown[15]
    // is tick 16, when it returns.
    EXPECT_TRUE(shown[6]);
    EXPECT_FALSE(shown[7]);
    EXPECT_FALSE(shown[14]);
    EXPECT_TRUE(shown[15]);
    EXPECT_EQ(view.invalidated[0], (WB2::RectF{1, 2, 3, 4}));
}
