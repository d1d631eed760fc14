// The project file: its root, the settings it carries, reading it back
// unchanged, what an open or a save does when it cannot succeed.

#include "ProjectFileTestSupport.h"

#include "EditingTestHelpers.h"

#include "document/CLine2.h"
#include "document/CPlug4.h"
#include "document/SerialisationContext.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/ScannedModuleFolders.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace doctest;

namespace
{
// The list keeps the order of the attributes in the file, so comparing it checks order and
// completeness along with the values.
std::vector<std::pair<std::string, std::string>> attributesOf(const tinyxml2::XMLElement* element)
{
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto* a = element->FirstAttribute(); a; a = a->Next())
        list.emplace_back(a->Name(), a->Value());
    return list;
}

// Only direct child elements are listed; comments, text and deeper levels are skipped.
std::vector<std::string> childNames(const tinyxml2::XMLElement* element)
{
    std::vector<std::string> names;
    for (const auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        names.emplace_back(child->Name());
    return names;
}

struct ProjectFile : ::testing::Test
{
    std::wstring path(const std::string& name) const { return (folder / name).wstring(); }
    void save(CWirebenchDocBase& document, const std::string& name)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. The message
        // carries the document's own reason, because the lines that follow will probably fail as
        // well.
        ASSERT_TRUE(document.SaveAs(path(name))) << narrow(document.GetLastError());
    }

    // Declared before the document fixture, so the folder is destroyed after the document.
    wbtest::TempFolder folder;
    DocumentFixture fx;
};
} // namespace

TEST_F(ProjectFile, ANewDocumentHasTheRootAttributesAndTwoChildrenInOrder)
{
    save(*fx.document, "new.wirebench");
    const std::string text = folder.read("new.wirebench");
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);

    tinyxml2::XMLDocument xml;
    ASSERT_EQ(xml.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    const auto* root = xml.RootElement();
    EXPECT_STREQ(root->Name(), "Document");
    // The whole list is compared, so an attribute that is added, dropped or moved makes the test
    // fail.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"file_format", "150000"},     {"vst_latencyCompensation", "1"}, {"SelectedViewHandle", "-1"},
        {"emulate_ignore_pc", "true"}, {"vst_preset_count", "64"},       {"vst_version", "1.0.0"},
    };
    EXPECT_EQ(attributesOf(root), expected);
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"master_container", "PluginList"}));
    EXPECT_STREQ(root->FirstChildElement("master_container")->Attribute("name"), "Main");
    // The list has an entry even though no module was added to the document.
    EXPECT_NE(root->FirstChildElement("PluginList")->FirstChildElement("Plugin"), nullptr);

    // A second parser checks that the file is well formed. The test needs xmllint on the search
    // path, since the shell returns a nonzero status when it is not found; the quotes allow for
    // spaces in the folder's path.
    const std::string command = "xmllint --noout '" + (folder / "new.wirebench").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(ProjectFile, SettingsSurviveSavingAndSettingsAtZeroAreNotWritten)
{
    // The values are chosen to differ from those of a new document, so a setting that is lost on
    // the way cannot pass by accident. A new document has, for example, a preset count of 64 and a
    // view handle of -1.
    auto& d = *fx.document;
    d.AutoPlay = true;
    d.reverseGuiPins = true;
    // Characters outside ASCII check the way from wide strings to UTF-8 and back, here and in the
    // about text.
    d.vst_4char_id = L"Ab\u00e9";
    d.vst_dll_name = L"dll";
    d.vst_mono_use_ok = true;
    d.emulate_ignore_pc = false;
    d.vst_latencyCompensation = 7;
    d.vst_about_text = L"about \u263a";
    d.vst_product = L"product";
    d.vst_embedded_file_list = L"a.wav;b.wav";
    d.vst_version = L"2.0";
    d.vst_website = L"w";
    d.vst_copyright = L"c";
    d.vst_processor_id = "proc";
    d.vst_controller_id = "ctrl";
    d.vst_flags = 5;
    // Zero is a real choice here, not the starting value. It is left out of the file and must come
    // back as 0, not as the 64 of a new document.
    d.vst_preset_count = 0;
    d.vst_panel_size_w = 640;
    d.vst_panel_size_h = 480;
    d.SelectedViewHandle = 0;
    d.SelectedViewType = 256;
    d.OpenComment = L"hello";
    save(d, "settings.wirebench");

    auto loaded = openDocument(fx.application, path("settings.wirebench"));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->AutoPlay);
    EXPECT_TRUE(loaded->reverseGuiPins);
    EXPECT_EQ(loaded->vst_4char_id, L"Ab\u00e9");
    EXPECT_EQ(loaded->vst_dll_name, L"dll");
    EXPECT_TRUE(loaded->vst_mono_use_ok);
    EXPECT_FALSE(loaded->emulate_ignore_pc);
    EXPECT_EQ(loaded->vst_latencyCompensation, 7);
    EXPECT_EQ(loaded->vst_about_text, L"about \u263a");
    EXPECT_EQ(loaded->vst_product, L"product");
    EXPECT_EQ(loaded->vst_embedded_file_list, L"a.wav;b.wav");
    EXPECT_EQ(loaded->vst_version, L"2.0");
    EXPECT_EQ(loaded->vst_website, L"w");
    EXPECT_EQ(loaded->vst_copyright, L"c");
    EXPECT_EQ(loaded->vst_processor_id, "proc");
    EXPECT_EQ(loaded->vst_controller_id, "ctrl");
    EXPECT_EQ(loaded->vst_flags, 5);
    // This works because an absent attribute reads as 0. If reading fell back to the value of a
    // new document, every setting at zero would change on a round trip.
    EXPECT_EQ(loaded->vst_preset_count, 0);
    EXPECT_EQ(loaded->vst_panel_size_w, 640);
    EXPECT_EQ(loaded->vst_panel_size_h, 480);
    EXPECT_EQ(loaded->SelectedViewHandle, 0);
    EXPECT_EQ(loaded->SelectedViewType, 256);
    EXPECT_EQ(loaded->OpenComment, L"hello");

    tinyxml2::XMLDocument xml;
    xml.Parse(folder.read("settings.wirebench").c_str());
    const auto* root = xml.RootElement();
    // These three are at zero or false. A new document writes all of them, so their absence comes
    // from the values set above.
    for (const char* absent : {"emulate_ignore_pc", "vst_preset_count", "SelectedViewHandle"})
        EXPECT_EQ(root->Attribute(absent), nullptr) << absent;
    // The setting is written under both spellings. On reading, the lower-case one counts, as the
    // next test shows.
    EXPECT_STREQ(root->Attribute("AutoPlay"), "true");
    EXPECT_STREQ(root->Attribute("autoplay"), "true");
}

