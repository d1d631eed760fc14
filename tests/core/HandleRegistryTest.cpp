/*
 * Checks the registry that maps int32 handles to objects and keeps the handles unique. New handles
 * come from a Lehmer generator, state * 48271 modulo 2^31 - 1, so a fixed seed gives known numbers
 * and the tests can name the handle they expect. Register may change the object's own handle, so
 * callers read it back afterwards; Unregister resets a registered object's handle to -2, while
 * Erase leaves it alone.
 */
#include "core/HandleRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace
{
// The default -1 stands for no handle yet; a given number lets a test set up a clash.
struct Item : UniqueSnowflake
{
    explicit Item(int32_t handle = -1) { SetHandle(handle); }
};

TEST(HandleRegistryTest, LehmerSequenceFromSeedOne)
{
    HandleRegistry registry(1);
    EXPECT_EQ(registry.NewHandle(), 48271);
    // 48271 * 48271 = 2330089441, less the modulus 2147483647, gives 182605794.
    EXPECT_EQ(registry.NewHandle(), 182605794);
}

TEST(HandleRegistryTest, SeedIsClockModuloMersennePrimeAndZeroBecomesOne)
{
    // A state of 0 would multiply to 0 for ever, so a clock that is a multiple of 2147483647 is
    // turned into seed 1; 2147483648 leaves remainder 1 by itself.
    EXPECT_EQ(HandleRegistry::seedFromClock(0), 1u);
    EXPECT_EQ(HandleRegistry::seedFromClock(2147483647u), 1u);
    EXPECT_EQ(HandleRegistry::seedFromClock(2147483648u), 1u);
    EXPECT_EQ(HandleRegistry::seedFromClock(4294967295u), 1u); // 2 * (2^31-1) + 1
    EXPECT_EQ(HandleRegistry::seedFromClock(1700000000u), 1700000000u);
}

TEST(HandleRegistryTest, SameClockSecondGivesSameSequence)
{
    HandleRegistry a(1700000123u);
    HandleRegistry b(1700000123u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a.NewHandle(), b.NewHandle());
}

TEST(HandleRegistryTest, GeneratorStaysInsideOneToModulusMinusTwo)
{
    // The largest state maps to a value in range, and no state ever reaches 0.
    for (uint32_t state : {1u, 2u, 48271u, 2147483646u, 1073741823u, 16807u})
    {
        // The modulus is prime, so a state from 1 to 2147483646 times 48271 is not divisible by
        // it, and the next state stays in the same span.
        const uint32_t next = HandleRegistry::nextLehmer(state);
        EXPECT_GE(next, 1u);
        EXPECT_LE(next, 2147483646u);
    }
    HandleRegistry registry(1234567u);
    for (int i = 0; i < 10000; ++i)
    {
        const int32_t h = registry.NewHandle();
        ASSERT_GT(h, 0);
        ASSERT_LT(h, 2147483647);
    }
}

TEST(HandleRegistryTest, NewHandleSkipsTakenValuesAndKeepsTheSequence)
{
    HandleRegistry registry(1);
    Item holder(48271);
    registry.Register(&holder);
    // 48271 is taken, so the first draw is rejected and the second one given.
    EXPECT_EQ(registry.NewHandle(), 182605794);
}

TEST(HandleRegistryTest, RegisterFreeHandleInsertsUnchanged)
{
    HandleRegistry registry(1);
    Item item(7);
    registry.Register(&item);
    EXPECT_EQ(item.GetHandle(), 7);
    EXPECT_EQ(registry.Find(7), &item);
    EXPECT_EQ(registry.Get(7), &item);
    registry.Register(&item); // again: nothing changes
    EXPECT_EQ(item.GetHandle(), 7);
    EXPECT_EQ(registry.size(), 1u);
}

TEST(HandleRegistryTest, ClashMovesTheNewcomerToARandomHandle)
{
    HandleRegistry registry(1);
    Item holder(7);
    Item newcomer(7);
    registry.Register(&holder);
    EXPECT_TRUE(registry.IsHandleClash(&newcomer));
    EXPECT_FALSE(registry.IsHandleClash(&holder));
    // The object already registered keeps 7; the newcomer gets the first draw from seed 1.
    registry.Register(&newcomer);
    EXPECT_EQ(holder.GetHandle(), 7);
    EXPECT_EQ(newcomer.GetHandle(), 48271);
    EXPECT_EQ(registry.Find(7), &holder);
    EXPECT_EQ(registry.Find(48271), &newcomer);
    EXPECT_FALSE(registry.IsHandleClash(&newcomer));
}

TEST(HandleRegistryTest, NegativeHandlesGetAFreshHandleSoDeletionLeavesNothingBehind)
{
    HandleRegistry registry(1);
    // None of these negative numbers is accepted as a key. The object dies at the end of each
    // pass, so its entry must be gone by then, or the map would hold a dangling pointer.
    for (int32_t stray : {-1, -2, -5, INT32_MIN})
    {
        Item item(stray);
        registry.Register(&item);
        EXPECT_GT(item.GetHandle(), 0) << stray;
        EXPECT_EQ(registry.Find(item.GetHandle()), &item);
        EXPECT_EQ(registry.Find(stray), nullptr);
        registry.Unregister(&item);
        EXPECT_EQ(item.GetHandle(), -2);
        EXPECT_TRUE(registry.empty()) << stray;
    }
}

TEST(HandleRegistryTest, UnregisterRemovesOnlyItsOwnEntry)
{
    HandleRegistry registry(1);
    Item holder(7);
    registry.Register(&holder);

    Item impostor(7); // carries the number but was never registered under it
    // The entry under 7 points to holder, so it stays, but the impostor still loses its number.
    registry.Unregister(&impostor);
    EXPECT_EQ(registry.Find(7), &holder);
    EXPECT_EQ(impostor.GetHandle(), -2);

    registry.Unregister(&holder);
    EXPECT_EQ(registry.Find(7), nullptr);
    EXPECT_EQ(holder.GetHandle(), -2);
    registry.Unregister(&holder); // second call: nothing
    EXPECT_EQ(holder.GetHandle(), -2);

    Item fresh; // -1
    registry.Unregister(&fresh);
    EXPECT_EQ(fresh.GetHandle(), -1);
}

TEST(HandleRegistryTest, EraseKeepsTheObjectsNumber)
{
    HandleRegistry registry(1);
    Item item(12);
    registry.Register(&item);
    EXPECT_EQ(registry.Erase(99), 0u);
    // Erase works by number and returns how many entries went; the object is not touched.
    EXPECT_EQ(registry.Erase(12), 1u);
    EXPECT_EQ(item.GetHandle(), 12);
    EXPECT_EQ(registry.Find(12), nullptr);
}

TEST(HandleRegistryTest, SequentialModeFillsTheFirstGapInMapOrder)
{
    HandleRegistry registry(1);
    Item first;
    registry.RegisterWithNewHandle(&first, true);
    EXPECT_EQ(first.GetHandle(), 0);

    HandleRegistry dense(1);
    std::vector<std::unique_ptr<Item>> items;
    for (int32_t h : {0, 1, 2})
    {
        items.push_back(std::make_unique<Item>(h));
        dense.Register(items.back().get());
    }
    // Only a map whose iteration order is 0, 1, 2 gives 3; any other order
    // gives the first position whose entry differs, and Register repairs a clash.
    Item next;
    dense.RegisterWithNewHandle(&next, true);
    EXPECT_EQ(dense.Find(next.GetHandle()), &next);
    EXPECT_EQ(dense.size(), 4u);
    std::set<int32_t> handles;
    for (auto& item : items)
        handles.insert(item->GetHandle());
    handles.insert(next.GetHandle());
    EXPECT_EQ(handles.size(), 4u);
}

TEST(HandleRegistryTest, RandomRegisterWithNewHandleDrawsFromTheGenerator)
{
    HandleRegistry registry(1);
    Item item(5);
    // The 5 the item came with is not used, although it is free; the first draw overwrites it.
    registry.RegisterWithNewHandle(&item, false);
    EXPECT_EQ(item.GetHandle(), 48271);
    EXPECT_EQ(registry.Find(48271), &item);
}
} // namespace
