// A plug's wire list keeps the wires in the order they were made through every change, whether
// they sit inside the list or in storage of its own.

#include "engine/PlugList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
// Distinct addresses to stand for plugs; never dereferenced.
UPlug* plugAt(std::vector<char>& arena, size_t i)
{
    return reinterpret_cast<UPlug*>(&arena[i]);
}

void expectSame(const PlugList& list, const std::vector<UPlug*>& model)
{
    ASSERT_EQ(list.size(), model.size());
    EXPECT_EQ(list.empty(), model.empty());
    EXPECT_TRUE(list == model);
    EXPECT_EQ(static_cast<std::vector<UPlug*>>(list), model);
    if (!model.empty())
    {
        EXPECT_EQ(list.front(), model.front());
        EXPECT_EQ(list.back(), model.back());
    }
}
} // namespace

TEST(PlugList, KeepsTheOrderOfItsWiresThroughEveryChange)
{
    std::vector<char> arena(64);
    for (size_t count : {0u, 1u, 2u, 3u, 5u, 9u})
    {
        SCOPED_TRACE(count);
        PlugList list;
        std::vector<UPlug*> model;
        for (size_t i = 0; i < count; ++i)
        {
            list.push_back(plugAt(arena, i));
            model.push_back(plugAt(arena, i));
            expectSame(list, model);
        }
        if (count > 1)
        {
            // Out of the middle, then the first.
            list.erase(list.begin() + 1);
            model.erase(model.begin() + 1);
            expectSame(list, model);
            list.erase(list.begin());
            model.erase(model.begin());
            expectSame(list, model);
        }
        auto odd = [&](const UPlug* p) { return (reinterpret_cast<const char*>(p) - arena.data()) % 2 == 1; };
        const size_t removed = list.erase_if(odd);
        EXPECT_EQ(removed, static_cast<size_t>(std::count_if(model.begin(), model.end(), odd)));
        std::erase_if(model, odd);
        expectSame(list, model);
        // Still growing after removals.
        for (size_t i = 20; i < 20 + count; ++i)
        {
            list.push_back(plugAt(arena, i));
            model.push_back(plugAt(arena, i));
        }
        expectSame(list, model);
        list.clear();
        model.clear();
        expectSame(list, model);
        list.push_back(plugAt(arena, 40));
        list.push_back(plugAt(arena, 41));
        list.push_back(plugAt(arena, 42));
        expectSame(list, {plugAt(arena, 40), plugAt(arena, 41), plugAt(arena, 42)});
    }
}