TEST_F(ProjectFile, ReadingTakesWhatTheFileSaysAndTheFirstElementWhateverItsName)
{
    // "autoplay" decides; absent settings read as 0, false or empty.
    folder.write("odd.wirebench",
                 R"(<Project AutoPlay="true" vst_preset_count="x"><master_container type="Container"/></Project>)");
    auto loaded = openDocument(fx.application, path("odd.wirebench"));
    ASSERT_TRUE(loaded);
    // The file has only the spelling "AutoPlay", which is not the one that is read, so the setting
    // stays false.
    EXPECT_FALSE(loaded->AutoPlay);
    // A value that is not a number also reads as 0 and does not make the open fail.
    EXPECT_EQ(loaded->vst_preset_count, 0);
    // The file does not name a version, so the result is empty and not the "1.0.0" that a new
    // document starts with.
    EXPECT_EQ(loaded->vst_version, L"");
    EXPECT_EQ(loaded->vst_latencyCompensation, 0);
    EXPECT_FALSE(loaded->emulate_ignore_pc);
    // The element has no name attribute, so the title falls back to the type.
    EXPECT_EQ(loaded->GetMasterContainer()->GetTitle(), L"Container");
    // The format number is state outside the document. It must be back at its idle value after
    // loading, or code that asks later would believe a load is still running.
    EXPECT_EQ(getLoadingFileFormat(), doccontext::notLoading);
}

