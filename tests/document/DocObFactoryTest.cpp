// Document objects made from module types, and re-bound when the type record changes.

#include "DocumentTestSupport.h"

#include "document/CPlug4.h"
#include "document/DocObFactory.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/ModuleRegistry.h"

#include <gtest/gtest.h>

using namespace doctest;

// The caller owns what the factory returns, hence the smart pointers. An unknown id and a null
// record both give null rather than a default object.
TEST(DocObFactory, ClassIsChosenByTheRecord)
{
    std::unique_ptr<CDocOb> container(createDocObById(L"Container"));
    EXPECT_NE(dynamic_cast<CContainer*>(container.get()), nullptr);
    EXPECT_EQ(createDocObById(L"No Such Module Type"), nullptr);
    EXPECT_EQ(createDocOb(nullptr), nullptr);

    // The record decides the class, so a type that merely has a familiar name still becomes a
    // plain module.
    Module_Info* lookalike = testType(L"Keyboard", 0x100, {}, {});
    std::unique_ptr<CDocOb> plain(createDocOb(lookalike));
    EXPECT_NE(dynamic_cast<CUG*>(plain.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CContainer*>(plain.get()), nullptr);
    EXPECT_EQ(plain->GetType(), lookalike);
    // A new object has handle -1 and no parent until it is put into a document.
    EXPECT_EQ(plain->GetHandle(), -1);
    EXPECT_EQ(plain->GetParent(), nullptr);
}

// The module starts on a record that is not the registry's. After the refresh, the module and its
// pins must both point at the installed one.
TEST(DocObFactory, RefreshModuleInfoAdoptsTheRegistrysRecordAndRebindsPins)
{
    Module_Info* installed = floatType();
    // A record of the same id held aside (as a document's own description would be).
    Module_Info aside(L"Test Float");
    aside.current = false;
    for (const auto& entry : installed->getDspPins())
    {
        PinDescriptionData data;
        // Only the name is changed while id, direction and datatype stay the same, so a pin's name
        // tells which record it is bound to.
        data.name = L"Old " + entry.second->getName();
        data.direction = entry.second->getDirection();
        data.datatype = entry.second->getDatatype();
        data.pinId = entry.first;
        aside.insertDspPin(std::make_unique<InterfaceObject_editor>(std::move(data), L""));
    }
    DocumentFixture fx;
    CContainer* c = fx.addContainer();
    auto* module = new CUG(&aside);
    c->AdoptChild(module);
    EXPECT_EQ(module->GetPlug(0)->GetName(), L"Old In");

    fx.master()->RefreshModuleInfo();
    EXPECT_EQ(module->GetType(), installed);
    EXPECT_EQ(module->GetPlug(0)->GetName(), L"In");
    // Comparing the pointers shows that the pin was bound to the new record and did not just
    // receive an equal name.
    EXPECT_EQ(dynamic_cast<CPlug4*>(module->GetPlug(1))->GetDescription(), installed->getDspPin(1));
}

TEST(DocObFactory, LoadedModulesOfAMismatchedDescriptionWaitForReplacement)
{
    DocumentFixture fx;
    Module_Info* type = testType(L"Test Mismatch", 0x100, {}, {});
    type->descriptionMismatch = true;
    CUG* module = fx.add(type);
    // Adding a module does not queue it, even when its type is marked as mismatched; only the
    // initialisation below does.
    EXPECT_TRUE(fx.document->ModulesToReplace().empty());
    module->Initialise(true);
    EXPECT_EQ(fx.document->ModulesToReplace(), (std::list<CUG*>{module}));
    // The type record is not owned by this test, so the mark is taken off again for later users of
    // the same record.
    type->descriptionMismatch = false;
}
