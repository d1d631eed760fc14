// File dialogs: without a dialog host (the command line) every dialog ends at
// once as cancelled; with one, filters, start folder and the delivered path
// follow the file kinds.

#include "app/FileDialogs.h"
#include "AppTestSupport.h"
#include "app/CWirebenchAppBase.h"

#include "app/FakeUi.h"
#include "app/FileKind.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// What a dialog delivered. The code starts at 0, which is neither of the outcomes seen below, 1
// for a chosen file and 2 for cancelled, and the counter tells a callback that never ran from one
// that ran twice.
struct Result
{
    int code = 0;
    std::wstring path;
    int calls = 0;
};

// The callback holds a reference to the result, so the result must outlive the dialog, which may
// answer long after the call that opened it.
FileDialogCallback recordInto(Result& result)
{
    return [&result](int code, const std::wstring& path)
    {
        result.code = code;
        result.path = path;
        ++result.calls;
    };
}

// Plays the platform's file chooser: it records what it is told and keeps the completion object
// until the test answers through finish. It is a plain member of the host, so its count is only
// bookkeeping, and reaching 0 deletes nothing.
class FakeChooser final : public gmpi::api::IFileDialog
{
public:
    int32_t queryInterface(const gmpi::api::Guid* iid, void** out) override
    {
        *out = nullptr;
        // Just the file dialog interface is granted; for any other id the pointer stays null and
        // no reference is added.
        if (!iid || !(*iid == gmpi::api::IFileDialog_iid))
            return gmpi::result::notSupported;
        *out = static_cast<gmpi::api::IFileDialog*>(this);
        addRef();
        return gmpi::result::ok;
    }
    int32_t addRef() override { return ++count; }
    int32_t release() override { return --count; }
    int32_t AddFilter(const char* extension, const char* description) override
    {
        filters.emplace_back(extension, description);
        return 0;
    }
    int32_t SetProposedName(const char* name) override
    {
        proposedName = name;
        return 0;
    }
    int32_t SetStartFolder(const char* folder) override
    {
        startFolder = folder;
        return 0;
    }
    int32_t RunAsync(const gmpi::api::Rect*, gmpi::api::IFileDialogCallback* callback) override
    {
        // The call returns before there is an answer, so the chooser takes a reference of its own;
        // without it the completion object could be gone by the time finish uses it.
        callback->addRef();
        pending = callback;
        return 0;
    }
    // The user's answer; the chooser then lets the completion object go.
    void finish(int32_t result, const char* path)
    {
        // The answer must come before the release, since that may drop the last reference and end
        // the object.
        pending->Finished(result, path);
        pending->release();
        pending = nullptr;
    }

    int32_t count = 1;
    std::vector<std::pair<std::string, std::string>> filters;
    std::string proposedName;
    // Differs from an empty string, so a test can tell a start folder that was never set from one
    // set to nothing.
    std::string startFolder = "(unset)";
    gmpi::api::IFileDialogCallback* pending = nullptr;
};

// A host that can do nothing but hand out its one built-in chooser. It lives on the test's stack,
// so its reference calls return a constant and keep no count.
class FakeHost final : public gmpi::api::IDialogHost
{
public:
    int32_t queryInterface(const gmpi::api::Guid*, void** out) override
    {
        *out = nullptr;
        return gmpi::result::notSupported;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t createTextEdit(const gmpi::api::Rect*, gmpi::api::IUnknown**) override { return gmpi::result::fail; }
    int32_t createPopupMenu(const gmpi::api::Rect*, gmpi::api::IUnknown**) override { return gmpi::result::fail; }
    int32_t createKeyListener(const gmpi::api::Rect*, gmpi::api::IUnknown*, gmpi::api::IUnknown**) override
    {
        return gmpi::result::fail;
    }
    int32_t createStockDialog(int32_t, const char*, const char*, gmpi::api::IUnknown**) override
    {
        return gmpi::result::fail;
    }
    int32_t MakeFileChooser(int32_t type, gmpi::api::IUnknown** out) override
    {
        // The type is noted before any refusal, so a test can check it even when no chooser is
        // given: 0 is asked for when opening and 1 when saving.
        types.push_back(type);
        // This is the caller's reference to the chooser. A successful queryInterface adds one
        // more, and the count is back at 0 once the caller has returned them all.
        chooser.count = 1;
        *out = refuse ? nullptr : &chooser;
        return refuse ? gmpi::result::fail : gmpi::result::ok;
    }
    FakeChooser chooser;
    std::vector<int32_t> types;
    bool refuse = false;
};
} // namespace

