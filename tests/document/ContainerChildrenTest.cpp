// The indexed child list of a container: it keeps exactly the order a plain list would, answers
// membership and order from its index, and remembers the children that may be selected or
// highlighted, so that clearing a selection visits those alone, in list order.

#include "DocumentTestSupport.h"

#include "document/CContainerChildren.h"
#include "document/CLine2.h"
#include "document/IPlug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <random>
#include <vector>

using namespace doctest;

namespace
{
struct Objects
{
    explicit Objects(int count)
    {
        for (int i = 0; i < count; ++i)
            owned.push_back(std::make_unique<CDocOb>(nullptr));
    }
    CDocOb* operator[](std::size_t i) const { return owned[i].get(); }
    std::vector<std::unique_ptr<CDocOb>> owned;
};

// Every answer of the list agrees with a plain list holding the same operations.
void expectSame(const ChildList& children, const std::list<CDocOb*>& reference, const Objects& objects)
{
    ASSERT_EQ(std::vector<CDocOb*>(children.begin(), children.end()),
              std::vector<CDocOb*>(reference.begin(), reference.end()));
    for (const auto& object : objects.owned)
    {
        const auto at = std::find(reference.begin(), reference.end(), object.get());
        EXPECT_EQ(children.contains(object.get()), at != reference.end());
        EXPECT_EQ(children.find(object.get()) == children.end(), at == reference.end());
    }
    for (auto a = reference.begin(); a != reference.end(); ++a)
        for (auto b = std::next(a); b != reference.end(); ++b)
        {
            EXPECT_TRUE(children.before(*a, *b));
            EXPECT_FALSE(children.before(*b, *a));
        }
}

// Records the objects whose selection or highlight a container reports, in order.
struct ChangeLog : Notifiable
{
    void OnNotify(Notifier* from, int code, void* data) override
    {
        if (code == notify::selectionChanged || code == notify::highlightChanged)
            changes.emplace_back(code, static_cast<CDocOb*>(data));
        if (code == notify::goingAway)
            from->RemoveListener(this);
    }
    std::vector<std::pair<int, CDocOb*>> changes;
};
} // namespace

TEST(ContainerChildren, KeepsTheOrderOfAPlainListThroughEveryKindOfEdit)
{
    Objects objects(60);
    ChildList children;
    std::list<CDocOb*> reference;
    std::size_t next = 0;
    auto fresh = [&] { return objects[next++]; };

    for (int i = 0; i < 6; ++i)
    {
        CDocOb* front = fresh();
        children.push_front(front);
        reference.push_front(front);
        CDocOb* back = fresh();
        children.push_back(back);
        reference.push_back(back);
    }
    expectSame(children, reference, objects);

    // Many insertions at one place use up the room between two keys: the list renumbers.
    CDocOb* anchor = *std::next(reference.begin(), 3);
    for (int i = 0; i < 40; ++i)
    {
        CDocOb* object = fresh();
        children.insert(children.find(anchor), object);
        reference.insert(std::find(reference.begin(), reference.end(), anchor), object);
    }
    expectSame(children, reference, objects);

    // Inserting at either end, removing from the middle and the back, and moving one.
    CDocOb* first = fresh();
    children.insert(children.begin(), first);
    reference.push_front(first);
    CDocOb* last = fresh();
    children.insert(children.end(), last);
    reference.push_back(last);
    children.remove(anchor);
    reference.remove(anchor);
    children.pop_back();
    reference.pop_back();
    CDocOb* moved = *std::next(reference.begin(), 5);
    children.remove(moved);
    children.push_back(moved);
    reference.remove(moved);
    reference.push_back(moved);
    expectSame(children, reference, objects);

    // An object is held once: adding it again changes nothing; removing a stranger neither.
    children.push_front(moved);
    children.remove(fresh());
    expectSame(children, reference, objects);

    children.clear();
    reference.clear();
    expectSame(children, reference, objects);
}

TEST(ContainerChildren, ManyAdditionsAndRemovalsKeepEveryAnswer)
{
    // Enough objects that the index grows several times and its look-ups run past one another;
    // removals in every part of the list leave no one unfindable.
    Objects objects(3000);
    ChildList children;
    std::list<CDocOb*> reference;
    std::vector<bool> held(objects.owned.size(), false);
    std::mt19937 random(7);
    auto expectMembership = [&]
    {
        for (std::size_t i = 0; i < objects.owned.size(); ++i)
            ASSERT_EQ(children.contains(objects[i]), held[i]) << "object " << i;
    };
    for (int round = 0; round < 12000; ++round)
    {
        const std::size_t i = random() % objects.owned.size();
        CDocOb* object = objects[i];
        if (held[i] && random() % 3 != 0)
        {
            children.remove(object);
            reference.remove(object);
            held[i] = false;
        }
        else if (!held[i])
        {
            if (random() % 2)
            {
                children.push_back(object);
                reference.push_back(object);
            }
            else
            {
                children.push_front(object);
                reference.push_front(object);
            }
            held[i] = true;
        }
        if (round % 1000 == 999)
            expectMembership();
        if (round == 6000)
            children.reserve(5000); // moves every entry to a larger table at once
    }
    expectMembership();
    EXPECT_EQ(std::vector<CDocOb*>(children.begin(), children.end()),
              std::vector<CDocOb*>(reference.begin(), reference.end()));
    // Order answers agree with the list along it.
    for (auto a = reference.begin(); a != reference.end() && std::next(a) != reference.end(); ++a)
        ASSERT_TRUE(children.before(*a, *std::next(a)));
}

