// The right-click menus over documents the program wrote: what each menu
// lists for a wire, a module, a container and the background of both views,
// and what choosing an entry leaves in the saved file and the render.

#include "AppTestSupport.h"

#include "app/WirebenchApp.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/WirebenchDoc.h"
#include "editing/CommandMgr.h"
#include "editing/MfcDocPresenter.h"
#include "editing/MfcDocSubPresenter.h"
#include "editing/SkinChoices.h"
#include "moduledb/MessageSink.h"
#include "skins/SkinManager.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/RecordingMenuSink.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// One entry as the menu got it; choosing it completes its callback.
struct MenuItem
{
    // Empty for separators and for the entries that close a submenu, so several entries of one
    // menu can share the same text.
    std::string text;
    // Most entries outside the wire menu have id 0, so the id cannot serve to find an entry; the
    // tests look entries up by text.
    int32_t id = 0;
    // The tests compare this number as a whole. On a wire, for example, "Straight" carries 4 until
    // "Curvey" is chosen, and 0 after that.
    int32_t flags = 0;
    // Takes the id as an argument instead of having it bound in, so that a test can also pass an
    // id the menu never listed, such as 99 or 400 in the skin test.
    std::function<void(int32_t)> chosen;
};
using Entries = std::vector<MenuItem>;

// The menu the presenter writes into a recording sink for what was hit.
Entries menuOf(WB2::IPresenter& presenter, DocPointF point, int32_t handle, int32_t part)
{
    // Shared, because the callback of each entry holds the sink too. The entries therefore stay
    // usable after this function returns and even after the presenter is gone.
    auto sink = std::make_shared<wbtest::RecordingMenuSink>();
    presenter.populateContextMenu(sink.get(), point, handle, part);
    Entries entries;
    // Counts by index because the callback stores the sink and the index. The recorded item is
    // then looked up when the entry is chosen, in a list the callback itself keeps alive.
    for (std::size_t i = 0; i < sink->items.size(); ++i)
    {
        const auto& item = sink->items[i];
        entries.push_back({item.text, item.id, item.flags,
                           [sink, i](int32_t id) { wbtest::RecordingMenuSink::complete(sink->items[i], id); }});
    }
    return entries;
}
using TextAndFlags = std::vector<std::pair<std::string, int32_t>>;

// Drops the ids, so an expected list gives just wording, order and flags. Use listed where the id
// matters, as it does for skins.
TextAndFlags textAndFlags(const Entries& entries)
{
    TextAndFlags list;
    for (const auto& entry : entries)
        list.emplace_back(entry.text, entry.flags);
    return list;
}

// Text, id and flags of every entry, in order.
using Listed = std::vector<std::tuple<std::string, int32_t, int32_t>>;
Listed listed(const Entries& entries)
{
    Listed list;
    for (const auto& e : entries)
        list.emplace_back(e.text, e.id, e.flags);
    return list;
}

// Gives the first entry with that text, or null. The pointer leads into the list passed in, so it
// lasts as long as that list: a list built inside the same expression is gone when the statement
// ends.
const MenuItem* findEntry(const Entries& entries, const std::string& text)
{
    for (const auto& entry : entries)
        if (entry.text == text)
            return &entry;
    return nullptr;
}

// Chooses the entry of that text, as the menu does: its callback gets its id.
void choose(const Entries& entries, const std::string& text)
{
    const MenuItem* entry = findEntry(entries, text);
    // A failed assertion leaves this helper alone, not the test that called it. The test goes on
    // with its next line, and the failure shows the text that was looked for.
    ASSERT_NE(entry, nullptr) << text;
    entry->chosen(entry->id);
}

// A document written by the program, opened by an application of this process.
class MenuDocument
{
public:
    // Runs the program over a new document with the verbs and saves it; the
    // handles of the objects the verbs created, in order.
    std::vector<int32_t> write(std::vector<std::string> verbs, const std::string& name = "doc.wirebench")
    {
        // The new document has to come first and the save last, so that the given verbs act on the
        // fresh document and their result reaches the file.
        verbs.insert(verbs.begin(), {"--new"});
        verbs.push_back("--save-as");
        verbs.push_back(path(name));
        const auto run = cli.run(verbs);
        // An EXPECT, because the fatal ASSERT macros return without a value and so cannot be used
        // in a function that returns one.
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        std::vector<int32_t> handles;
        // Output lines without a handle are skipped. Two --add-module verbs followed by --select
        // and --containerise give four handles, and the last of them is the new container; the
        // tests check that count before they index.
        for (const auto& line : wbtest::jsonLines(run.out))
            if (line.has("handle"))
                handles.push_back(static_cast<int32_t>(line["handle"].integer()));
        return handles;
    }

    // The container belongs to the application's document. A test that opens a second document
    // takes the pointer again instead of using the earlier one.
    CContainer* open(const std::string& name = "doc.wirebench")
    {
        application.OpenDocument(utf8ToWide(path(name)));
        return application.RootContainer();
    }

