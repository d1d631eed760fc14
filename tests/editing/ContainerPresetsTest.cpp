// A container's programs and preset files: files of every kind written to a temporary folder and
// read there by independent tools and by the container, the preset and bank commands of the
// module's menu and of "PatchCommands", copying programs, and sub-presets.

#include "PresetTestSupport.h"

#include "core/ParameterFieldType.h"
#include "core/TextEncoding.h"
#include "document/AuPresetFile.h"
#include "document/VstPresetUtil.h"
#include "editing/PatchParameter.h"
#include "moduledb/ModuleRegistry.h"
#include "support/FileBytes.h"
#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace paramtest;
using namespace presettest;
using wbtest::fileBytes;

namespace
{
// Gives each test two modules with one float parameter each, a document with known plugin settings
// and a temporary folder. Tests usually fill some programs, save a file, change or clear the
// values and load the file again, so that a value that matches can only have come from the file.
struct ContainerPresets : ::testing::Test
{
    ContainerPresets()
    {
        gain = addFloat(L"Container Preset Gain");
        level = addFloat(L"Container Preset Level");
        // These settings reappear in the saved files. The four characters become the plugin id
        // 57627831, their ASCII codes in hexadecimal.
        fx.document->vst_4char_id = L"Wbx1";
        fx.document->vst_product = L"Test Synth";
        fx.document->vst_processor_id = "{0123ABCD-4567-89EF-0123-456789ABCDEF}";
    }
    CPatchManager& manager() { return fx.manager(); }
    CContainer* master() { return fx.master(); }
    // Registers a module type with a single float parameter, adds a module of it to the given
    // container, or to the fixture's default place for null, and returns the parameter from the
    // patch manager responsible for that module.
    PatchParameter_base* addFloat(const std::wstring& type, CContainer* into = nullptr)
    {
        CUG* module = fx.add(parameterType(type, {{0, L"Gain", 6, L"0", paramflag::persistent, L""}}), into);
        return patchManagerOf(module)->GetModuleParameter(module, 0);
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }
    bool exists(const std::string& name) const { return std::filesystem::exists(folder / name); }
    // Program p: name, category and the two values p + 0.5 and -p.
    void fillPrograms(int count)
    {
        manager().GetHostControlParameter(51, true, nullptr, L"");
        for (int p = 0; p < count; ++p)
        {
            // The program must be selected before the values are set, because setFloat without a
            // program number writes to the current one. Name and category are given their program
            // explicitly.
            manager().SetProgram(p);
            manager().SetProgramName(L"Prog " + std::to_wstring(p), p);
            manager().SetProgramCategory(p % 2 ? L"Odd" : L"Even", p);
            // Halves and whole numbers are exact in a float and survive being written as text, so
            // the tests can compare with plain equality. Program 2, for example, holds 2.5 and -2.
            setFloat(gain, p + 0.5f);
            setFloat(level, static_cast<float>(-p));
        }
        manager().SetProgram(0);
    }
    // Wipes what fillPrograms wrote, so that a later load has to supply the names and values
    // itself. Program 0 is current afterwards, as it is after filling.
    void clearPrograms(int count)
    {
        for (int p = 0; p < count; ++p)
        {
            manager().SetProgram(p);
            manager().SetProgramName(L"", p);
            manager().SetProgramCategory(L"", p);
            setFloat(gain, 0.0f);
            setFloat(level, 0.0f);
        }
        manager().SetProgram(0);
    }

    // Writes the four bytes of the float into the value field. Program -1 stands for the current
    // program.
    static void setFloat(PatchParameter_base* p, float value, int program = -1)
    {
        p->setField(FT_VALUE, &value, 4, 0, program);
    }
    static float value(const PatchParameter_base* p, int program = -1)
    {
        return static_cast<float>(p->getNumericValue(FT_VALUE, 0, program));
    }