TEST(ContainerChildren, RemembersSelectedAndHighlightedChildrenInListOrder)
{
    Objects objects(5);
    ChildList children;
    objects[3]->SetSelected(true); // selected before it joins the list
    for (std::size_t i = 0; i < 5; ++i)
        children.push_front(objects[i]); // 4 3 2 1 0
    EXPECT_EQ(children.marked(), std::vector<CDocOb*>{objects[3]});

    // Outside a container nothing tells the list; the container's children call noteMarked.
    objects[0]->SetSelected(true);
    objects[1]->SetHighlightFlags(4);
    objects[2]->SetHighlightFlags(1); // a highlight selection clearing leaves alone
    for (std::size_t i = 0; i < 3; ++i)
        children.noteMarked(objects[i]);
    EXPECT_EQ(children.marked(), (std::vector<CDocOb*>{objects[3], objects[1], objects[0]}));

    // Deselected and removed children are forgotten.
    objects[3]->SetSelected(false);
    children.remove(objects[1]);
    EXPECT_EQ(children.marked(), std::vector<CDocOb*>{objects[0]});
    children.push_back(objects[1]);
    EXPECT_EQ(children.marked(), (std::vector<CDocOb*>{objects[0], objects[1]}));
}

TEST(ContainerChildren, ClearingTheSelectionTellsEachChangeInListOrder)
{
    DocumentFixture fx;
    std::vector<CUG*> modules;
    for (int i = 0; i < 6; ++i)
        modules.push_back(fx.add(floatType()));
    const std::vector<CDocOb*> order(fx.master()->GetChildren().begin(), fx.master()->GetChildren().end());
    ASSERT_EQ(order.size(), 6u);

    // Selected and highlighted in an order unlike the list's; one moved to the back.
    order[4]->SetSelected(true);
    order[1]->SetHighlightFlags(4);
    order[0]->SetSelected(true);
    order[2]->SetSelected(true);
    order[2]->SetHighlightFlags(4 | 2);
    fx.master()->MoveToBack(order[0]);

    std::list<CDocOb*> selection;
    fx.master()->GetSelection(selection);
    EXPECT_EQ(selection, (std::list<CDocOb*>{order[2], order[4], order[0]}));

    ChangeLog log;
    fx.master()->AddListener(&log);
    fx.master()->SetAllSelected(false);
    fx.master()->RemoveListener(&log);
    const std::vector<std::pair<int, CDocOb*>> expected{{notify::selectionChanged, order[2]},
                                                        {notify::selectionChanged, order[4]},
                                                        {notify::selectionChanged, order[0]},
                                                        {notify::highlightChanged, order[1]},
                                                        {notify::highlightChanged, order[2]}};
    EXPECT_EQ(log.changes, expected);
    EXPECT_EQ(order[2]->GetHighlightFlags(), 2);
    for (auto* object : order)
        EXPECT_FALSE(object->IsSelected());

    // Deselecting all but one leaves the highlight alone and the kept one selected.
    order[3]->SetSelected(true);
    order[5]->SetSelected(true);
    order[5]->SetHighlightFlags(4);
    fx.master()->SetAllSelected(false, order[5]);
    EXPECT_FALSE(order[3]->IsSelected());
    EXPECT_TRUE(order[5]->IsSelected());
    EXPECT_EQ(order[5]->GetHighlightFlags(), 4);
}

TEST(ContainerChildren, MembershipFollowsMovesRemovalsAndWiresThatGo)
{
    DocumentFixture fx;
    CUG* a = fx.add(floatType());
    CUG* b = fx.add(floatType());
    CLine2* wire = fx.master()->AddLine(a->GetPlug(0), b->GetPlug(1), -1);
    ASSERT_NE(wire, nullptr);
    EXPECT_TRUE(fx.master()->IsChild(wire));

    fx.master()->MoveToBack(b);
    EXPECT_EQ(std::vector<CDocOb*>(fx.master()->GetChildren().begin(), fx.master()->GetChildren().end()),
              (std::vector<CDocOb*>{a, b, wire}));
    EXPECT_EQ(fx.master()->RemoveChild(b), b);
    EXPECT_FALSE(fx.master()->IsChild(b));
    EXPECT_EQ(fx.master()->RemoveChild(b), nullptr);
    fx.master()->AddChild(b);
    EXPECT_EQ(fx.master()->GetChildren().front(), b);

    // A wire that is destroyed leaves its container's list and index.
    wire->Delete();
    EXPECT_EQ(std::vector<CDocOb*>(fx.master()->GetChildren().begin(), fx.master()->GetChildren().end()),
              (std::vector<CDocOb*>{b, a}));
}