    // Returns the whole file, so two states of the document can be compared byte for byte. Saving
    // also leaves the document unmodified, which the skin test uses to see whether a later choice
    // changed anything.
    std::string save(const std::string& name)
    {
        EXPECT_TRUE(application.GetDocument()->SaveAs(utf8ToWide(path(name))));
        return wbtest::fileBytes(path(name));
    }

    // Files lie in the runner's own folder, so the program that is run and the application in this
    // process work on the same ones.
    std::string path(const std::string& name) const { return (cli.folder() / name).string(); }
    CommandMgr& history() { return application.GetCommandMgr(); }
    // Null when the object found is of another type, and the tests also read null as "no longer in
    // the document". They look objects up again by handle after edits, so they need not rely on a
    // pointer taken earlier.
    template <class T> T* find(int32_t handle) { return dynamic_cast<T*>(application.FindDocObject(handle)); }

    // Declared before the application, so it is set up first and destroyed last.
    apptest::AppFolders folders;
    wbtest::CliRunner cli;
    WirebenchApp application;

    MenuDocument() { application.dialogsToConsole = true; }
};

// Looks at the direct children only: a wire inside a nested container is not found. Null means
// that this level has no wire, which one test uses as its result.
CLine2* firstWire(CContainer* container)
{
    for (CDocOb* child : container->GetChildren())
        if (auto* wire = dynamic_cast<CLine2*>(child))
            return wire;
    return nullptr;
}

// Counts one level only, so a caller that wants the modules of inner containers has to call it
// again for each of them.
int countModules(CContainer* container)
{
    int count = 0;
    for (CDocOb* child : container->GetChildren())
        if (dynamic_cast<CUG*>(child))
            ++count;
    return count;
}

// A skin list in the order a test gives.
struct ListedSkins : SkinChoices
{
    // Installs itself and remembers the list that was there, which the destructor puts back.
    // Objects of this type must therefore end in the reverse order of their creation, as local
    // variables do. The names are already in place when the list is installed.
    explicit ListedSkins(std::vector<std::wstring> list) : names(std::move(list)) { previous = setSkinChoices(this); }
    ~ListedSkins() override { setSkinChoices(previous); }
    std::vector<std::wstring> skinNames() override { return names; }
    std::wstring skinNameAt(int32_t index) override
    {
        // Noted before the range check, so a test also sees requests that were out of range.
        asked.push_back(index);
        // The test for a negative index comes before the cast, which would turn -1 into a huge
        // number. With four names, index 3 gives the last one, while -1 and 4 both give "default".
        return index >= 0 && static_cast<std::size_t>(index) < names.size() ? names[static_cast<std::size_t>(index)]
                                                                            : L"default";
    }
    void showSkinFolder(const std::wstring& name) override { shown.push_back(name); }
    std::wstring documentSkinFolder() override { return documentFolder; }

    std::vector<std::wstring> names;
    std::vector<int32_t> asked;
    std::vector<std::wstring> shown;
    std::wstring documentFolder;
    SkinChoices* previous = nullptr;
};

// Each --as names the module added just before it, and --connect uses that name with a $. The
// result is two modules and one wire from a to b, and write returns two handles: first a, then b
// at the receiving end of the wire.
const std::vector<std::string> twoOscillatorsWired = {"--add-module", "Oscillator",   "0,0",     "--as", "a",
                                                      "--add-module", "Oscillator",   "200,0",   "--as", "b",
                                                      "--connect",    "$a:Audio Out", "$b:Pitch"};
} // namespace

// Asks for the menu of one wire twice: with part -1 for the line itself, and with part 0 for its
// first bend point, where "Delete Node" comes ahead of the same four entries.
TEST(ContextMenu, AWireMenuOffAndOnItsBendPoints)
{
    MenuDocument doc;
    doc.write(twoOscillatorsWired);
    CContainer* root = doc.open();
    CLine2* wire = firstWire(root);
    ASSERT_NE(wire, nullptr);
    const int32_t handle = wire->GetHandle();
    MfcDocPresenter presenter(root, 256);
    presenter.InsertNode(handle, 1, {50, 50});

    // The ids start at 2 here because 1 belongs to "Delete Node", which is missing from this menu.
    // The other entries keep their ids whether it is listed or not.
    auto entries = menuOf(presenter, {60, 60}, handle, -1);
    std::vector<std::tuple<int32_t, std::string, int32_t>> listed;
    for (const auto& e : entries)
        listed.emplace_back(e.id, e.text, e.flags);
    using Listed = decltype(listed);
    EXPECT_EQ(listed, (Listed{{2, "Straighten Line", 0}, {3, "Delete Line", 0}, {4, "Curvey", 0}, {5, "Straight", 4}}));

    entries = menuOf(presenter, {50, 50}, handle, 0);
    // Must be fatal: the lines below index into the list.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].text, "Delete Node");
    EXPECT_EQ(entries[0].id, 1);

    choose(entries, "Curvey");
    // The curved type shows in the file by having no lineType attribute at all, while the straight
    // one is written as 1. Searching the whole file is enough because the document has a single
    // wire.
    const std::string saved = doc.save("curvey.wirebench");
    EXPECT_EQ(saved.find("lineType"), std::string::npos) << saved;
    // The flags are those of the moment the menu was filled, so the menu has to be built again to
    // show the new choice.
    entries = menuOf(presenter, {60, 60}, handle, -1);
    EXPECT_EQ(findEntry(entries, "Curvey")->flags, 4);
    EXPECT_EQ(findEntry(entries, "Straight")->flags, 0);

    choose(entries, "Straight");
    EXPECT_NE(doc.save("straight.wirebench").find("lineType=\"1\""), std::string::npos);
}