TEST_F(ProjectFile, LoadThenSaveReproducesTheFileByteForByte)
{
    // The patch that follows has one example of each thing that could get lost: rectangles per
    // view, titles, pin names, changed values, a muted module, a bent wire and a nested container.
    CUG* slider = fx.add(sliderType());
    slider->SetRect(viewtype::panel, {10, 20, 110, 60});
    slider->SetRect(viewtype::structure, {96, 96, 204, 156});
    slider->SetTitle(L"Cutoff \u00e9");
    CUG* renamed = fx.add(floatType());
    renamed->GetPlug(1)->SetName(L"Level");
    CUG* changed = fx.add(floatType());
    changed->GetPlug(0)->SetDefault(L"2.5");
    CUG* muted = fx.add(floatType());
    muted->SetMuted(true);
    fx.connect(changed, 1, muted, 0);
    CLine2* bent = fx.connect(renamed, 1, changed, 0);
    bent->InsertNode(1, 50, 60);
    CContainer* inner = fx.addContainer();
    CUG* inside = fx.add(floatType(), inner);
    // The last pin of the container is its spare one, so this wire makes the container grow a pin.
    // The slider's output is looked up by name, which avoids relying on its position.
    fx.connect(slider, slider->GetPlugIndex(slider->GetPlugByName(L"Signal Out")), inner, inner->GetPlugCount() - 1);
    // The signal goes on inside through the container's own I/O module, so the file has wires on
    // both sides of the container's edge.
    CUG* io = inner->GetIoModule(true);
    fx.connect(io, 0, inside, 0);
    fx.add(keyboardType())->SetRect(viewtype::panel, {1, 2, 3, 4});
    fx.document->vst_about_text = L"text";

    save(*fx.document, "a.wirebench");
    auto loaded = openDocument(fx.application, path("a.wirebench"));
    ASSERT_TRUE(loaded);
    save(*loaded, "b.wirebench");
    // Equal bytes show that loading loses and reorders nothing that was saved. Something that was
    // never written would be absent from both files and go unseen, which is why the loaded objects
    // are compared with the originals below.
    EXPECT_EQ(folder.read("a.wirebench"), folder.read("b.wirebench"));

    // What was read is what was there.
    const auto& children = loaded->GetMasterContainer()->GetChildren();
    EXPECT_EQ(children.size(), fx.master()->GetChildren().size());
    // Handles are kept in the file, so the handle of the original finds its counterpart in the
    // loaded document.
    auto* loadedSlider = dynamic_cast<CUG*>(loaded->GetHandles().Find(slider->GetHandle()));
    ASSERT_NE(loadedSlider, nullptr);
    EXPECT_EQ(loadedSlider->GetTitle(), L"Cutoff \u00e9");
    EXPECT_EQ(loadedSlider->GetRect(viewtype::panel), (DocRect{10, 20, 110, 60}));
    EXPECT_EQ(loaded->GetHandles().Find(muted->GetHandle())->GetHandle(), muted->GetHandle());
    EXPECT_TRUE(dynamic_cast<CUG*>(loaded->GetHandles().Find(muted->GetHandle()))->IsMuted());
    EXPECT_EQ(dynamic_cast<CUG*>(loaded->GetHandles().Find(renamed->GetHandle()))->GetPlug(1)->GetName(), L"Level");
    EXPECT_EQ(dynamic_cast<CUG*>(loaded->GetHandles().Find(changed->GetHandle()))->GetPlug(0)->GetDefault(), L"2.5");
    // Building the objects during a load goes through many changes; none of them may leave the
    // document marked as modified.
    EXPECT_FALSE(loaded->IsModified());
}

TEST_F(ProjectFile, AGeneratedDocumentOfHundredsOfModulesRoundTripsByteForByte)
{
    // Chains of modules in the top container and in containers nested two deep, each joined by
    // wires: every wire end is found again by its handle, in every container.
    std::vector<CContainer*> scopes{fx.master()};
    // The first two containers go into the master. The third goes into the first and the fourth
    // into the second, since at i = 2 and i = 3 the index i - 1 is 1 and 2, and slot 0 holds the
    // master.
    for (int i = 0; i < 4; ++i)
        scopes.push_back(fx.addContainer(i < 2 ? fx.master() : scopes[static_cast<std::size_t>(i - 1)]));
    std::size_t wires = 0;
    for (std::size_t s = 0; s < scopes.size(); ++s)
    {
        // Reset for each container, so a chain never tries to join modules across a container's
        // edge.
        CUG* previous = nullptr;
        for (int i = 0; i < (s == 0 ? 200 : 40); ++i)
        {
            CUG* module = fx.add(floatType(), scopes[s]);
            // Only wires that were really made are counted, so the number can be compared with
            // what is loaded.
            if (previous && fx.connect(previous, 1, module, 0))
                ++wires;
            previous = module;
        }
    }
    // There can be 199 wires in the top container and 39 in each of the four others, 355 in all.
    // The bound keeps the test from passing on a patch that is nearly unwired.
    ASSERT_GE(wires, 300u);

    save(*fx.document, "a.wirebench");
    auto loaded = openDocument(fx.application, path("a.wirebench"));
    ASSERT_TRUE(loaded);
    save(*loaded, "b.wirebench");
    EXPECT_EQ(folder.read("a.wirebench"), folder.read("b.wirebench"));

    std::size_t loadedWires = 0;
    // The containers are visited with an explicit stack, because wires belong to the container
    // they lie in and the top level alone would give too few.
    std::vector<CContainer*> pending{loaded->GetMasterContainer()};
    while (!pending.empty())
    {
        CContainer* container = pending.back();
        pending.pop_back();
        loadedWires += wiresOf(container).size();
        for (auto* child : container->GetChildren())
            if (auto* inner = dynamic_cast<CContainer*>(child))
                pending.push_back(inner);
    }
    // Equal files would not reveal a wire dropped in the first save, but comparing with the number
    // that was built does.
    EXPECT_EQ(loadedWires, wires);
}