    PresetFixture fx;
    wbtest::TempFolder folder;
    PatchParameter_base* gain = nullptr;
    PatchParameter_base* level = nullptr;
};

// A second opinion on the file from a tool that shares no code with the writer. It checks that the
// XML is well formed, without network access and without printing the document. The machine
// running the tests needs xmllint.
bool xmllintAccepts(const std::string& file)
{
    return wbtest::runProcess({"xmllint", "--nonet", "--noout", file}).exitCode == 0;
}

// A file of each kind the container saves, and whether it holds one preset.
struct SavedKind
{
    const char* name;
    bool isPreset;
};
// The tests that go through all kinds use this table. The test of the failed write also expects
// exactly four files in its folder, so a new entry here changes that number.
constexpr SavedKind everyKind[] = {
    {"x.xmlpreset", true}, {"x.vstpreset", true}, {"x.aupreset", true}, {"x.xmlbank", false}};

// While it lives, files this process writes stop at a size, as on a full disk: the write past it
// fails with "File too large" instead of ending the process.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit drops, because by default a write past the limit ends
    // the process. Only the soft limit is lowered: the hard one stays, so the destructor can raise
    // the soft one again without special rights.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &savedSignal_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Runs in the opposite sense: the limit is lifted first, and only then does the signal get its
    // old handling back. Both apply to the whole process, so an instance should live just as long
    // as the one write under test.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &savedSignal_, nullptr);
    }
    // A copy would restore the saved settings a second time, perhaps while another limit is in
    // force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    struct sigaction savedSignal_ = {};
};

// Splits at each newline and drops it. The rest after the last newline is added too, so text that
// ends in a newline gives an empty last entry, and empty text gives one empty line.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
    {
        result.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    result.push_back(text.substr(start));
    return result;
}
} // namespace

TEST_F(ContainerPresets, AnXmlPresetIsIndentedXmlAndLoadsBack)
{
    fillPrograms(3);
    manager().SetProgram(2);
    // Program -1 saves the current program, here number 2.
    master()->SavePresetFile(path("one.xmlpreset"), true, -1);
    ASSERT_TRUE(exists("one.xmlpreset"));
    EXPECT_TRUE(xmllintAccepts(path("one.xmlpreset")));
    const std::vector<std::string> text = lines(fileBytes(folder / "one.xmlpreset"));
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text[0], "<?xml version=\"1.0\" ?>");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // line begins with the text. Attributes that follow are left open.
    EXPECT_EQ(text[1].rfind("<Preset pluginId=\"57627831\" name=\"Prog 2\" category=\"Even\">", 0), 0u) << text[1];
    EXPECT_EQ(text[2].rfind("    <Param id=", 0), 0u) << text[2];

    // Loading goes into the current program, whatever program the preset was saved from. Number 7
    // has not been filled, so its values, name and category must come from the file.
    manager().SetProgram(7);
    master()->LoadPresetFile(path("one.xmlpreset"), true);
    EXPECT_EQ(value(gain, 7), 2.5f);
    EXPECT_EQ(value(level, 7), -2.0f);
    EXPECT_EQ(manager().GetProgramName(7), L"Prog 2");
    EXPECT_EQ(manager().GetProgramCategory(7), L"Even");
}

TEST_F(ContainerPresets, ABankIsIndentedXmlAndLoadsBackEveryProgram)
{
    fillPrograms(4);
    master()->SavePresetFile(path("all.xmlbank"), false, -1);
    EXPECT_TRUE(xmllintAccepts(path("all.xmlbank")));
    const std::vector<std::string> text = lines(fileBytes(folder / "all.xmlbank"));
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text[1], "<Presets>");
    // In a bank each preset sits one level deeper than in a preset file, so its parameters are
    // indented by eight spaces instead of four.
    EXPECT_EQ(text[2].rfind("    <Preset pluginId=\"57627831\" name=\"Prog 0\"", 0), 0u) << text[2];
    EXPECT_EQ(text[3].rfind("        <Param id=", 0), 0u) << text[3];

    // Without clearing, the old values would still be there and a load that did nothing would
    // pass.
    clearPrograms(4);
    master()->LoadPresetFile(path("all.xmlbank"), false);
    for (int p = 0; p < 4; ++p)
    {
        EXPECT_EQ(manager().GetProgramName(p), L"Prog " + std::to_wstring(p));
        EXPECT_EQ(manager().GetProgramCategory(p), p % 2 ? L"Odd" : L"Even") << p;
        EXPECT_EQ(value(gain, p), p + 0.5f);
        EXPECT_EQ(value(level, p), static_cast<float>(-p));
    }
    // The bank was filled with programs 0 to 3, and loading it must not give a name to the one
    // after them.
    EXPECT_EQ(manager().GetProgramName(4), L"");
}

