/*
 * Checks that adapters give older-family GUIs their file dialog, menu and text edit on top of the
 * newer dialog objects, and that context menu entries reach their sink with a working callback.
 * Doubles stand in for the newer objects: they record what an adapter passes down, keep the
 * callback it hands over when shown, and let the test play the user by firing that callback later.
 * The result then travels back through the adapter to a Completion double. Reference counts carry
 * much of the checking, since a GUI may release an adapter right after showing it while the dialog
 * is still open.
 */
#include "views/guihost/LegacyDialogAdapters.h"
#include "views/guihost/ContextMenuObjects.h"

#include "moduledb/MpString.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
namespace api = gmpi::api;

// The count starts at 1 for the test's own reference, and release does not delete at zero. Doubles
// can therefore live on the stack, and a count back at 1 shows that an adapter returned what it
// held.
template <class Interface> class CountedDouble : public Interface
{
public:
    int32_t addRef() override { return ++count; }
    int32_t release() override { return --count; }
    int32_t count = 1;
};

// The newer file dialog as a dialog host makes it: records what it is told and keeps the callback.
class FileDialogDouble final : public CountedDouble<api::IFileDialog>
{
public:
    int32_t queryInterface(const api::Guid*, void** out) override
    {
        *out = nullptr;
        return -2;
    }
    int32_t AddFilter(const char* extension, const char* description) override
    {
        filters.emplace_back(extension, description);
        return 0;
    }
    int32_t SetProposedName(const char* name) override
    {
        proposed = name;
        return 0;
    }
    int32_t SetStartFolder(const char* folder) override
    {
        start = folder;
        return 0;
    }
    int32_t RunAsync(const api::Rect* owner, api::IFileDialogCallback* callback) override
    {
        ownerRect = owner;
        callback->addRef();
        pending = callback;
        return 0;
    }
    // The callback moves to a local and pending is cleared before the call, so the double no
    // longer points at it. The release comes last because it may be what destroys the receiver.
    void finish(int32_t result, const char* path)
    {
        auto* callback = pending;
        pending = nullptr;
        callback->Finished(result, path);
        callback->release();
    }
    std::vector<std::pair<std::string, std::string>> filters;
    std::string proposed, start;
    // Starts as a non-null dummy, so finding null after RunAsync proves that the adapter passed
    // null and not that the call was missed.
    const api::Rect* ownerRect = reinterpret_cast<const api::Rect*>(0x1);
    api::IFileDialogCallback* pending = nullptr;
};

class MenuDouble final : public CountedDouble<api::IPopupMenu>
{
public:
    ~MenuDouble()
    {
        // Gives back one reference per entry, matching the addRef in addItem, even where several
        // entries share one callback.
        for (auto* callback : callbacks)
            callback->release();
    }
    int32_t queryInterface(const api::Guid*, void** out) override
    {
        *out = nullptr;
        return -2;
    }
    int32_t addItem(const char* text, int32_t id, int32_t, api::IUnknown* callback) override
    {
        items.emplace_back(text, id);
        callback->addRef();
        callbacks.push_back(callback);
        return 0;
    }
    int32_t setAlignment(int32_t alignment, int32_t, int32_t) override
    {
        aligned = alignment;
        return 0;
    }
    int32_t showAsync() override
    {
        shown = true;
        return 0;
    }
    // The user picks an entry: its callback is told.
    void choose(std::size_t item, int32_t result)
    {
        // addItem receives the callback as a plain IUnknown, so the popup face has to be queried
        // first. That query adds a reference, which is returned after onComplete.
        api::IPopupMenuCallback* callback = nullptr;
        callbacks[item]->queryInterface(&api::IPopupMenuCallback_iid, reinterpret_cast<void**>(&callback));
        callback->onComplete(result, items[item].second);
        callback->release();
    }
    std::vector<std::pair<std::string, int32_t>> items;
    std::vector<api::IUnknown*> callbacks;
    int32_t aligned = 0;
    bool shown = false;
};

class TextEditDouble final : public CountedDouble<api::ITextEdit>
{
public:
    int32_t queryInterface(const api::Guid*, void** out) override
    {
        *out = nullptr;
        return -2;
    }
    int32_t setText(const char* text) override
    {
        shownText = text;
        return 0;
    }
    int32_t setAlignment(int32_t, int32_t, int32_t) override { return 0; }
    int32_t setTextSize(int32_t size, int32_t, int32_t) override
    {
        textSize = size;
        return 0;
    }
    int32_t showAsync(api::ITextEditCallback* callback) override
    {
        callback->addRef();
        pending = callback;
        return 0;
    }
    std::string shownText;
    int32_t textSize = 0;
    api::ITextEditCallback* pending = nullptr;
};