TEST(FileDialogs, WithoutADialogHostEveryDialogIsCancelledAtOnce)
{
    CWirebenchAppBase application;
    FakeUi ui;
    application.SetUserInterface(&ui);
    application.BuildFileKinds();
    struct Case
    {
        bool open;
        std::wstring extension;
        std::wstring initialPath;
    };
    // A cancelled dialog hands the initial path back unchanged, whether it is relative, empty or
    // absolute.
    const Case cases[] = {{true, L"wirebenchprefab", L"Controls/Detuner.wirebenchprefab"},
                          {false, L"xmlpreset", L""},
                          {true, L"bmp", L"/abs/pic.png"}};
    for (const auto& c : cases)
    {
        Result result;
        testing::internal::CaptureStdout();
        application.FileDialogForExtension(c.open, c.extension, c.initialPath, recordInto(result));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The callback has already run when the call returns, so nothing has to be waited for.
        EXPECT_EQ(result.calls, 1);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.path, c.initialPath);
    }
    application.FileDialogAsync(true, {L"wav"}, L"x.wav", nullptr); // no callback: nothing to call
}

TEST(FileDialogs, AHostThatGivesNoChooserCancelsToo)
{
    FileKindTable table = apptest::sampleFileKinds();
    FakeHost host;
    host.refuse = true;
    Result result;
    runFileDialog(&host, table, false, {L"wav"}, L"take.wav", recordInto(result));
    EXPECT_EQ(host.types, (std::vector<int32_t>{1}));
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.path, L"take.wav");
}

TEST(FileDialogs, FiltersAreDescribedByTheKindOfTheirFirstExtension)
{
    // One extension can stand for a group: bmp brings in png and svg in a single comma separated
    // filter. Opening a prefab also offers wirebench, saving one doesn't, and the lookup minds
    // case, so BMP comes back as it is.
    EXPECT_EQ(fileDialogFiltersForExtension(true, L"bmp"), (std::vector<std::wstring>{L"bmp,png,svg"}));
    EXPECT_EQ(fileDialogFiltersForExtension(true, L"wirebenchprefab"),
              (std::vector<std::wstring>{L"wirebenchprefab", L"wirebench"}));
    EXPECT_EQ(fileDialogFiltersForExtension(false, L"wirebenchprefab"),
              (std::vector<std::wstring>{L"wirebenchprefab"}));
    EXPECT_EQ(fileDialogFiltersForExtension(true, L"BMP"), (std::vector<std::wstring>{L"BMP"}));

    FileKindTable table = apptest::sampleFileKinds();
    FakeHost host;
    Result result;
    // The first filter is split into three entries that share the description of bmp, the empty
    // one is dropped, and qqq, which has no kind, is described by its own name. The entry for all
    // files is added last.
    runFileDialog(&host, table, true, {L"bmp,png,svg", L"", L"qqq"}, L"", recordInto(result));
    using Filter = std::pair<std::string, std::string>;
    EXPECT_EQ(host.chooser.filters, (std::vector<Filter>{{"bmp", "Image Files"},
                                                         {"png", "Image Files"},
                                                         {"svg", "Image Files"},
                                                         {"qqq", "qqq Files"},
                                                         {"*", "All Files"}}));
    EXPECT_EQ(host.types, (std::vector<int32_t>{0}));
    EXPECT_EQ(result.calls, 0); // waits for the chooser
    // A result other than 0 means cancelled, and the path may then be null.
    host.chooser.finish(1, nullptr);
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(host.chooser.count, 0); // chooser and completion object both let go
}