TEST_F(ProjectFile, AnUnknownModuleTypeIsReportedMissingAndItsModulesStayInactive)
{
    // "Gone A" is used by two modules and also described twice, so the report has to name it once
    // and the second description must do no harm.
    folder.write("missing.wirebench", R"(<?xml version="1.0" encoding="UTF-8"?>
<Document file_format="150000">
  <master_container type="Container" handle="5">
    <modules>
      <module type="Gone A" handle="10"/>
      <module type="Gone B" handle="11"/>
      <module type="Gone A" handle="12"/>
    </modules>
  </master_container>
  <PluginList>
    <Plugin id="Gone A" class="1" name="Gone A"><Audio><Pin name="In" datatype="float"/></Audio></Plugin>
    <Plugin id="Gone B" class="2" name="Gone B"/>
    <Plugin id="Gone A" class="1" name="Gone A"><Audio><Pin name="In" datatype="float"/></Audio></Plugin>
  </PluginList>
</Document>)");
    // Messages from setting up the fixture are dropped, so that exactly one can be expected.
    fx.application.messages.clear();
    auto loaded = openDocument(fx.application, path("missing.wirebench"));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(fx.application.messages.size(), 1u);
    EXPECT_EQ(fx.application.messages[0],
              L"Sorry, don't have some required WBM Modules for this project.\nThese modules will be inactive. They "
              L"may be available from the internet:\nGone A, Gone B");
    EXPECT_EQ(fx.application.messageTypes[0], 0);
    // The ids are collected in a shared list during the load. It has to be emptied after the
    // report, or the next open would name them again.
    EXPECT_TRUE(doccontext::missingModuleIds.empty());

    auto* gone = dynamic_cast<CUG*>(loaded->GetHandles().Find(10));
    ASSERT_NE(gone, nullptr);
    EXPECT_TRUE(gone->IsInactive());
    // Being inactive is separate from being muted: the user's own setting is not touched.
    EXPECT_FALSE(gone->IsMuted());
    // The pin comes from the description in the file, so the module keeps its shape although its
    // type is not installed.
    EXPECT_EQ(gone->GetPlugCount(), 1);
    // The type does get into the registry, but marked as not available. The second open below
    // relies on that mark: finding the type is not enough to treat it as present.
    EXPECT_FALSE(ModuleRegistry::instance().findModule(L"Gone A")->isAvailable());

    // Opened again, the placeholders are still reported.
    fx.application.messages.clear();
    // The returned document is dropped at once; the messages are kept by the application and can
    // still be read.
    ASSERT_TRUE(openDocument(fx.application, path("missing.wirebench")));
    ASSERT_EQ(fx.application.messages.size(), 1u);
    EXPECT_NE(fx.application.messages[0].find(L"Gone A, Gone B"), std::wstring::npos);
}

