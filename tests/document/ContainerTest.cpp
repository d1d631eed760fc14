// Containers: their child list, iterators over it, I/O modules, selection
// operations and the handles of what they hold.

#include "DocumentTestSupport.h"

#include "document/CLine2.h"
#include "document/ContainerOrdering.h"
#include "document/DocIterators.h"
#include "document/IPlug.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace
{
// Lists everything below the root in the order of the walk. The root itself is not part of the
// result.
std::vector<CDocOb*> walk(CContainer* root)
{
    std::vector<CDocOb*> visited;
    it_doc_ob_recursive it(root);
    for (it.First(); !it.IsDone(); it.Next())
        visited.push_back(it.CurrentItem());
    return visited;
}

// Records the order in which its container deletes objects.
struct DeletionLog : Notifiable
{
    // The removed objects are noted as bare pointers, which are good only for comparing, since the
    // objects are gone by the time a test looks at the list. On goingAway the log takes itself off
    // the notifier.
    void OnNotify(Notifier* from, int code, void* data) override
    {
        if (code == notify::objectRemoving)
            removed.push_back(static_cast<CDocOb*>(data));
        if (code == notify::goingAway)
            from->RemoveListener(this);
    }
    std::vector<CDocOb*> removed;
};
} // namespace

TEST(Container, TheRecursiveWalkVisitsEachContainerBeforeItsContents)
{
    DocumentFixture fx;
    // Children are inserted at the front: add D, then C, then A to get A, C, D.
    CUG* d = fx.add(floatType());
    CContainer* c = fx.addContainer();
    CUG* a = fx.add(floatType());
    ASSERT_NE(c, nullptr);
    // C holds its two I/O modules; add B at the front.
    CUG* b = fx.add(floatType(), c);
    std::vector<CDocOb*> expected{a, c};
    // The contents of C are copied from its own list, so the test does not assume how its I/O
    // modules are ordered.
    for (auto* child : c->GetChildren())
        expected.push_back(child);
    expected.push_back(d);
    EXPECT_EQ(expected[2], b);
    EXPECT_EQ(walk(fx.master()), expected);

    CContainer* empty = fx.addContainer();
    // Works on a copy, because each Delete takes the module out of the child list that would
    // otherwise be iterated.
    std::vector<CDocOb*> ioModules(empty->GetChildren().begin(), empty->GetChildren().end());
    for (auto* io : ioModules)
        io->Delete();
    EXPECT_TRUE(walk(empty).empty());
}

TEST(Container, IoModulesAreMadeOnceAtTheirOffsetsLeftOneFirst)
{
    DocumentFixture fx;
    CContainer* c = fx.addContainer();
    ASSERT_EQ(c->GetChildren().size(), 2u);
    CUG* in = c->GetIoModule(true);
    CUG* out = c->GetIoModule(false);
    EXPECT_EQ(in->GetRect(256).left, CContainer::ioModuleOffsetX1);
    EXPECT_EQ(out->GetRect(256).left, CContainer::ioModuleOffsetX2);
    EXPECT_EQ(in->GetRect(256).top, CContainer::ioModuleOffsetY);
    // Asking again returns the existing module and adds no child.
    EXPECT_EQ(c->GetIoModule(true), in);
    EXPECT_EQ(c->GetChildren().size(), 2u);

    // Swapped positions swap the roles.
    in->SetRect(256, {6000, 0, 6100, 50});
    EXPECT_EQ(c->GetIoModule(true), out);
    // The master container gets none.
    EXPECT_TRUE(fx.master()->GetChildren().size() == 1u);
}

TEST(Container, DeletingTheSelectionDeletesWiresBeforeModules)
{
    DocumentFixture fx;
    CUG* a = fx.add(floatType());
    CUG* b = fx.add(floatType());
    CLine2* wire = fx.connect(a, 1, b, 0);
    ASSERT_NE(wire, nullptr);
    fx.master()->SelectAll();
    DeletionLog log;
    fx.master()->AddListener(&log);
    EXPECT_TRUE(fx.master()->DeleteSelectedObjects());
    ASSERT_EQ(log.removed.size(), 3u);
    // The wire is the last of the three in the child list, yet it must go first, while the modules
    // at both of its ends still exist.
    EXPECT_EQ(log.removed[0], wire);
    EXPECT_TRUE(fx.master()->GetChildren().empty());
    // With nothing left to delete the result is false.
    EXPECT_FALSE(fx.master()->DeleteSelectedObjects());
    // The log is declared after the fixture and so destroyed before it. It has to be taken off the
    // list while it still exists.
    fx.master()->RemoveListener(&log);
}

