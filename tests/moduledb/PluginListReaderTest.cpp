/*
 * Feeds small plug-in lists to readPluginList and checks what becomes of each description:
 * registered, kept in the retired set beside an installed type, or dropped. One type, "WBT Doc
 * Filter", is installed before each test, and most documents describe it again with other names,
 * pins or defaults. The outcome is read from three places: the registry, the retired set and the
 * captured messages. The registry and the retired set are process-wide, so the fixture has to
 * empty them between tests.
 */
#include "PluginFolderFixture.h"

#include "moduledb/ModuleFolderScan.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/Module_Info3_internal.h"
#include "moduledb/PluginListReader.h"
#include "moduledb/PluginListWriter.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/RetiredModules.h"
#include "moduledb/ScannedModuleFolders.h"

#include <tinyxml2.h>

#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The installed type the documents below describe in their own ways.
constexpr const char* installedXml = R"(<PluginList><Plugin id="WBT Doc Filter" name="Local Filter" flags="33">
  <Parameters><Parameter id="0" name="Cutoff" datatype="float" default="1"/></Parameters>
  <Audio>
    <Pin name="In" datatype="float" rate="audio"/>
    <Pin name="Cutoff" datatype="float" default="5"/>
    <Pin name="Out" datatype="float" rate="audio" direction="out"/>
  </Audio>
</Plugin></PluginList>)";

// Adds the installed type to the folder fixture. The base constructor has run by the time the type
// is registered, and the destructor here runs before the base one, so the records are removed
// while the temporary folders still exist.
class PluginListReader : public PluginFolderFixture
{
protected:
    PluginListReader() { ModuleRegistry::instance().registerXml(installedXml); }
    ~PluginListReader() override
    {
        // These ids come from XML texts and not from a folder scan, so they are taken out by name.
        // Left in the registry, "WBT Doc Missing" would be a known type in the next test and the
        // tests for unknown types would fail.
        clearRetiredModules();
        for (const wchar_t* id : {L"WBT Doc Filter", L"WBT Doc Missing", L"WBT Doc Builtin Gone"})
            ModuleRegistry::instance().removeModule(id);
    }

    // The defaults stand for a current project document. A parse failure ends only this helper,
    // because ASSERT_EQ returns from the function it stands in; the calling test goes on.
    void read(const std::string& plugins, int mode = pluginlistform::document, int format = 150000)
    {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(("<Document><PluginList>" + plugins + "</PluginList></Document>").c_str()),
                  tinyxml2::XML_SUCCESS);
        // The callback collects the ids in the order they are reported, so a test can compare the
        // whole list.
        readPluginList(document.RootElement(), mode, format, [this](const std::wstring& id) { missing.push_back(id); });
    }

    // Describes the installed id with the given name and pins. The parameter's name and the flags
    // differ from the installed ones too, which must not count as a different layout.
    static std::string filter(const std::string& name, const std::string& pins)
    {
        return R"(<Plugin id="WBT Doc Filter" class="2" name=")" + name +
               R"(" flags="0"><Parameters><Parameter id="0" name="P" datatype="float"/></Parameters><Audio>)" + pins +
               "</Audio></Plugin>";
    }

    static Module_Info* installed() { return ModuleRegistry::instance().findModule(L"WBT Doc Filter"); }

    std::vector<std::wstring> missing;
};

// Matches the installed pins in number, order, datatype, rate and direction. The pin names differ,
// and the default is written "5.0" where the installed type has "5", so a comparison of names or
// of default texts would report a mismatch that is not there.
constexpr const char* samePins = R"(<Pin name="A" datatype="float" rate="audio"/>
    <Pin name="B" datatype="float" default="5.0"/>
    <Pin name="C" datatype="float" rate="audio" direction="out"/>)";
} // namespace