TEST_F(ProjectFile, ATypeOnlyTheDocumentDescribesNeverRunsItsLibrary)
{
    // Even a library path inside a scanned module folder: the scan did not register the type.
    addScannedModuleFolder(folder.path().wstring());
    // The file exists but holds plain text, so the result does not hinge on the path being wrong.
    folder.write("evil.wbm", "not a library");
    const std::string file = (folder / "evil.wbm").string();
    folder.write(
        "plugin.wirebench",
        R"(<Document file_format="150000"><master_container type="Container">
<modules><module type="Doc Only Plugin" handle="3"/></modules></master_container>
<PluginList><Plugin id="Doc Only Plugin" name="Doc Only" file=")" +
            file +
            R"("><Audio><Pin name="Out" datatype="float" direction="out"/></Audio></Plugin></PluginList></Document>)");
    auto loaded = openDocument(fx.application, path("plugin.wirebench"));
    // The folder list is shared by all tests. It is cleared before the first assertion, because a
    // failing ASSERT returns at once and would leave the folder registered.
    clearScannedModuleFolders();
    ASSERT_TRUE(loaded);
    Module_Info* type = ModuleRegistry::instance().findModule(L"Doc Only Plugin");
    // The description was taken in, so the type is known, yet the library path in it does not make
    // it available.
    ASSERT_NE(type, nullptr);
    EXPECT_FALSE(type->isAvailable());
    EXPECT_TRUE(dynamic_cast<CUG*>(loaded->GetHandles().Find(3))->IsInactive());
    EXPECT_NE(fx.application.messages.back().find(L"Doc Only Plugin"), std::wstring::npos);
}

TEST_F(ProjectFile, AFailedOpenLeavesTheOpenDocumentAsItWasAndSaysWhy)
{
    CUG* module = fx.add(floatType());
    CContainer* master = fx.master();
    // The closing tag of master_container is absent, so this is not well-formed XML, whereas the
    // file without a patch is well formed and fails for its content.
    folder.write("malformed.wirebench", "<Document><master_container></Document>");
    folder.write("empty.wirebench", "");
    folder.write("nopatch.wirebench", R"(<Document file_format="150000"><PluginList/></Document>)");
    // An older format number together with a plugin entry that has an id but no description of its
    // pins.
    folder.write(
        "old.wirebench",
        R"(<Document file_format="140000"><modules/><PluginList><Plugin id="Nobody Knows"/></PluginList></Document>)");
    // A folder with the extension of a project file: the path exists, but there is nothing to
    // read.
    std::filesystem::create_directory(folder / "folder.wirebench");

    // The last two files are never created, and still the reason is the edition and not "no such
    // file". So the extension is judged before the disk is looked at.
    const struct
    {
        const char* name;
        const wchar_t* reason;
    } cases[] = {
        {"absent.wirebench", L"no such file"},
        {"malformed.wirebench", L"not a readable XML document"},
        {"empty.wirebench", L"not a readable XML document"},
        {"nopatch.wirebench", L"holds no patch"},
        {"old.wirebench", L"Can't load old file-format without module-info available."},
        {"folder.wirebench", L"it is a folder"},
        {"song.wb1", L"older edition"},
        {"notes.txt", L"older edition"},
    };
    for (const auto& c : cases)
    {
        // All cases run on the same document, so each failure must also leave it fit for the next
        // attempt.
        EXPECT_FALSE(fx.document->OpenFile(path(c.name))) << c.name;
        EXPECT_NE(fx.document->GetLastError().find(c.reason), std::wstring::npos)
            << c.name << ": " << narrow(fx.document->GetLastError());
        // The pointer is compared, not the content: the old container must still be in place, not
        // a rebuilt equal one.
        EXPECT_EQ(fx.document->GetMasterContainer(), master) << c.name;
        EXPECT_TRUE(master->IsChild(module)) << c.name;
    }
    // The rejected older file must not leave its plugin id behind in the registry, which outlives
    // the document.
    EXPECT_EQ(ModuleRegistry::instance().findModule(L"Nobody Knows"), nullptr);
}

TEST_F(ProjectFile, SavingReportsItsRealOutcomeAndKeepsPathAndModifiedFlagOnFailure)
{
    // This successful save gives the document its path; the refusals below must not replace it.
    save(*fx.document, "first.wirebench");
    fx.add(floatType());
    fx.document->SetModified(true);

    // The refusals cover the old extension in either case, a parent folder that does not exist,
    // and a target that is itself a folder.
    const std::wstring refusedPaths[] = {path("old.wb1"), path("OLD.WB1"), path("missing/x.wirebench"),
                                         folder.path().wstring()};
    for (const auto& target : refusedPaths)
    {
        EXPECT_FALSE(fx.document->SaveAs(target)) << narrow(target);
        EXPECT_FALSE(fx.document->GetLastError().empty());
        EXPECT_EQ(fx.document->GetPath(), path("first.wirebench"));
        EXPECT_TRUE(fx.document->IsModified());
    }
    EXPECT_FALSE(fx.document->SaveCopyAs(path("copy.wb1")));
    EXPECT_FALSE(fx.document->SaveDocument(path("x.Wb1")));
    // The text belongs to the latest refusal, and it names the extension in lower case although
    // the path had "Wb1".
    EXPECT_NE(fx.document->GetLastError().find(L".wb1"), std::wstring::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "copy.wb1"));
    // A refused save must not create the parent folder on the way.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));

    // Nothing but the saved files is left behind.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"first.wirebench"});

    EXPECT_TRUE(fx.document->SaveCopyAs(path("copy.wirebench")));
    // A copy goes to another file, but the document stays tied to its own, so the plain Save that
    // follows writes to the first path.
    EXPECT_EQ(fx.document->GetPath(), path("first.wirebench"));
    EXPECT_TRUE(fx.document->Save());
}