// Runs both entries on a wire with three bend points. Undo is checked against the saved bytes, so
// anything it failed to restore in the file would show, not just the number of nodes.
TEST(ContextMenu, DeleteNodeAndStraightenLineUndoToTheSameBytes)
{
    struct Case
    {
        const char* entry;
        // The bend point that was hit, counted from 0, or -1 for a click on the line between them.
        int32_t part;
        const wchar_t* undoLabel;
        // Out of three nodes: deleting one leaves 2, straightening leaves 0.
        std::size_t nodesLeft;
    };
    const Case cases[] = {
        {"Delete Node", 1, L"Undo Delete Node", 2},
        {"Straighten Line", -1, L"Undo Straighten Line", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entry);
        MenuDocument doc;
        doc.write(twoOscillatorsWired);
        CContainer* root = doc.open();
        const int32_t handle = firstWire(root)->GetHandle();
        MfcDocPresenter presenter(root, 256);
        // The number passed here is one higher than the part a click reports: the node at {60, 80}
        // goes in as 2 and is hit as part 1, which the first case deletes.
        presenter.InsertNode(handle, 1, {40, 40});
        presenter.InsertNode(handle, 2, {60, 80});
        presenter.InsertNode(handle, 3, {120, 30});
        // Taken after the nodes went in, so undo has to bring back the bent wire and must not go
        // further back than that.
        const std::string before = doc.save("before.wirebench");

        choose(menuOf(presenter, {60, 80}, handle, c.part), c.entry);
        // Found again by its handle, so the test does not depend on the edit keeping the same
        // object. The check after redo does the same.
        CLine2* wire = doc.find<CLine2>(handle);
        ASSERT_NE(wire, nullptr);
        EXPECT_EQ(wire->GetNodes().size(), c.nodesLeft);
        EXPECT_EQ(doc.history().GetUndoLabel(), c.undoLabel);

        doc.history().Undo();
        EXPECT_EQ(doc.save("after.wirebench"), before);
        doc.history().Redo();
        EXPECT_EQ(doc.find<CLine2>(handle)->GetNodes().size(), c.nodesLeft);
    }
}

// Builds the expected lists from one shared beginning, and asks the presenter about a module, a
// container, the background and a handle that names nothing. The ids are left out of the
// comparison.
TEST(ContextMenu, StructureViewMenusOfAModuleAContainerAndTheBackground)
{
    MenuDocument doc;
    // "$2" is the second module, so the container takes in that one alone, and the first stays in
    // the root as the plain module under test.
    const auto handles = doc.write({"--add-module", "Oscillator", "0,0", "--add-module", "Oscillator", "200,0",
                                    "--select", "$2", "--containerise"});
    ASSERT_EQ(handles.size(), 4u);
    CContainer* root = doc.open();
    // 256 is the view type the tests pass for the structure view; the panel view tests pass 128.
    MfcDocPresenter presenter(root, 256);

    // Shared by all the lists below. The "&Arrange" entry with 16 opens a submenu, and the
    // nameless entry with 32 closes it.
    const TextAndFlags firstPart = {
        {"Cut", 0}, {"Copy", 0},      {"Paste", 0},         {"Delete", 0},       {"Delete (keep wires)", 0},
        {"", 8},    {"&Arrange", 16}, {"Move to Front", 0}, {"Move to Back", 0}, {"", 32}};
    TextAndFlags plain = firstPart;
    plain.insert(plain.end(), {{"More", 16},
                               {"Help...", 0},
                               {"About...", 0},
                               {"D&ebug...", 0},
                               {"Mute", 0},
                               {"Containerize Selection", 0},
                               {"Parameters...", 0},
                               {"Selection to Prefab", 0},
                               {"Replace...", 0},
                               {"Connect...", 0},
                               {"Goto Parent Container", 0},
                               {"Build Code Skeleton...", 0},
                               {"Don't Export", 0},
                               {"Don't Export JUCE", 0},
                               {"", 32}});
    EXPECT_EQ(textAndFlags(menuOf(presenter, {0, 0}, handles[0], -1)), plain);

    TextAndFlags container = firstPart;
    // Differs from the module's list in the panel and structure entries ahead of "More", and in
    // "Panel Locked" and "Un-Containerize" inside it.
    container.insert(container.end(), {{"", 8},
                                       {"Pa&nel Edit...", 0},
                                       {"&Structure...", 0},
                                       {"", 8},
                                       {"More", 16},
                                       {"Help...", 0},
                                       {"About...", 0},
                                       {"D&ebug...", 0},
                                       {"Mute", 0},
                                       {"Panel Locked", 0},
                                       {"Containerize Selection", 0},
                                       {"Un-Containerize", 0},
                                       {"Parameters...", 0},
                                       {"Selection to Prefab", 0},
                                       {"Replace...", 0},
                                       {"Connect...", 0},
                                       {"Goto Parent Container", 0},
                                       {"Build Code Skeleton...", 0},
                                       {"Don't Export", 0},
                                       {"Don't Export JUCE", 0},
                                       {"", 32}});
    EXPECT_EQ(textAndFlags(menuOf(presenter, {0, 0}, handles[3], -1)), container);

    TextAndFlags background(firstPart.begin(), firstPart.end());
    // Position 4 counts from 0: Cut, Copy, Paste, Delete, then this one. An entry put in front of
    // it in firstPart would shift the position, both here and in the list for the unknown handle.
    background.erase(background.begin() + 4); // no module: no "Delete (keep wires)"
    // "Goto Parent..." carries 1 here because the root has no parent to go to.
    background.insert(background.end(), {{"", 8}, {"Panel Edit...", 0}, {"Goto Parent...", 1}});
    EXPECT_EQ(textAndFlags(menuOf(presenter, {0, 0}, -1, -1)), background);

    // A handle that names nothing: the first part only.
    TextAndFlags nothing(firstPart.begin(), firstPart.end());
    nothing.erase(nothing.begin() + 4);
    EXPECT_EQ(textAndFlags(menuOf(presenter, {0, 0}, 999999, -1)), nothing);

    // Inside the container its background may go to the parent.
    MfcDocPresenter inner(doc.find<CContainer>(handles[3]), 256);
    EXPECT_EQ(findEntry(menuOf(inner, {0, 0}, -1, -1), "Goto Parent...")->flags, 0);
}

