// A container answers "is this my child?" from an index beside its child list. Through the edits
// that take children out of one list and into another (delete, undo, redo, paste, containerise,
// dissolve, to front and back) the answer stays the list's, for every container and for every
// object ever seen, those since destroyed included.

#include "EditingTestSupport.h"

#include "document/CLine2.h"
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

struct ChildIndex : ::testing::Test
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

TEST_F(ChildIndex, StaysTrueToTheListsThroughEveryEditAndItsUndo)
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
        const std::string before = fx.serialised();
        const std::size_t steps = history().GetStepCount();
        apply();
        expectIndexMatchesLists(name);
        if (history().GetStepCount() == steps)
            continue; // an edit that records no step (the order ones) has nothing to undo
        const std::string after = fx.serialised();
        history().Undo();
        expectIndexMatchesLists("undo " + name);
        EXPECT_EQ(fx.serialised(), before) << "undo " << name;
        history().Redo();
        expectIndexMatchesLists("redo " + name);
        EXPECT_EQ(fx.serialised(), after) << "redo " << name;
    }
}