TEST(ProjectFileWithoutPatch, SavingADocumentWithoutAMasterContainerIsRefused)
{
    wbtest::TempFolder folder;
    // Made directly and not through the fixture, whose document already has a master container.
    WirebenchDoc document;
    EXPECT_FALSE(document.SaveAs((folder / "a.wirebench").wstring()));
    EXPECT_NE(document.GetLastError().find(L"no patch"), std::wstring::npos);
    EXPECT_FALSE(document.SaveCopyAs((folder / "a.wirebenchprefab").wstring()));
    EXPECT_FALSE(document.Save());
    // The refusal comes before any file is opened, so not even an empty one appears.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    tinyxml2::XMLDocument snapshot;
    // Writing to an XML tree in memory is refused in the same way as writing to disk.
    EXPECT_FALSE(document.SerialiseToXml(snapshot));
}

TEST_F(ProjectFile, AnOlderLayoutBuildsAMasterContainerWithAFreshHandle)
{
    // The modules and lines sit directly under the root, with no master container around them. The
    // line gives no target pin and must still become a valid wire.
    folder.write("older.wirebench", R"(<Document file_format="150000" handle="77">
<modules><module type="Test Float" handle="1"/><module type="Test Float" handle="2"/></modules>
<lines><line fMod="1" fPlg="1" tMod="2"/></lines></Document>)");
    // Called only for its effect: the type has to be registered before the file that uses it is
    // opened.
    floatType();
    auto loaded = openDocument(fx.application, path("older.wirebench"));
    ASSERT_TRUE(loaded);
    CContainer* master = loaded->GetMasterContainer();
    EXPECT_GT(master->GetHandle(), 0);
    // The handle on the root is not taken over for the container that is built; it gets one of its
    // own and can be found under it.
    EXPECT_NE(master->GetHandle(), 77);
    EXPECT_EQ(loaded->GetHandles().Find(master->GetHandle()), master);
    // Two modules and one wire. The wire comes last, which the next line relies on.
    ASSERT_EQ(master->GetChildren().size(), 3u);
    EXPECT_TRUE(dynamic_cast<CLine2*>(master->GetChildren().back())->IsValid());
}

TEST_F(ProjectFile, APrefabHoldsTheWholePatchAndOpensAsADocument)
{
    CUG* a = fx.add(floatType());
    CUG* b = fx.add(floatType());
    fx.connect(a, 1, b, 0);
    save(*fx.document, "whole.wirebenchprefab");

    tinyxml2::XMLDocument xml;
    ASSERT_EQ(xml.Parse(folder.read("whole.wirebenchprefab").c_str()), tinyxml2::XML_SUCCESS);
    const auto* root = xml.RootElement();
    EXPECT_EQ(root->IntAttribute("file_format"), 150000);
    // This form has no master_container element: the contents of the patch stand directly under
    // the root, as in the older layout.
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"modules", "lines", "PluginList"}));
    EXPECT_EQ(childNames(root->FirstChildElement("modules")).size(), 2u);
    // Saving a whole patch this way uses the settings for copying, which are shared state. Both
    // must be back at rest afterwards, or a later save would take itself for a copy.
    EXPECT_EQ(doccontext::copyRoot, nullptr);
    EXPECT_FALSE(doccontext::copyAll);

    auto loaded = openDocument(fx.application, path("whole.wirebenchprefab"));
    ASSERT_TRUE(loaded);
    // Opening puts the two modules and their wire into a master container again, so nothing is
    // lost by leaving that element out.
    EXPECT_EQ(loaded->GetMasterContainer()->GetChildren().size(), 3u);
}