TEST_F(ContainerPresets, BinaryPresetsCarryTheDocumentsPluginSettings)
{
    fillPrograms(2);
    fx.app().vendorName = L"Acme";
    manager().SetProgram(1);
    master()->SavePresetFile(path("one.vstpreset"), true, -1);
    master()->SavePresetFile(path("one.aupreset"), true, -1);
    // Both binary formats wrap the same preset XML, so this one text is what the readers must
    // return for either file.
    const std::string text = manager().GetPresetXml(master()->GetPluginUniqueId(false), 1);

    std::string category = "untouched";
    EXPECT_EQ(VstPresetUtil::ReadPreset(utf8ToWide(path("one.vstpreset")), &category), text);
    // The reader leaves the caller's string alone for this file, even though program 1 has the
    // category "Odd" in its XML.
    EXPECT_EQ(category, "untouched");
    const std::string vst = fileBytes(folder / "one.vstpreset");
    // A VST 3 preset starts with a four-byte mark and a four-byte version, so the class id begins
    // at byte 8. It is stored as 32 hexadecimal digits, without the braces and dashes of the
    // document's setting.
    EXPECT_EQ(vst.substr(8, 32), "0123ABCD456789EF0123456789ABCDEF");
    EXPECT_NE(vst.find("value=\"Acme\""), std::string::npos);
    EXPECT_NE(vst.find("value=\"Test Synth\""), std::string::npos);

    EXPECT_EQ(ReadAuPreset(utf8ToWide(path("one.aupreset"))), text);
    const std::string au = fileBytes(folder / "one.aupreset");
    // The name in this format comes from the file, "one", and not from the program, "Prog 1".
    EXPECT_NE(au.find("<string>one</string>"), std::string::npos);
    // "Wbcl" (the application's vendor code), "Wbx1" (the document's), "aufx": no MIDI input.
    EXPECT_NE(au.find("<integer>" + std::to_string(0x5762636cu) + "</integer>"), std::string::npos);
    EXPECT_NE(au.find("<integer>" + std::to_string(0x57627831u) + "</integer>"), std::string::npos);
    // The four letters are read as one big-endian number: "aufx" is 0x61756678, which is
    // 1635083896 in decimal.
    EXPECT_NE(au.find("<integer>1635083896</integer>"), std::string::npos);

    // A synthesizer document is "aumu".
    fx.document->vst_flags = 1;
    master()->SavePresetFile(path("synth.aupreset"), true, -1);
    EXPECT_NE(fileBytes(folder / "synth.aupreset").find("<integer>1635085685</integer>"), std::string::npos);

    // Each loads back into another program.
    for (const char* name : {"one.vstpreset", "one.aupreset"})
    {
        manager().SetProgram(9);
        // The gain is reset each time, so that the second file cannot pass on the value left by
        // the first.
        setFloat(gain, 0.0f);
        master()->LoadPresetFile(path(name), true);
        EXPECT_EQ(value(gain, 9), 1.5f) << name;
        EXPECT_EQ(manager().GetProgramName(9), L"Prog 1") << name;
    }
}

TEST_F(ContainerPresets, AFileMustHoldWhatItsExtensionSays)
{
    // Each case pairs an extension with the wrong content: a bank under a preset extension or a
    // preset under the bank extension. The container must refuse it, write nothing and send one
    // message naming the file.
    struct Case
    {
        const char* name;
        bool isPreset;
    };
    for (const Case c : {Case{"bank.vstpreset", false}, Case{"bank.aupreset", false}, Case{"one.xmlbank", true}})
    {
        fx.application.messages.clear();
        master()->SavePresetFile(path(c.name), c.isPreset, -1);
        EXPECT_FALSE(exists(c.name)) << c.name;
        ASSERT_EQ(fx.application.messages.size(), 1u) << c.name;
        EXPECT_NE(fx.application.messages[0].find(utf8ToWide(path(c.name))), std::wstring::npos);
    }
    // Extensions compare in lower case; a preset under any other extension writes nothing.
    master()->SavePresetFile(path("Upper.XMLPRESET"), true, -1);
    EXPECT_TRUE(exists("Upper.XMLPRESET"));
    master()->SavePresetFile(path("x.txt"), true, -1);
    EXPECT_FALSE(exists("x.txt"));
}