TEST(FileDialogs, StartFolderAndProposedName)
{
    struct Case
    {
        std::wstring filter;
        std::wstring initialPath;
        std::string startFolder;
        std::string proposedName;
    };
    // A relative folder part is added to the folder of the filter's kind: drums/kick.wav starts in
    // /audio/drums and proposes kick.wav. Without a folder part the kind's folder is used as it
    // is, with its closing slash. A path that starts with a slash keeps its own folder. A
    // backslash also separates folder from name, but a drive letter doesn't make a path absolute.
    const Case cases[] = {
        {L"wav", L"", "/audio/", ""},
        {L"wav", L"drums/kick.wav", "/audio/drums", "kick.wav"},
        {L"wav", L"kick.wav", "/audio/", "kick.wav"},
        {L"bmp", L"knobs/big.png", "/program/skins/default/knobs", "big.png"},
        {L"wav", L"/elsewhere/loops/x.wav", "/elsewhere/loops", "x.wav"},
        {L"wav", L"C:\\Samples\\x.wav", "/audio/C:\\Samples", "x.wav"},
    };
    for (const auto& c : cases)
    {
        // Narrows character by character, which is right only for plain ASCII such as these paths.
        SCOPED_TRACE(std::string(c.initialPath.begin(), c.initialPath.end()));
        FileKindTable table = apptest::sampleFileKinds();
        FakeHost host;
        runFileDialog(&host, table, true, {c.filter}, c.initialPath, nullptr);
        EXPECT_EQ(host.chooser.startFolder, c.startFolder);
        EXPECT_EQ(host.chooser.proposedName, c.proposedName);
        // The answer is still needed without a callback, because finish is what releases the
        // reference the chooser took in RunAsync.
        host.chooser.finish(0, "/x/y.wav"); // no callback to call
    }
}

TEST(FileDialogs, AChosenFileIsDeliveredRelativeToItsKindsFolder)
{
    struct Case
    {
        std::wstring filter;
        const char* chosen;
        std::wstring delivered;
        std::wstring lastFolder;
    };
    // The kind's folder is cut from the front of the chosen path regardless of case, so
    // /PREFABS/Mine.wirebenchprefab becomes Mine.wirebenchprefab. Under one filter the bmp loses
    // /program/skins/default/ but the png only /program/. A file outside the folder keeps its full
    // path. The remembered folder keeps the spelling of the chosen path, even a doubled slash.
    const Case cases[] = {
        {L"wirebenchprefab", "/prefabs/Controls/Knob.wirebenchprefab", L"Controls/Knob.wirebenchprefab",
         L"/prefabs/Controls/"},
        {L"wirebenchprefab", "/PREFABS/Mine.wirebenchprefab", L"Mine.wirebenchprefab", L"/PREFABS/"},
        {L"bmp,png,svg", "/program/skins/default/knob.bmp", L"knob.bmp", L"/program/skins/default/"},
        {L"bmp,png,svg", "/program/skins/default/knob.png", L"skins/default/knob.png", L"/program/skins/default/"},
        {L"wav", "/other/loops/beat.wav", L"/other/loops/beat.wav", L"/other/loops/"},
        {L"mid", "/midi//x.mid", L"x.mid", L"/midi//"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        FileKindTable table = apptest::sampleFileKinds();
        FakeHost host;
        Result result;
        // The initial path matches no expected result, so handing it back by mistake would be
        // noticed.
        runFileDialog(&host, table, true, {c.filter}, L"start.x", recordInto(result));
        host.chooser.finish(0, c.chosen);
        EXPECT_EQ(result.code, 1);
        EXPECT_EQ(result.path, c.delivered);
        // The folder is remembered with the kind of the filter's first extension, here the text
        // before the comma. Without a comma, find returns npos and substr takes the whole filter.
        EXPECT_EQ(table.get(c.filter.substr(0, c.filter.find(L',')))->lastFolder, c.lastFolder);
    }
}

TEST(FileDialogs, TheCompletionObjectAnswersItsTwoInterfaces)
{
    Result result;
    // Starts with one reference, and the two granted interfaces below make it three, which is why
    // the releases count 2, 1 and 0. The test never deletes the object itself.
    auto* completion = new FileDialogCompletionCallback(recordInto(result));
    void* out = nullptr;
    EXPECT_EQ(completion->queryInterface(&gmpi::api::IFileDialogCallback_iid, &out), 0);
    EXPECT_EQ(out, static_cast<gmpi::api::IFileDialogCallback*>(completion));
    EXPECT_EQ(completion->queryInterface(&gmpi::api::IUnknown_iid, &out), 0);
    // This is the IUnknown id of COM, which is not the id of the gmpi interface of that name. It
    // is refused, adds no reference, and the pointer left from the call before is reset to null.
    const gmpi::MpGuid comUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    EXPECT_EQ(completion->queryInterface(&comUnknown, &out), -2);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(completion->release(), 2);
    EXPECT_EQ(completion->release(), 1);
    // One reference is still held here; delivering the answer doesn't use it up, as the last
    // release shows.
    completion->Finished(0, "/a/b.wav");
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.path, L"/a/b.wav");
    EXPECT_EQ(completion->release(), 0);
}