// The older completion callback of a GUI.
class Completion final : public CountedDouble<gmpi_gui::ICompletionCallback>
{
public:
    int32_t queryInterface(const gmpi::MpGuid&, void** out) override
    {
        *out = nullptr;
        return -2;
    }
    void OnComplete(int32_t result) override { results.push_back(result); }
    std::vector<int32_t> results;
};
} // namespace

TEST(LegacyFileDialogAdapter, ExtensionsGetADescription)
{
    FileDialogDouble dialog;
    auto* adapter = new WB2::LegacyFileDialogAdapter(&dialog);
    dialog.addRef(); // the adapter's reference
    adapter->AddExtension("wav", "");
    adapter->AddExtension("*", nullptr);
    adapter->AddExtension("wav", "Wave");
    adapter->SetInitialFilename("loop.wav");
    adapter->setInitialDirectory(nullptr);
    // An empty description falls back to the extension, "wav" giving "wav Files", while "*"
    // without one gives "All Files". A given description also gets the suffix: "Wave" arrives as
    // "Wave Files".
    EXPECT_EQ(dialog.filters, (std::vector<std::pair<std::string, std::string>>{
                                  {"wav", "wav Files"}, {"*", "All Files"}, {"wav", "Wave Files"}}));
    EXPECT_EQ(dialog.proposed, "loop.wav");
    EXPECT_EQ(dialog.start, "");
    EXPECT_EQ(adapter->release(), 0);
    EXPECT_EQ(dialog.count, 1);
}

TEST(LegacyFileDialogAdapter, StaysAliveUntilItsDialogCompletes)
{
    Completion completion;
    FileDialogDouble dialog;
    dialog.addRef();
    auto* adapter = new WB2::LegacyFileDialogAdapter(&dialog);
    EXPECT_EQ(adapter->ShowAsync(&completion), 0);
    EXPECT_EQ(dialog.ownerRect, nullptr);
    adapter->addRef(); // the test looks at the path after completion
    // Three references exist before this release: the creator's, the one the pending dialog keeps
    // and the test's extra one. Two remain, so showing the dialog holds exactly one.
    EXPECT_EQ(adapter->release(), 2);
    dialog.finish(0, "/songs/loop.wav");
    EXPECT_EQ(completion.results, std::vector<int32_t>{0});
    gmpi_sdk::MpString path;
    EXPECT_EQ(adapter->GetSelectedFilename(&path), 0);
    EXPECT_EQ(path.str(), "/songs/loop.wav");
    // Completion dropped the dialog's hold, which leaves the test's reference as the last; the
    // path stayed readable until now.
    EXPECT_EQ(adapter->release(), 0);
    EXPECT_EQ(completion.count, 1);

    // Released right after show; a cancelled dialog reports -3.
    dialog.addRef();
    adapter = new WB2::LegacyFileDialogAdapter(&dialog);
    adapter->ShowAsync(&completion);
    adapter->release();
    dialog.finish(2, nullptr);
    // The dialog's own code 2 is translated, not passed through: the older callback sees 0 for
    // success and -3 here.
    EXPECT_EQ(completion.results, (std::vector<int32_t>{0, -3}));
    EXPECT_EQ(dialog.count, 1); // the adapter went once its dialog completed
}

TEST(LegacyMenuAdapter, ItemsReachTheMenuInOrderThroughOneBridge)
{
    Completion completion; // outlives the menu, which lets the bridge go
    MenuDouble menu;
    menu.addRef();
    auto* adapter = new WB2::LegacyMenuAdapter(&menu);
    adapter->AddItem("One", 1, 0);
    adapter->AddItem(nullptr, 2, 0);
    adapter->AddItem("Three", 3, 0);
    adapter->SetAlignment(2, 0, 0);
    // Entries added so far are held in the adapter and reach the newer menu when ShowAsync runs,
    // which is also when the null text turns into an empty string.
    EXPECT_TRUE(menu.items.empty());
    EXPECT_EQ(adapter->GetSelectedId(), -1);
    adapter->ShowAsync(&completion);
    EXPECT_TRUE(menu.shown);
    EXPECT_EQ(menu.aligned, 2);
    EXPECT_EQ(menu.items, (std::vector<std::pair<std::string, int32_t>>{{"One", 1}, {"", 2}, {"Three", 3}}));
    EXPECT_EQ(menu.callbacks[0], menu.callbacks[2]);

    // The GUI lets the adapter go at once; the choice still lands.
    adapter->addRef();
    adapter->release();
    menu.choose(2, 0);
    EXPECT_EQ(adapter->GetSelectedId(), 3);
    EXPECT_EQ(completion.results, std::vector<int32_t>{0});
    // The menu still holds the bridge for its three entries, yet the adapter's last reference is
    // the test's: the choice ended the hold that showing took.
    EXPECT_EQ(adapter->release(), 0);
}