TEST_F(ContainerPresets, AFolderThatDoesNotExistIsReportedForEveryFormat)
{
    for (const SavedKind& c : everyKind)
    {
        fx.application.messages.clear();
        // The folder is never created, so opening the file has to fail for each kind. The message
        // gives the system's reason and the full path, and the last check shows that saving does
        // not create the folder either.
        const std::string target = path("missing") + "/" + c.name;
        master()->SavePresetFile(target, c.isPreset, -1);
        EXPECT_FALSE(std::filesystem::exists(target));
        ASSERT_EQ(fx.application.messages.size(), 1u) << c.name;
        EXPECT_EQ(fx.application.messages[0], L"File open error (No such file or directory) : " + utf8ToWide(target));
    }
    EXPECT_FALSE(exists("missing"));
}

TEST_F(ContainerPresets, AWriteThatFailsHalfWayIsReportedAndKeepsTheOldFile)
{
    for (const SavedKind& c : everyKind)
    {
        setFloat(gain, 1.0f);
        master()->SavePresetFile(path(c.name), c.isPreset, -1);
        const std::string before = fileBytes(folder / c.name);
        // The file has to be longer than the limit of 64 bytes used below, or the second save
        // would fit and nothing would fail.
        ASSERT_GT(before.size(), 64u) << c.name;

        fx.application.messages.clear();
        // A different value makes the new content differ from the old, so that equal bytes
        // afterwards prove the old file was kept.
        setFloat(gain, 2.0f);
        {
            // The inner block ends the limit right after the save, before the checks run.
            FileSizeLimit limit(64);
            master()->SavePresetFile(path(c.name), c.isPreset, -1);
        }
        ASSERT_EQ(fx.application.messages.size(), 1u) << c.name;
        EXPECT_EQ(fx.application.messages[0], L"File open error (File too large) : " + utf8ToWide(path(c.name)));
        EXPECT_EQ(fileBytes(folder / c.name), before) << c.name;
    }
    // Nothing half written is left beside the files either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 4);
}

TEST_F(ContainerPresets, MenuCommandsOfferTheirKindsAndSelectPrograms)
{
    RecordingDialogHost& host = fx.app().host;
    // Command 34911 loads a preset and 34909 a bank. Both ask for a file first, and each dialog
    // must offer only the extensions of its own kind, plus all files.
    master()->OnMenuCommand(256, 34911, 0, 0);
    master()->OnMenuCommand(256, 34909, 0, 0);
    ASSERT_EQ(host.made.size(), 2u);
    EXPECT_EQ(host.made[0]->type, 0);
    EXPECT_EQ(host.made[0]->filters, (std::vector<std::string>{"xmlpreset|", "aupreset|", "vstpreset|", "*|"}));
    EXPECT_EQ(host.made[1]->filters, (std::vector<std::string>{"xmlbank|", "*|"}));

    struct Case
    {
        int command;
        int program;
    };
    manager().SetProgram(5);
    // The program is the command minus 34927, so the commands from 34927 to 35054 select programs
    // 0 to 127. The cases cover both ends and one in the middle.
    for (const Case c : {Case{34927, 0}, Case{35054, 127}, Case{34927 + 64, 64}})
    {
        master()->OnMenuCommand(256, c.command, 0, 0);
        EXPECT_EQ(manager().GetCurrentProgram(), c.program) << c.command;
    }
    manager().SetProgram(5);
    // One past the last command would be program 128, which does not exist, so the current program
    // must stay at 5.
    master()->OnMenuCommand(256, 35055, 0, 0);
    EXPECT_EQ(manager().GetCurrentProgram(), 5);
}