TEST_F(PluginListReader, ASameLayoutUnderAnotherNameWaitsInTheRetiredSetWithoutAWarning)
{
    read(filter("Renamed", samePins));
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_EQ(retiredModules().count(L"WBT Doc Filter"), 1u);
    // The lookup that includes retired types prefers the document's description, while the plain
    // registry lookup still gives the installed one. Both records exist side by side under one id.
    Module_Info* own = findModuleIncludingRetired(L"WBT Doc Filter");
    EXPECT_NE(own, installed());
    EXPECT_EQ(own->getName(), L"Renamed");
    EXPECT_FALSE(own->current);
    EXPECT_FALSE(own->descriptionMismatch);
    EXPECT_EQ(own->getFlags() & 0x21064, installed()->getFlags() & 0x21064); // polyphony of the local type
    EXPECT_TRUE(missing.empty());

    // With the retired set empty, the same lookup falls back to the installed type.
    clearRetiredModules();
    EXPECT_EQ(findModuleIncludingRetired(L"WBT Doc Filter"), installed());
}

TEST_F(PluginListReader, ADifferentLayoutIsReplacedByTheLocalVersionWithAWarning)
{
    // The fourth pin, D, is what makes the layout differ. The warning names the installed type,
    // "Local Filter", and not the document's "Old".
    read(filter("Old", std::string(samePins) + R"(<Pin name="D" datatype="float"/>)"));
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, L"WARNING This project was created with a different version of 'Local "
                                         L"Filter'.  This module will be replaced with your local version.");
    EXPECT_EQ(messages.messages[0].type, 0x10);
    EXPECT_TRUE(findModuleIncludingRetired(L"WBT Doc Filter")->descriptionMismatch);
}

TEST_F(PluginListReader, WhichDefaultsCount)
{
    struct Row
    {
        const char* pins;
        bool warned;
    };
    // The installed default of B is 5. The first row keeps it and adds a default only to the
    // output C, so no warning is due; the second changes B to 6, an input whose default is used,
    // so one is.
    const Row rows[] = {
        // A plain output's default is no value of its own.
        {R"(<Pin name="A" datatype="float" rate="audio"/><Pin name="B" datatype="float" default="5"/>
            <Pin name="C" datatype="float" rate="audio" direction="out" default="3"/>)",
         false},
        {R"(<Pin name="A" datatype="float" rate="audio"/><Pin name="B" datatype="float" default="6"/>
            <Pin name="C" datatype="float" rate="audio" direction="out"/>)",
         true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.pins);
        // The rows share one fixture. Without clearing, the warning of an earlier row would be
        // counted again, and an earlier description in the retired set would be kept instead of
        // the new one.
        messages.messages.clear();
        clearRetiredModules();
        read(filter("Old", row.pins));
        EXPECT_EQ(countMessages(L"WARNING This project"), row.warned ? 1 : 0);
    }
}

TEST_F(PluginListReader, AnUnknownTypeIsRegisteredFromTheDocumentAndListedAsMissing)
{
    read(
        R"(<Plugin id="WBT Doc Missing" class="2" name="Gone"><Audio><Pin name="X" datatype="float"/></Audio></Plugin>)");
    const Module_Info* gone = ModuleRegistry::instance().findModule(L"WBT Doc Missing");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->getClassType(), 2);
    EXPECT_FALSE(gone->isAvailable());
    EXPECT_TRUE(gone->current);
    EXPECT_EQ(gone->getDspPins().size(), 1u);
    // The type is now in the registry, but only as a description without code behind it, so it is
    // reported as missing all the same.
    EXPECT_EQ(missing, std::vector<std::wstring>{L"WBT Doc Missing"});
}

TEST_F(PluginListReader, ReadingTwiceKeepsTheFirstDescription)
{
    read(filter("First", samePins));
    read(filter("Second", samePins));
    EXPECT_EQ(findModuleIncludingRetired(L"WBT Doc Filter")->getName(), L"First");
}

TEST_F(PluginListReader, TheCacheNeverReplacesAnInstalledType)
{
    // The same extra pin gives a warning in document form. In cache form the description is
    // dropped without a message and without an entry in the retired set.
    read(filter("Cached", std::string(samePins) + R"(<Pin name="D" datatype="float"/>)"), pluginlistform::cache);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(retiredModules().empty());
    EXPECT_EQ(installed()->getName(), L"Local Filter");
}

