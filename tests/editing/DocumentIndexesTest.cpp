// Two indexes kept beside lists: a container answers "is this my child?" from an index beside its
// child list, and a patch manager finds a module's parameters through an index by module. Through
// the edits that take objects out of one list and into another (delete, undo, redo, paste,
// containerise, dissolve, to front and back) every answer stays the one the list gives: for every
// container and every object ever seen, those since destroyed included, and for every module.

#include "EditingTestSupport.h"
#include "ParameterTestSupport.h"

#include "document/CLine2.h"
#include "editing/CPatchManager.h"
#include "editing/MfcDocPresenter.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace edittest;

namespace
{
void collectContainers(CContainer* container, std::vector<CContainer*>& out)
{
    out.push_back(container);
    for (auto* child : container->GetChildren())
    {
        if (auto* inner = dynamic_cast<CContainer*>(child))
            collectContainers(inner, out);
    }
}

// "Test Two Parameters": two parameters, ids 0 and 1.
Module_Info* twoParameterType()
{
    return paramtest::parameterType(L"Test Two Parameters", {{0, L"A", 8, L"1", paramflag::persistent, L"0, 100"},
                                                             {1, L"B", 8, L"2", paramflag::persistent, L"0, 100"}});
}

PatchParameter_base* firstInList(const CPatchManager& manager, const CUG* module, int id)
{
    for (PatchParameter_base* parameter : manager.GetParameters())
        if (parameter->module == module && parameter->moduleParamId == id)
            return parameter;
    return nullptr;
}

struct DocumentIndexes : ::testing::Test
{
    CommandMgr& history() { return fx.application.history; }

    // Compares every container's answers with its list. `seen` grows by every child met: objects
    // deleted since are only compared by address, never read.
    void expectIndexMatchesLists(const std::string& after)
    {
        std::vector<CContainer*> containers;
        collectContainers(fx.master(), containers);
        for (auto* container : containers)
            seen.insert(container->GetChildren().begin(), container->GetChildren().end());
        for (auto* container : containers)
        {
            const std::set<CDocOb*> held(container->GetChildren().begin(), container->GetChildren().end());
            EXPECT_EQ(held.size(), container->GetChildren().size()) << after << ": a child listed twice";
            for (auto* object : seen)
                EXPECT_EQ(container->IsChild(object), held.count(object) != 0) << after;
        }

        // Every module's parameters are found as a walk over its manager's list finds them, and
        // no parameter outlives its module.
        std::set<const CUG*> modules;
        for (auto* container : containers)
            for (auto* child : container->GetChildren())
                if (auto* module = dynamic_cast<CUG*>(child))
                    modules.insert(module);
        std::set<CPatchManager*> managers;
        for (const CUG* constModule : modules)
        {
            auto* module = const_cast<CUG*>(constModule);
            auto* manager = dynamic_cast<CPatchManager*>(module->GetPatchManager());
            ASSERT_NE(manager, nullptr) << after;
            managers.insert(manager);
            for (int id = 0; id < 3; ++id)
                EXPECT_EQ(manager->GetModuleParameter(module, id), firstInList(*manager, module, id)) << after;
            if (module->GetType() == twoParameterType())
            {
                EXPECT_NE(manager->GetModuleParameter(module, 0), nullptr) << after;
                EXPECT_NE(manager->GetModuleParameter(module, 1), nullptr) << after;
            }
        }
        for (auto* manager : managers)
            for (PatchParameter_base* parameter : manager->GetParameters())
                EXPECT_TRUE(!parameter->module || modules.count(parameter->module) || parameter->module == fx.master())
                    << after << ": a parameter of a module that is gone";
    }

    void selectEvery(int step, int offset)
    {
        fx.master()->SetAllSelected(false);
        int i = 0;
        for (auto* child : fx.master()->GetChildren())
        {
            if (!dynamic_cast<CLine2*>(child) && i++ % step == offset)
                child->SetSelected(true);
        }
    }

    EditingFixture fx;
    std::set<CDocOb*> seen;
};
} // namespace

TEST_F(DocumentIndexes, StayTrueToTheListsThroughEveryEditAndItsUndo)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    // Enough children that look-ups run past one another in the index.
    for (int i = 0; i < 40; ++i)
    {
        const float x = static_cast<float>(i % 8) * 200.0f;
        const float y = static_cast<float>(i / 8) * 120.0f;
        const int32_t osc = presenter.AddModule(oscillatorType()->getId(), {x, y});
        const int32_t filter = presenter.AddModule(filterType()->getId(), {x + 100.0f, y});
        ASSERT_GE(osc, 0);
        ASSERT_GE(filter, 0);
        ASSERT_TRUE(presenter.AddConnector(osc, 1, filter, 0, false));
        ASSERT_GE(presenter.AddModule(twoParameterType()->getId(), {x, y + 60.0f}), 0);
    }
    expectIndexMatchesLists("built");

    // Each edit, then its undo and redo. A full undo step replaces the objects, the top container
    // with them, so each edit talks to a presenter of the container as it is now.
    auto edit = [&](int command)
    {
        MfcDocPresenter now(fx.master(), viewtype::structure);
        now.EditCommand(command, -1);
    };
    const std::vector<std::pair<std::string, std::function<void()>>> edits{
        {"delete",
         [&]
         {
             selectEvery(3, 1);
             edit(editcmd::deleteObjects);
         }},
        {"paste",
         [&]
         {
             selectEvery(4, 0);
             const std::size_t count = fx.master()->GetChildren().size();
             edit(editcmd::copy);
             edit(editcmd::paste);
             EXPECT_GT(fx.master()->GetChildren().size(), count);
         }},
        {"containerise",
         [&]
         {
             selectEvery(5, 2);
             edit(editcmd::containerise);
             EXPECT_EQ(modulesOfType(fx.master(), L"Container").size(), 1u);
         }},
        {"dissolve",
         [&]
         {
             fx.master()->SetAllSelected(false);
             for (auto* container : modulesOfType(fx.master(), L"Container"))
                 container->SetSelected(true);
             edit(editcmd::uncontainerise);
             EXPECT_TRUE(modulesOfType(fx.master(), L"Container").empty());
         }},
        {"to back",
         [&]
         {
             selectEvery(2, 0);
             edit(editcmd::toBack);
         }},
        {"to front",
         [&]
         {
             selectEvery(3, 0);
             edit(editcmd::toFront);
         }},
    };
    for (const auto& [name, apply] : edits)
    {
        const std::size_t steps = history().GetStepCount();
        apply();
        expectIndexMatchesLists(name);
        if (history().GetStepCount() == steps)
            continue; // an edit that records no step (the order ones) has nothing to undo
        history().Undo();
        expectIndexMatchesLists("undo " + name);
        history().Redo();
        expectIndexMatchesLists("redo " + name);
    }
}