// Checks the complete menu of a locked panel with ids, then chooses its entries one after another.
// Each step builds on the state the one before it left, so their order matters.
TEST(ContextMenu, ThePanelViewOfALockedContainer)
{
    MenuDocument doc;
    doc.write({"--add-module", "Oscillator", "0,0"});
    CContainer* root = doc.open();
    root->SetLocked(true);
    // Makes "default" the current skin, which is why its entry carries 4 in the list below.
    root->SetSkin(L"default");
    ListedSkins skins({L"default", L"global", L"_fallback", L"zeta"});
    MfcDocPresenter presenter(root, 128);

    const Entries entries = menuOf(presenter, {0, 0}, -1, -1);
    // A skin's id is 100 plus its place in the full list. "global" and "_fallback" are left out
    // without renumbering the rest, so "default" at 0 has 100 and "zeta" at 3 has 103.
    EXPECT_EQ(listed(entries), (Listed{{"Cut", 0, 1},
                                       {"Copy", 0, 1},
                                       {"Paste", 0, 1},
                                       {"Delete", 0, 1},
                                       {"", 0, 8},
                                       {"&Arrange", 0, 16},
                                       {"Move to Front", 0, 1},
                                       {"Move to Back", 0, 1},
                                       {"", 0, 32},
                                       {"&Skin", 0, 16},
                                       {"default", 100, 4},
                                       {"zeta", 103, 1},
                                       {"", 0, 8},
                                       {"Open Global Skins...", 98, 0},
                                       {"", 0, 32},
                                       {"Locked", 0, 4},
                                       {"", 0, 8},
                                       {"Goto Structure...", 0, 0}}));

    // Saving clears the modified state, so that the next check can put the change down to the
    // chosen skin.
    doc.save("unmodified.wirebench");
    ASSERT_FALSE(doc.application.GetDocument()->IsModified());
    // The callback is called directly, so the skin changes although its entry carries 1 in the
    // list.
    choose(entries, "zeta");
    EXPECT_TRUE(doc.application.GetDocument()->IsModified());
    // This save clears the modified state again, which the check after the two odd ids relies on.
    EXPECT_NE(doc.save("zeta.wirebench").find("skin=\"zeta\""), std::string::npos);

    // 99 would be index -1: nothing, and no negative index is asked for.
    const MenuItem* zeta = findEntry(entries, "zeta");
    // 400 would be index 300, past the four names. Neither id reaches the skin list: the one index
    // asked for is the 3 that came from choosing "zeta" above.
    zeta->chosen(99);
    zeta->chosen(400);
    EXPECT_EQ(skins.asked, std::vector<int32_t>{3});
    EXPECT_FALSE(doc.application.GetDocument()->IsModified());

    choose(entries, "Open Global Skins...");
    // The entry hands over the name of the container's current skin, which has been "zeta" since
    // the choice above.
    EXPECT_EQ(skins.shown, std::vector<std::wstring>{L"zeta"});

    // The container is locked at this point, so the entry unlocks it, and "Cut" loses its 1 in a
    // menu built afterwards.
    choose(entries, "Locked");
    EXPECT_TRUE(root->IsUnlocked());
    EXPECT_EQ(textAndFlags(menuOf(presenter, {0, 0}, -1, -1))[0], (std::pair<std::string, int32_t>{"Cut", 0}));
}

