// What module objects and containers ask of the patch manager, through the
// factory the editing layer installs.

#include "DocumentTestSupport.h"

#include "document/DocObFactory.h"
#include "document/IPatchManager.h"
#include "document/IPatchParameter.h"
#include "moduledb/Module_Info.h"
#include "moduledb/ParameterDescription.h"
#include "moduledb/PinFlags.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace
{
struct FakeParameter : IPatchParameter
{
    // The arguments are ignored, so a test steers the result by setting the value field.
    double getNumericValue(int, int, int) const override { return value; }
    // Only the field number and the byte count are kept; the data behind the pointer is not read.
    void setField(int field, const void*, int32_t size, int, int) override { fields.push_back({field, size}); }
    double value = 0.0;
    std::vector<std::pair<int, int32_t>> fields;
};

struct FakePatchManager : IPatchManager
{
    // The counter is shared by all instances and paired with the destructor, so 0 at the end of a
    // test means that every fake made was also deleted.
    explicit FakePatchManager(CContainer* owner_) : owner(owner_) { ++alive; }
    ~FakePatchManager() override { --alive; }
    IPatchParameter* CreateModuleParameter(CUG* module, const ParameterDescription& description) override
    {
        created.push_back({module, description.id});
        // Every module gets the address of the same member. The fake owns it, so the pointer is
        // valid only as long as the manager lives.
        return &parameter;
    }
    IPatchParameter* GetHostControlParameter(int hostControl, bool, CUG*, const std::wstring& name) override
    {
        hostControls.push_back({hostControl, name});
        // Control 59 has a parameter of its own, so a test can change its value without touching
        // what all other requests get.
        return hostControl == 59 ? &offline : &parameter;
    }
    IPatchParameter* GetModuleParameter(CUG*, int) override { return &parameter; }
    void RemoveModuleParameters(CUG* module, int parameterId) override { removed.push_back({module, parameterId}); }
    void RegisterParameterHandles(HandleRegistry&, bool) override {}
    void SetContainer(CContainer* container) override { owner = container; }
    void Export(tinyxml2::XMLElement*, int) override {}
    void Import(const tinyxml2::XMLElement*, int, PendingParameterModules&) override {}
    void ResolveParameterModules(const DocHandleMap&, const PendingParameterModules&) override {}

    CContainer* owner;
    FakeParameter parameter;
    FakeParameter offline;
    std::vector<std::pair<CUG*, int>> created;
    std::vector<std::pair<int, std::wstring>> hostControls;
    std::vector<std::pair<CUG*, int>> removed;
    static inline int alive = 0;
};

// Installs the fake factory for one test.
struct FactoryScope
{
    // The lambda captures this, so the scope object must stay where it is while its factory is
    // installed. The factory that was in place is kept and put back by the destructor, so later
    // tests do not see the fake.
    FactoryScope()
    {
        replaced = setPatchManagerFactory(
            [this](CContainer* owner)
            {
                auto* manager = new FakePatchManager(owner);
                made.push_back(manager);
                return manager;
            });
    }
    ~FactoryScope() { setPatchManagerFactory(std::move(replaced)); }
    PatchManagerFactory replaced;
    // These pointers do not own anything. Once the document fixture is gone they dangle, which is
    // why the lifetime check reads the static counter instead.
    std::vector<FakePatchManager*> made;
};

Module_Info* parameterType()
{
    Module_Info* type =
        testType(L"Test Parameters", 0x100, {},
                 {{L"Value", 0, 6, pinflag::parameterBound}, {L"Program", 0, 8, pinflag::hostControlBound}});
    // The guard keeps a repeated call from adding to a type that already has its parameters. Id 5
    // is created before id 2, so a result in id order cannot be mistaken for creation order.
    if (type->getParameters().empty())
    {
        type->getOrCreateParameter(5);
        type->getOrCreateParameter(2);
    }
    return type;
}
} // namespace

TEST(PatchManagerServices, WithoutAFactoryContainersHaveNoManager)
{
    // No FactoryScope is made here, so the master container is built without a fake, and a module
    // with a bound pin must cope with having no parameter.
    DocumentFixture fx;
    EXPECT_EQ(fx.master()->GetOwnPatchManager(), nullptr);
    CUG* module = fx.add(parameterType());
    EXPECT_EQ(module->GetModuleParameter(), nullptr);
}

TEST(PatchManagerServices, TheMasterContainerOwnsAManagerThatModulesUse)
{
    // The factory has to be installed before the fixture, because the manager is made together
    // with the master container. It also has to outlive the fixture, hence the inner block.
    FactoryScope factory;
    {
        DocumentFixture fx;
        ASSERT_EQ(factory.made.size(), 1u);
        FakePatchManager* manager = factory.made[0];
        EXPECT_EQ(fx.master()->GetOwnPatchManager(), manager);
        EXPECT_EQ(manager->owner, fx.master());

        CUG* module = fx.add(parameterType());
        // One parameter per description, in id order; the host-connected pin asks for its control.
        EXPECT_EQ(manager->created, (std::vector<std::pair<CUG*, int>>{{module, 2}, {module, 5}}));
        // Only the last request is compared below, so earlier ones are allowed; back() on an empty
        // vector would be undefined, hence the assertion.
        ASSERT_FALSE(manager->hostControls.empty());
        EXPECT_EQ(manager->hostControls.back(), (std::pair<int, std::wstring>{3, L"Program"}));
        EXPECT_EQ(module->GetModuleParameter(), &manager->parameter);

        // A sub-container uses its parent's manager.
        CContainer* inner = fx.addContainer();
        // The inner container owns no manager, and the factory is not what answers here:
        // GetPatchManager leads to the one of the master container.
        EXPECT_EQ(inner->GetOwnPatchManager(), nullptr);
        EXPECT_EQ(inner->GetPatchManager(), manager);

        module->Delete();
        // Deleting the module is reported with -1 where a single parameter id could stand, rather
        // than with 2 or 5.
        EXPECT_EQ(manager->removed.back(), (std::pair<CUG*, int>{module, -1}));
    }
    // Checked after the block, when the fixture and its containers have been destroyed.
    EXPECT_EQ(FakePatchManager::alive, 0);
}

TEST(PatchManagerServices, TheOfflineHostControlStopsTheEngineFromWatchingPins)
{
    FactoryScope factory;
    DocumentFixture fx;
    FakePatchManager* manager = factory.made[0];
    CUG* source = fx.add(floatType());
    CUG* sink = fx.add(floatType());
    fx.connect(source, 1, sink, 0);

    sink->SetInspectedPin(0);
    EXPECT_EQ(fx.application.inspected.back().pin, 0);
    // The same pin is inspected twice and only this value differs, so the change from 0 to -1
    // shows that the control is read again on each call. At 0.0 the pin is passed on as it is.
    manager->offline.value = 1.0;
    sink->SetInspectedPin(0);
    EXPECT_EQ(fx.application.inspected.back().pin, -1);
}