TEST(Container, DeletingAContainerErasesTheHandlesOfEverythingInIt)
{
    DocumentFixture fx;
    CContainer* outer = fx.addContainer();
    CContainer* inner = fx.addContainer(outer);
    CUG* deep = fx.add(floatType(), inner);
    CUG* other = fx.add(floatType(), inner);
    fx.connect(deep, 1, other, 0);

    // The numbers are collected before deleting, because the objects cannot be asked for them
    // afterwards.
    std::vector<int> handles;
    it_doc_ob_recursive it(outer);
    for (it.First(); !it.IsDone(); it.Next())
        handles.push_back(it.CurrentItem()->GetHandle());
    handles.push_back(outer->GetHandle());
    // Two containers with two I/O modules each make six, and the two modules in the inner one make
    // eight; the wire comes on top.
    ASSERT_GE(handles.size(), 8u);
    for (int handle : handles)
        ASSERT_NE(fx.document->GetHandles().Find(handle), nullptr);

    outer->Delete();
    for (int handle : handles)
        EXPECT_EQ(fx.document->GetHandles().Find(handle), nullptr) << handle;
    EXPECT_EQ(fx.document->GetHandles().Find(fx.master()->GetHandle()), fx.master());
    // The master container is the only object left, so nothing inside was forgotten at any depth.
    EXPECT_EQ(fx.document->GetHandles().size(), 1u);
}

TEST(Container, ClearingTheDocumentEmptiesTheRegistry)
{
    DocumentFixture fx;
    CContainer* c = fx.addContainer();
    fx.add(floatType(), c);
    fx.document->Clear();
    EXPECT_TRUE(fx.document->IsEmpty());
    // Clearing removes the master container's handle as well, unlike deleting a container below
    // it.
    EXPECT_EQ(fx.document->GetHandles().size(), 0u);
}

TEST(Container, AlignSelectionMovesSelectedModulesByTheOffsetOfTheirCorner)
{
    DocumentFixture fx;
    CContainer* c = fx.addContainer();
    CContainer* d = fx.addContainer();
    CUG* plain = fx.add(floatType());
    c->SetRect(128, {40, 70, 90, 100});
    d->SetRect(128, {60, 30, 80, 60});
    c->SetSelected(true);
    d->SetSelected(true);
    plain->SetSelected(true); // no panel rectangle: neither counts nor moves
    // The common corner is the smallest left and the smallest top of the selection, (40, 30), even
    // though no single module lies there. Moving it to (100, 50) shifts both modules by (60, 20),
    // so their distance to each other is kept.
    fx.master()->AlignSelection(128, {100, 50}, nullptr);
    EXPECT_EQ(c->GetRect(128), (DocRect{100, 90, 150, 120}));
    EXPECT_EQ(d->GetRect(128), (DocRect{120, 50, 140, 80}));
    EXPECT_TRUE(plain->GetRect(128).isEmpty());
}

TEST(Container, AddedObjectsKeepModulesFirstAndWiresLast)
{
    DocumentFixture fx;
    CUG* a = fx.add(floatType());
    CUG* b = fx.add(floatType());
    CLine2* wire = fx.connect(a, 1, b, 0);
    CUG* c = fx.add(floatType());
    std::vector<CDocOb*> order(fx.master()->GetChildren().begin(), fx.master()->GetChildren().end());
    // New modules go to the front, so the last one added comes first. The wire stays at the back
    // although c was added after it.
    EXPECT_EQ(order, (std::vector<CDocOb*>{c, b, a, wire}));
}

TEST(Container, ShowsControlsReadsItsPanelPins)
{
    DocumentFixture fx;
    CContainer* c = fx.addContainer();
    EXPECT_FALSE(c->ShowsControls(128));
    c->GetPlugByName(L"Visible")->SetDefault(L"1");
    EXPECT_TRUE(c->ShowsControls(128));
    // "Visible" concerns only the panel; the structure view does not follow it.
    EXPECT_FALSE(c->ShowsControls(256));
}