// Mutes from a module that is not part of the selection, then follows the result through the menu
// flag, the saved file and the rendered sound.
TEST(ContextMenu, MuteGivesTheSelectionAndTheClickedModuleTheOppositeOfItsState)
{
    MenuDocument doc;
    const auto handles = doc.write({"--add-module", "1 KHz Tone", "0,0", "--add-module", "Oscillator", "200,0",
                                    "--add-module", "Oscillator", "400,0"});
    ASSERT_EQ(handles.size(), 3u);
    // Renders straight from the clicked tone module, so silence afterwards shows that the mute
    // reached the very module that was clicked.
    const std::string from = std::to_string(handles[0]) + ":Signal Out";
    auto run = doc.cli.run(
        {doc.path("doc.wirebench"), "--render-audio", doc.path("before.wav"), "--from", from, "--duration", "0.1"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    CContainer* root = doc.open();
    MfcDocPresenter presenter(root, 256);
    // The two oscillators are selected and the clicked tone is not, so the three muted modules
    // prove that the entry takes the selection and the clicked module together.
    doc.find<CUG>(handles[1])->SetSelected(true, false);
    doc.find<CUG>(handles[2])->SetSelected(true, false);
    const Entries entries = menuOf(presenter, {0, 0}, handles[0], -1);
    EXPECT_EQ(findEntry(entries, "Mute")->flags, 0);
    choose(entries, "Mute");
    for (int32_t handle : handles)
        EXPECT_TRUE(doc.find<CUG>(handle)->IsMuted()) << handle;
    EXPECT_EQ(findEntry(menuOf(presenter, {0, 0}, handles[0], -1), "Mute")->flags, 4);

    const std::string saved = doc.save("muted.wirebench");
    std::size_t muted = 0;
    // Each search starts one character after the last match, so the loop moves on and ends when no
    // further attribute is found. Three modules must give three matches.
    for (auto at = saved.find("muted=\"true\""); at != std::string::npos; at = saved.find("muted=\"true\"", at + 1))
        ++muted;
    EXPECT_EQ(muted, 3u);

    run = doc.cli.run(
        {doc.path("muted.wirebench"), "--render-audio", doc.path("after.wav"), "--from", from, "--duration", "0.1"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // Cuts off everything up to the sound itself: the four letters "data" and the four-byte length
    // after them make the 8. Without a data chunk the result is empty, which the size check below
    // catches.
    auto samples = [](const std::string& wave)
    {
        const auto data = wave.find("data");
        return data == std::string::npos ? std::string() : wave.substr(data + 8);
    };
    const std::string before = samples(wbtest::fileBytes(doc.path("before.wav")));
    const std::string after = samples(wbtest::fileBytes(doc.path("after.wav")));
    // A muted module still renders for the full time, so both files must hold equally many bytes.
    ASSERT_EQ(before.size(), after.size());
    ASSERT_GT(after.size(), 1000u);
    EXPECT_EQ(after.find_first_not_of('\0'), std::string::npos);
    // Guards the check above it: had the tone been silent from the start, a silent file after
    // muting would prove nothing.
    EXPECT_NE(before.find_first_not_of('\0'), std::string::npos);
}

// Carries out the same edits once by command line and once by menu, both starting from the same
// file. Deleting is compared byte for byte, containerizing by the number of modules at each level.
TEST(ContextMenu, DeleteAndContainerizeDoWhatTheVerbsDo)
{
    MenuDocument doc;
    const auto handles = doc.write(twoOscillatorsWired);
    ASSERT_EQ(handles.size(), 2u);
    const std::string h = std::to_string(handles[0]);
    // Saves under another name, so the starting file stays as it was for the menu's turn.
    auto run = doc.cli.run({doc.path("doc.wirebench"), "--delete", h, "--save-as", doc.path("verb.wirebench")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    CContainer* root = doc.open();
    {
        // The inner block ends the presenter before another document is opened, since it was built
        // on the root of this one.
        MfcDocPresenter presenter(root, 256);
        doc.find<CUG>(handles[0])->SetSelected(true, false);
        choose(menuOf(presenter, {0, 0}, handles[0], -1), "Delete");
    }
    EXPECT_EQ(doc.save("menu.wirebench"), wbtest::fileBytes(doc.path("verb.wirebench")));

    run = doc.cli.run({doc.path("doc.wirebench"), "--select", h, "--select", std::to_string(handles[1]),
                       "--containerise", "--save-as", doc.path("verb2.wirebench")});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    root = doc.open();
    {
        MfcDocPresenter presenter(root, 256);
        doc.find<CUG>(handles[0])->SetSelected(true, false);
        doc.find<CUG>(handles[1])->SetSelected(true, false);
        choose(menuOf(presenter, {0, 0}, handles[1], -1), "Containerize Selection");
        EXPECT_EQ(doc.history().GetUndoLabel(), L"Undo Containerize");
    }
    // Gives the count for the container itself and then one for each container directly inside it.
    // A size of 2 therefore means that exactly one inner container was made.
    auto counts = [](CContainer* container)
    {
        std::vector<int> list{countModules(container)};
        for (CDocOb* child : container->GetChildren())
            if (auto* inner = dynamic_cast<CContainer*>(child))
                list.push_back(countModules(inner));
        return list;
    };
    // Counted before the next line opens the other document and root changes.
    const auto byMenu = counts(root);
    root = doc.open("verb2.wirebench");
    EXPECT_EQ(byMenu, counts(root));
    EXPECT_EQ(byMenu.size(), 2u);
}

// Collects menus while their targets exist, removes the targets, and then chooses the old entries.
// The saved bytes must not change.
TEST(ContextMenu, AnEntryWhoseTargetWentDoesNothing)
{
    MenuDocument doc;
    const auto handles = doc.write(twoOscillatorsWired);
    CContainer* root = doc.open();
    const int32_t wireHandle = firstWire(root)->GetHandle();
    // Held by pointer so that the test can end the presenter early while the entries and the
    // document live on.
    auto presenter = std::make_unique<MfcDocPresenter>(root, 256);
    presenter->InsertNode(wireHandle, 1, {40, 40});

    const Entries wireMenu = menuOf(*presenter, {40, 40}, wireHandle, 0);
    // The wire has one bend point, so part 5 does not exist, yet the menu still lists "Delete
    // Node" for it.
    const Entries pastEnd = menuOf(*presenter, {40, 40}, wireHandle, 5);
    const Entries moduleMenu = menuOf(*presenter, {0, 0}, handles[0], -1);
    const Entries backgroundMenu = menuOf(*presenter, {0, 0}, -1, -1);

    const std::string before = doc.save("before.wirebench");
    choose(pastEnd, "Delete Node"); // no bend point 5
    EXPECT_EQ(doc.save("past-end.wirebench"), before);

    firstWire(root)->Delete();
    const std::string noWire = doc.save("no-wire.wirebench");
    for (const char* entry : {"Delete Node", "Straighten Line", "Delete Line", "Curvey", "Straight"})
        choose(wireMenu, entry);
    doc.find<CUG>(handles[0])->Delete();
    const std::string noModule = doc.save("no-module.wirebench");
    // Shows that deleting the module really changed the file, so the comparison further down is
    // against a new state.
    EXPECT_NE(noModule, noWire);
    for (const char* entry : {"Mute", "Don't Export", "Delete (keep wires)", "Un-Containerize"})
        if (findEntry(moduleMenu, entry))
            choose(moduleMenu, entry);
    EXPECT_EQ(doc.save("after.wirebench"), noModule);

    // Gives "Delete" something it could remove. With the presenter gone, the selected module must
    // still be there afterwards.
    doc.find<CUG>(handles[1])->SetSelected(true, false);
    presenter.reset();
    choose(backgroundMenu, "Delete");
    EXPECT_NE(doc.find<CUG>(handles[1]), nullptr);
}

// Tries three unusable points first and a good one last, with the same copied module throughout.
TEST(ContextMenu, PasteAtAPointEditingRefusesPastesNothingAndAPasteIsOneStep)
{
    MenuDocument doc;
    const auto handles = doc.write({"--add-module", "Oscillator", "0,0"});
    CContainer* root = doc.open();
    MfcDocPresenter presenter(root, 256);
    doc.find<CUG>(handles[0])->SetSelected(true, false);
    choose(menuOf(presenter, {0, 0}, handles[0], -1), "Copy");
    // Read after the copy, so that the number covers whatever the history held before the first
    // paste.
    const std::size_t steps = doc.history().GetStepCount();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The third point is an ordinary finite number, but it lies above 2147483647, the largest
    // 32-bit signed integer.
    for (DocPointF point :
         {DocPointF{nan, 0}, DocPointF{0, std::numeric_limits<float>::infinity()}, DocPointF{3.0e9f, 0}})
    {
        choose(menuOf(presenter, point, -1, -1), "Paste");
        EXPECT_EQ(countModules(root), 1) << point.x << "," << point.y;
    }
    // A refused paste must not leave an empty step that the user would have to undo.
    EXPECT_EQ(doc.history().GetStepCount(), steps);

    choose(menuOf(presenter, {100, 100}, -1, -1), "Paste");
    EXPECT_EQ(countModules(root), 2);
    EXPECT_EQ(doc.history().GetUndoLabel(), L"Undo Paste");
    doc.history().Undo();
    // Takes the root from the application again after the undo and does not rely on the earlier
    // pointer.
    EXPECT_EQ(countModules(root = doc.application.RootContainer()), 1);
}

// Runs each switch in a fresh document, so one row cannot leave behind the attribute that another
// row looks for.
TEST(ContextMenu, SwitchesChosenFromTheMenusAreSaved)
{
    struct Case
    {
        const char* entry;
        int viewType;
        // Picks the target among the three handles: the container is the last one, the module the
        // first.
        bool onContainer;
        const char* saved;
    };
    const Case cases[] = {
        {"Don't Export", 256, false, "excludeFromVst=\"true\""},
        {"Don't Export JUCE", 256, false, "excludeFromJUCE=\"true\""},
        {"Panel Locked", 256, true, "m_locked=\"true\""},
        {"Locked", 128, false, "m_locked=\"true\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entry);
        MenuDocument doc;
        const auto handles = doc.write({"--add-module", "Oscillator", "0,0", "--select", "$1", "--containerise"});
        ASSERT_EQ(handles.size(), 3u);
        CContainer* root = doc.open();
        MfcDocPresenter presenter(root, c.viewType);
        // The attribute must be absent beforehand; otherwise finding it later would not show that
        // the entry wrote it.
        EXPECT_EQ(doc.save("before.wirebench").find(c.saved), std::string::npos);
        // In the panel view the click goes to the background, so "Locked" acts on the presenter's
        // own container, the root.
        choose(menuOf(presenter, {0, 0}, c.viewType == 128 ? -1 : handles[c.onContainer ? 2 : 0], -1), c.entry);
        EXPECT_NE(doc.save("after.wirebench").find(c.saved), std::string::npos);
    }
}

// Nothing is selected here, so the clicked module alone decides what goes. It has the one incoming
// wire and none leading on, and no wire is left afterwards.
TEST(ContextMenu, DeleteKeepWiresTakesTheClickedModuleAlone)
{
    MenuDocument doc;
    const auto handles = doc.write(twoOscillatorsWired);
    CContainer* root = doc.open();
    MfcDocPresenter presenter(root, 256);
    choose(menuOf(presenter, {0, 0}, handles[1], -1), "Delete (keep wires)");
    EXPECT_EQ(doc.find<CUG>(handles[1]), nullptr);
    EXPECT_NE(doc.find<CUG>(handles[0]), nullptr);
    EXPECT_EQ(firstWire(root), nullptr);
}

TEST(ContextMenu, EveryEntryCarriesACallbackAndANestedPresenterGivesItsParentsMenu)
{
    MenuDocument doc;
    const auto handles = doc.write({"--add-module", "Oscillator", "0,0", "--add-module", "Oscillator", "200,0",
                                    "--select", "$2", "--containerise"});
    ASSERT_EQ(handles.size(), 4u);
    CContainer* root = doc.open();
    ListedSkins skins({L"default"});
    MfcDocPresenter parent(root, 128);
    // Keeps to a parent that was declared before it and so outlives it. Its handle is that of the
    // inner container, although its menu concerns the root.
    MfcDocSubPresenter nested(&parent, handles[3]);

    auto sink = std::make_shared<wbtest::RecordingMenuSink>();
    parent.populateContextMenu(sink.get(), {0, 0}, handles[0], -1);
    ASSERT_FALSE(sink->items.empty());
    // Separators are included, so a sink can complete whatever entry it holds without checking for
    // a missing callback.
    for (const auto& item : sink->items)
        EXPECT_NE(item.callback, nullptr) << item.text;
    // Separators and submenu marks choose nothing.
    wbtest::RecordingMenuSink::complete(sink->items[4], 0);
    EXPECT_EQ(doc.save("after-separator.wirebench"), doc.save("before.wirebench"));

    const Entries fromParent = menuOf(parent, {0, 0}, handles[0], -1);
    const Entries fromNested = menuOf(nested, {0, 0}, handles[0], -1);
    EXPECT_EQ(listed(fromNested), listed(fromParent));
    // Its entries act on the parent's container.
    choose(fromNested, "Locked");
    EXPECT_FALSE(root->IsUnlocked());
    EXPECT_TRUE(doc.find<CContainer>(handles[3])->IsUnlocked());
}

// Points the skin folder in turn at a missing path, a path that cannot be looked up, a plain file
// and a real folder. The last one alone brings the entry.
TEST(ContextMenu, OpenProjectSkinOnlyWhileTheDocumentsSkinFolderExists)
{
    MenuDocument doc;
    doc.write({"--add-module", "Oscillator", "0,0"});
    ListedSkins skins({L"default"});
    CContainer* root = doc.open();
    MfcDocPresenter presenter(root, 128);
    std::vector<std::wstring> messages;
    // The function put in place here writes to a local variable, so the earlier one must be back
    // before the test ends.
    const auto previous =
        MessageSink::install([&](const std::wstring& text, const std::wstring&, int) { messages.push_back(text); });

    const fs::path skinFolder = doc.cli.folder() / "doc.skin";
    skins.documentFolder = utf8ToWide(skinFolder.string());
    EXPECT_EQ(findEntry(menuOf(presenter, {0, 0}, -1, -1), "Open Project Skin..."), nullptr);
    // A folder the file system cannot tell about counts as absent, and so does a file of its name.
    skins.documentFolder = utf8ToWide((doc.cli.folder() / std::string(300, 'x') / "doc.skin").string());
    // One part of this path is 300 characters long, beyond the 255 that common file systems allow,
    // so the lookup gives an error and not a plain "not found".
    EXPECT_EQ(findEntry(menuOf(presenter, {0, 0}, -1, -1), "Open Project Skin..."), nullptr);
    // The unnamed stream closes at the end of the statement, so the file is complete when the menu
    // is built.
    std::ofstream(skinFolder) << "not a folder";
    skins.documentFolder = utf8ToWide(skinFolder.string());
    EXPECT_EQ(findEntry(menuOf(presenter, {0, 0}, -1, -1), "Open Project Skin..."), nullptr);
    // The file has to go, because a folder of the same name is created next.
    fs::remove(skinFolder);

    fs::create_directory(skinFolder);
    skins.documentFolder = utf8ToWide(skinFolder.string());
    const Entries entries = menuOf(presenter, {0, 0}, -1, -1);
    Listed skinPart;
    bool inSkins = false;
    for (const auto& e : entries)
    {
        inSkins = inSkins || e.text == "&Skin";
        if (inSkins)
            skinPart.emplace_back(e.text, e.id, e.flags);
        // Stops at the end of the skin submenu. Without the first condition the loop would end at
        // the earlier 32 that closes "&Arrange", before it had collected anything.
        if (inSkins && e.flags == 32)
            break;
    }
    // "default" carries 0 here, unlike in the locked panel test, where the container's skin was
    // set to it.
    EXPECT_EQ(skinPart, (Listed{{"&Skin", 0, 16},
                                {"default", 100, 0},
                                {"", 0, 8},
                                {"Open Global Skins...", 98, 0},
                                {"Open Project Skin...", 97, 0},
                                {"", 0, 32}}));

    // The folder is shown as a message line; the document is left alone.
    const std::string before = doc.save("before.wirebench");
    choose(entries, "Open Project Skin...");
    EXPECT_EQ(messages, std::vector<std::wstring>{utf8ToWide(skinFolder.string())});
    EXPECT_FALSE(doc.application.GetDocument()->IsModified());
    MessageSink::install(previous);
}

// Works with the list the application really uses, and so takes what the skin manager holds as the
// expected result instead of fixed names.
TEST(ContextMenu, TheViewsShowTheSkinManagersSkinsAndTheDocumentsOwnSkinFolder)
{
    // The skin service the views install: the skin manager's list and the editor's resource manager.
    SkinChoices* installed = skinChoices();
    ASSERT_NE(installed, nullptr);
    // A test list still in place would mean that an earlier test had not put the real one back.
    ASSERT_EQ(dynamic_cast<ListedSkins*>(installed), nullptr);
    MenuDocument doc;
    doc.write({"--add-module", "Oscillator", "0,0"});
    ASSERT_TRUE(doc.application.Initialise());
    CContainer* root = doc.open();

    std::vector<std::wstring> names;
    for (const auto& skin : SkinManager::Instance().skins())
        names.push_back(skin->name);
    EXPECT_EQ(installed->skinNames(), names);
    if (!names.empty())
    {
        // Asks for the last valid index, one below the size, which is why an empty list is
        // skipped.
        EXPECT_EQ(installed->skinNameAt(static_cast<int32_t>(names.size()) - 1), names.back());
    }
    // Past the end: the manager's "default" skin (or its stand-in); "default" when there are no skins.
    const Skin* fallback = SkinManager::Instance().GetSkin(L"default");
    EXPECT_EQ(installed->skinNameAt(static_cast<int32_t>(names.size()) + 5), fallback ? fallback->name : L"default");
    EXPECT_EQ(installed->documentSkinFolder(), utf8ToWide((doc.cli.folder() / "doc.skin").string()));

    std::vector<std::wstring> messages;
    const auto previous =
        MessageSink::install([&](const std::wstring& text, const std::wstring&, int) { messages.push_back(text); });
    fs::create_directory(doc.cli.folder() / "doc.skin");
    MfcDocPresenter presenter(root, 128);
    const Entries entries = menuOf(presenter, {0, 0}, -1, -1);
    choose(entries, "Open Project Skin...");
    choose(entries, "Open Global Skins...");
    // Put back before the assertion below, which can leave the test early and would otherwise
    // leave a function installed that writes to a variable that is gone.
    MessageSink::install(previous);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], utf8ToWide((doc.cli.folder() / "doc.skin").string()));
    // Searching backwards from position 0 can match at the very start only, so this asks whether
    // the message begins with the skins folder. More text may follow it.
    EXPECT_EQ(messages[1].rfind(SkinManager::Instance().GetSkinsFolder(), 0), 0u) << wideToUtf8(messages[1]);
    doc.application.Shutdown();
}