TEST_F(PluginListReader, OldFormatsNeedTheTypeInstalledOrDescribedWithItsClass)
{
    const std::string unknown = R"(<Plugin id="WBT Doc Missing" name="Gone"/>)";
    // The inner catch checks the text and throws again, so that EXPECT_THROW can check the type;
    // without the second throw it would see no exception.
    EXPECT_THROW(
        {
            try
            {
                // 149999 is one below the format the other tests read with, so it is the highest
                // number that still takes the old path. The element has no class attribute, and
                // its id is not installed.
                read(unknown, pluginlistform::document, 149999);
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "Can't load old file-format without module-info available.");
                throw;
            }
        },
        std::runtime_error);
    // The cache form passes over the same element without an exception and registers nothing.
    read(unknown, pluginlistform::cache, 149999);
    EXPECT_EQ(ModuleRegistry::instance().findModule(L"WBT Doc Missing"), nullptr);

    // An old description of an installed SDK type is dropped.
    read(R"(<Plugin id="WBT Doc Filter" name="Old"/>)", pluginlistform::document, 149999);
    EXPECT_TRUE(retiredModules().empty());
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(PluginListReader, AListWithoutPluginListReadsTheElementsOwnChildren)
{
    tinyxml2::XMLDocument document;
    document.Parse(R"(<Document><Plugin id="WBT Doc Missing" class="1" name="Gone"/></Document>)");
    // Here the Plugin stands directly under the element handed in. The call also leaves out the
    // callback for missing types, which is optional.
    readPluginList(document.RootElement(), pluginlistform::document, 150000);
    const Module_Info* gone = ModuleRegistry::instance().findModule(L"WBT Doc Missing");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->getClassType(), 1);
    EXPECT_FALSE(gone->isAvailable());
}

TEST_F(PluginListReader, PlugInFileTypesAreAvailableOnlyInsideScannedFolders)
{
    const auto mods = folder("mods");
    addScannedModuleFolder(fromFileSystemPath(mods));
    const std::string inside = (mods / "x.wbm").string();
    const std::string outside = (temp.path() / "elsewhere" / "y.wbm").string();
    // The text of this path begins with the scanned folder, but ".." leads out of it again. A
    // plain comparison of the beginnings would wrongly take it as inside.
    const std::string escaping = (mods / ".." / "z.wbm").string();
    // The files named here are never created, so availability is decided by the path and not by
    // whether the file exists.
    read(R"(<Plugin id="WBT Doc In" file=")" + inside + R"("/><Plugin id="WBT Doc Out" file=")" + outside +
         R"("/><Plugin id="WBT Doc Up" file=")" + escaping + R"("/>)");
    const auto available = [](const wchar_t* id) { return ModuleRegistry::instance().findModule(id)->isAvailable(); };
    EXPECT_TRUE(available(L"WBT Doc In"));
    EXPECT_FALSE(available(L"WBT Doc Out"));
    EXPECT_FALSE(available(L"WBT Doc Up"));
    EXPECT_TRUE(ModuleRegistry::instance().findModule(L"WBT Doc In")->isPluginFile());
}

TEST_F(PluginListReader, AnEmptyTypeThatCannotLoadGivesWayToTheDocumentsDescription)
{
    const auto mods = folder("mods");
    addScannedModuleFolder(fromFileSystemPath(mods));
    copyPlugin("Shell.wbm", mods);
    // The scan has to come first: it leaves a record for "WBT Shell Broken" without a description,
    // which is the state the document must then replace.
    scanModuleFolder(fromFileSystemPath(mods), moduleFileExtensions, {}, true);
    Module_Info* broken = ModuleRegistry::instance().findModule(L"WBT Shell Broken");
    ASSERT_NE(broken, nullptr);
    ASSERT_TRUE(broken->isDescriptionEmpty());

    read(R"(<Plugin id="WBT Shell Broken" file=")" + (mods / "Shell.wbm").string() +
         R"(" name="Described"><Audio><Pin name="X" datatype="float"/></Audio></Plugin>)");
    Module_Info* described = ModuleRegistry::instance().findModule(L"WBT Shell Broken");
    // The new record takes the id in the registry. The old one is not filled in or deleted, so the
    // pointer taken before the read can still be used below.
    EXPECT_NE(described, broken);
    EXPECT_EQ(described->getName(), L"Described");
    EXPECT_TRUE(described->current);
    // Module objects may still point at the old record until the retired set is cleared.
    EXPECT_FALSE(broken->current);
    EXPECT_TRUE(broken->isDescriptionEmpty());
}