TEST_F(ContainerPresets, AChosenFileLoadsByItsExtensionInAnyCase)
{
    fillPrograms(2);
    manager().SetProgram(1);
    master()->SavePresetFile(path("X.XMLPRESET"), true, -1);
    master()->SavePresetFile(path("B.XmlBank"), false, -1);
    clearPrograms(2);

    manager().SetProgram(3);
    // The dialog host replies with this path, so the menu command runs through to loading without
    // a user.
    fx.app().host.answer = path("X.XMLPRESET");
    master()->OnMenuCommand(256, 34911, 0, 0);
    EXPECT_EQ(value(gain, 3), 1.5f);
    EXPECT_EQ(manager().GetProgramName(3), L"Prog 1");
    // A preset changes only the current program. The cleared program 0 must still be empty.
    EXPECT_EQ(value(gain, 0), 0.0f);

    fx.app().host.answer = path("B.XmlBank");
    // A bank does not depend on the current program, which is still 3: it puts its contents back
    // into programs 0 and 1.
    master()->OnMenuCommand(256, 34909, 0, 0);
    EXPECT_EQ(value(gain, 0), 0.5f);
    EXPECT_EQ(manager().GetProgramName(1), L"Prog 1");
}

TEST_F(ContainerPresets, SavePresetProposesASafeNameOfTheProgram)
{
    RecordingDialogHost& host = fx.app().host;
    struct Case
    {
        std::wstring program;
        std::string proposed;
    };
    // The proposed name is the program's name without dots, slashes and colons, followed by the
    // extension, so it cannot lead into another folder. "../up/Lead:1" becomes "upLead1", and an
    // unnamed program leaves the extension alone.
    const Case cases[] = {{L"", ".xmlpreset"}, {L"Pad", "Pad.xmlpreset"}, {L"../up/Lead:1", "upLead1.xmlpreset"}};
    for (const Case& c : cases)
    {
        manager().SetProgramName(c.program, -1);
        master()->DoHostCommand(3);
        ASSERT_FALSE(host.made.empty());
        EXPECT_EQ(host.made.back()->type, 1);
        EXPECT_EQ(host.made.back()->proposedName, c.proposed);
        EXPECT_EQ(host.made.back()->filters, (std::vector<std::string>{"xmlpreset|", "aupreset|", "vstpreset|", "*|"}));
    }

    // Writing 3 into "PatchCommands" is the same command.
    const size_t before = host.made.size();
    const int32_t save = 3;
    manager().GetHostControlParameter(0, true, nullptr, L"")->setField(FT_VALUE, &save, 4, 0, -1);
    ASSERT_EQ(host.made.size(), before + 1);
    EXPECT_TRUE(host.made.back()->ran);

    // The chosen file is written in the kind its extension names.
    fillPrograms(1);
    host.answer = path("chosen.vstpreset");
    master()->DoHostCommand(3);
    // The extension alone picks the format here, as the dialog offered all preset kinds. Reading
    // the file back must give the XML of the current program.
    EXPECT_EQ(VstPresetUtil::ReadPreset(utf8ToWide(path("chosen.vstpreset"))),
              manager().GetPresetXml(master()->GetPluginUniqueId(false), -1));
}

TEST_F(ContainerPresets, SaveChunkSavesOnlyPresetKinds)
{
    // The first argument tells a preset from a bank. A preset under an unknown extension is not
    // written, while the bank in the second call is.
    master()->SaveChunk(true, utf8ToWide(path("notes.txt")));
    EXPECT_FALSE(exists("notes.txt"));
    master()->SaveChunk(false, utf8ToWide(path("kept.xmlbank")));
    EXPECT_TRUE(exists("kept.xmlbank"));
}