TEST(ContainerOrdering, WiresFirstAndPinHeights)
{
    DocumentFixture fx;
    CUG* a = fx.add(floatType());
    CUG* b = fx.add(floatType());
    CLine2* w1 = fx.connect(a, 1, b, 0);
    std::vector<CDocOb*> objects{a, w1, b};
    ordering::SortWiresFirst(objects);
    // The modules keep their order among themselves; only the wire moves.
    EXPECT_EQ(objects, (std::vector<CDocOb*>{w1, a, b}));

    CUG* high = fx.add(autoDuplicateType());
    CUG* low = fx.add(autoDuplicateType());
    high->SetRect(256, {0, 100, 10, 110});
    low->SetRect(256, {0, 110, 10, 120});
    // Pin ids 2 at top 100 (height 124) and 1 at top 110 (height 122).
    EXPECT_EQ(ordering::PinHeight(high->GetPlug(2)), 124);
    EXPECT_EQ(ordering::PinHeight(low->GetPlug(1)), 122);

    std::vector<CUG*> ios{b, a};
    b->SetRect(256, {4984, 0, 5000, 10});
    a->SetRect(256, {2984, 0, 3000, 10});
    ordering::SortByLeftEdge(ios);
    EXPECT_EQ(ios, (std::vector<CUG*>{a, b}));
}

TEST(Container, AddLineAsIsKeepsTheGivenOrderAndAttachesWithoutSideEffects)
{
    DocumentFixture fx;
    CUG* a = fx.add(autoDuplicateType());
    CUG* b = fx.add(autoDuplicateType());
    const int pins = b->GetPlugCount();
    CLine2* wire = fx.master()->AddLineAsIs(b->GetPlug(2), a->GetPlug(0));
    ASSERT_NE(wire, nullptr);
    // The wire starts at the pin given first, here on b, and the order is not turned round.
    EXPECT_EQ(wire->GetFrom(), b->GetPlug(2));
    EXPECT_EQ(wire->GetTo(), a->GetPlug(0));
    EXPECT_EQ(b->GetPlugCount(), pins); // no new spare copy
    EXPECT_EQ(b->GetPlug(2)->GetConnectionCount(), 1);
    EXPECT_EQ(fx.document->GetHandles().Find(wire->GetHandle()), wire);
    // A wire from a pin to itself is refused with null.
    EXPECT_EQ(fx.master()->AddLineAsIs(a->GetPlug(0), a->GetPlug(0)), nullptr);
}

TEST(Container, ReadContainersInitialiseTheirChildrenLastToFirst)
{
    DocumentFixture fx;
    CContainer* c = fx.addContainer();
    struct Recorder : CUG
    {
        // The log belongs to the test and is shared by both recorders, so the order across them
        // can be seen.
        Recorder(Module_Info* type, std::vector<Recorder*>* log_) : CUG(type), log(log_) {}
        void Initialise(bool loading) override
        {
            CUG::Initialise(loading);
            // Only calls made for loading are noted, so an ordinary initialisation would leave no
            // entry.
            if (loading)
                log->push_back(this);
        }
        std::vector<Recorder*>* log;
    };
    std::vector<Recorder*> log;
    auto* first = new Recorder(floatType(), &log);
    auto* second = new Recorder(floatType(), &log);
    c->AdoptChild(first);
    c->AdoptChild(second); // at the front
    c->Initialise(true);
    // The list holds second before first, because adopting puts a child at the front. Going from
    // back to front therefore gives first, then second.
    EXPECT_EQ(log, (std::vector<Recorder*>{first, second}));
}

TEST(Container, DeselectingEverythingAlsoClearsTheSelectionHighlight)
{
    DocumentFixture fx;
    CUG* a = fx.add(floatType());
    CUG* b = fx.add(floatType());
    a->SetHighlightFlags(4 | 1);
    b->SetSelected(true);
    // The object passed as the second argument is left out, so its flags stay at 4 + 1 = 5.
    fx.master()->SetAllSelected(false, a);
    EXPECT_EQ(a->GetHighlightFlags(), 5);
    fx.master()->SelectAll();
    EXPECT_TRUE(a->IsSelected());
    fx.master()->SetAllSelected(false);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    // Only the 4 belongs to the selection and is cleared; the 1 was set for another reason and has
    // to survive.
    EXPECT_EQ(a->GetHighlightFlags(), 1);
}