TEST(LegacyMenuAdapter, AMenuReleasedRightAfterShowCompletesCleanly)
{
    auto* menu = new MenuDouble();
    Completion completion;
    auto* adapter = new WB2::LegacyMenuAdapter(menu);
    menu->addRef(); // the menu object outlives the adapter here, as a dialog host keeps it while it shows
    adapter->AddItem("Only", 7, 0);
    adapter->ShowAsync(&completion);
    adapter->release();
    menu->choose(0, 0);
    EXPECT_EQ(completion.results, std::vector<int32_t>{0});
    // The adapter took over the creator's reference and the addRef above made a second, so a count
    // of 1 means the adapter is gone.
    EXPECT_EQ(menu->count, 1);
    delete menu; // lets the bridge go
}

TEST(LegacyTextEditAdapter, KeepsTheTextTheEditReports)
{
    Completion completion;
    TextEditDouble edit;
    edit.addRef();
    auto* adapter = new WB2::LegacyTextEditAdapter(&edit);
    adapter->SetText("first");
    adapter->SetTextSize(14, 0, 0);
    EXPECT_EQ(edit.shownText, "first");
    EXPECT_EQ(edit.textSize, 14);
    adapter->ShowAsync(&completion);
    adapter->addRef();
    adapter->release();
    edit.pending->onChanged("second");
    edit.pending->onComplete(1);
    // This double has no finish step of its own, so the reference showAsync took is returned by
    // hand.
    edit.pending->release();
    EXPECT_EQ(completion.results, std::vector<int32_t>{-3});
    gmpi_sdk::MpString text;
    EXPECT_EQ(adapter->GetText(&text), 0);
    // The text comes from onChanged and is kept although the edit then completed with a result
    // reported as -3.
    EXPECT_EQ(text.str(), "second");
    struct NoText final : gmpi::IMpUnknown
    {
        int32_t queryInterface(const gmpi::MpGuid&, void** out) override
        {
            *out = nullptr;
            return -2;
        }
        int32_t addRef() override { return 1; }
        int32_t release() override { return 1; }
    } noText;
    // A return object that refuses the string interface makes GetText fail with -2.
    EXPECT_EQ(adapter->GetText(&noText), -2);
    EXPECT_EQ(adapter->release(), 0);
}

TEST(ContextMenuObjects, ChoicesReachTheFunctionAndItemsTheSink)
{
    std::vector<int32_t> chosen;
    auto* callback = new gmpi::sdk::PopupMenuCallback([&](int32_t id) { chosen.push_back(id); });
    callback->onComplete(0, 5);
    callback->onComplete(-1, 6);
    // Result 0 passes the id on; the choice with result -1 is dropped, so 6 does not appear.
    EXPECT_EQ(chosen, std::vector<int32_t>{5});
    void* out = nullptr;
    EXPECT_EQ(callback->queryInterface(&api::IPopupMenuCallback_iid, &out), 0);
    // The query above raised the count from 1 to 2, so this release leaves the creator's
    // reference.
    EXPECT_EQ(callback->release(), 1);

    MenuDouble sink;
    WB2::ContextMenuAdaptor adaptor(&sink, callback);
    EXPECT_EQ(adaptor.AddItem("Reset", 4, 0), 0);
    ASSERT_EQ(sink.callbacks.size(), 1u);
    EXPECT_EQ(sink.callbacks[0], callback);
    EXPECT_EQ(adaptor.queryInterface(gmpi::IMpContextItemSink_iid, &out), 0);
    EXPECT_EQ(out, static_cast<gmpi::IMpContextItemSink*>(&adaptor));
    EXPECT_EQ(callback->release(), 1); // the sink still holds it
}