TEST_F(ContainerPresets, CopyPatchNamesTheCopies)
{
    setFloat(gain, 6.0f);
    manager().SetProgramName(L"Pad", -1);
    // Copies the current program, 0, into programs 3 to 5, both ends included.
    master()->CopyPatch(3, 5);
    for (int p = 3; p <= 5; ++p)
    {
        // The copies are numbered from 1: program 3 is "(Copy 1) Pad" and program 5 is "(Copy 3)
        // Pad".
        EXPECT_EQ(manager().GetProgramName(p), L"(Copy " + std::to_wstring(p - 2) + L") Pad");
        EXPECT_EQ(value(gain, p), 6.0f);
    }
    EXPECT_EQ(manager().GetProgramName(6), L"");

    // Program 10 has no name. Its copies must then have none either, rather than a lone "(Copy
    // 1)", and the names from the first copy are overwritten.
    manager().SetProgram(10);
    master()->CopyPatch(3, 5);
    for (int p = 3; p <= 5; ++p)
        EXPECT_EQ(manager().GetProgramName(p), L"") << p;
}

TEST_F(ContainerPresets, ABankSaveAfterItsContainerWentDoesNothing)
{
    CContainer* inner = fx.addContainer();
    // With this module inside and the update below, the inner container has a patch manager of its
    // own and so can save a bank of its own.
    fx.add(ModuleRegistry::instance().findModule(L"WB Patch Automator"), inner);
    inner->UpdatePatchManager();
    ASSERT_NE(inner->GetOwnPatchManager(), nullptr);
    inner->SetTitle(L"Inner");

    // Held dialogs keep their callback instead of answering at once, which lets the test delete
    // the container between the question and the answer.
    fx.app().holdDialogs = true;
    fx.app().chosen = utf8ToWide(path("late.xmlbank"));
    inner->DoHostCommand(5);
    ASSERT_EQ(fx.app().dialogs.size(), 1u);
    EXPECT_FALSE(fx.app().dialogs[0].open);
    EXPECT_EQ(fx.app().dialogs[0].extension, L"xmlbank");
    EXPECT_EQ(fx.app().dialogs[0].initialPath, L"Inner");
    // From here on the inner pointer must not be used. The held callback still runs, and it has to
    // notice that its container is gone and write nothing.
    inner->Delete();
    fx.app().held.at(0)(1, fx.app().chosen);
    EXPECT_FALSE(exists("late.xmlbank"));

    // The same dialog with its container still there saves the bank.
    master()->DoHostCommand(5);
    // This is the second held callback, the one of the master. Its file appearing shows that the
    // first save was stopped by the missing container and not by the path or the answer.
    fx.app().held.at(1)(1, fx.app().chosen);
    EXPECT_TRUE(exists("late.xmlbank"));
}

TEST_F(ContainerPresets, ASubPresetRestoresTheValuesInsideItsContainer)
{
    CContainer* inner = fx.addContainer();
    // One parameter lies inside the inner container and the fixture's gain outside it, so the test
    // can tell what a sub-preset covers.
    PatchParameter_base* innerGain = addFloat(L"Container Preset Inner", inner);
    setFloat(innerGain, 3.25f);
    setFloat(gain, 1.0f);

    fx.app().chosen = utf8ToWide(path("sub.xmlpreset"));
    // Command 20 saves the sub-preset to the chosen path. Its parameters are stored by handle,
    // which is what the searches in the text rely on.
    inner->DoHostCommand(20);
    ASSERT_TRUE(exists("sub.xmlpreset"));
    EXPECT_TRUE(xmllintAccepts(path("sub.xmlpreset")));
    const std::string saved = fileBytes(folder / "sub.xmlpreset");
    EXPECT_NE(saved.find("<Parameter Handle=\"" + std::to_string(innerGain->GetHandle()) +
                         "\" Name=\"Gain\" DataType=\"6\" val=\"3.25\""),
              std::string::npos)
        << saved;
    // Only what is inside the container.
    EXPECT_EQ(saved.find("Handle=\"" + std::to_string(gain->GetHandle()) + "\""), std::string::npos);

    // Both commands must bring back the saved 3.25. The two values are changed before each, so the
    // second command cannot pass on the work of the first, and the outer gain has to keep its 9.
    for (const int command : {21, 22})
    {
        setFloat(innerGain, 0.0f);
        setFloat(gain, 9.0f);
        inner->DoHostCommand(command);
        EXPECT_EQ(value(innerGain), 3.25f) << command;
        EXPECT_EQ(value(gain), 9.0f) << command;
    }
}
