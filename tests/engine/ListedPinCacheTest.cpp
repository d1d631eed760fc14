// Helper modules made by the thousand (feedback-delay pairs) take their plugs from pins their class
// listed once: each plug must be what the module's own listing gives, bound to its own members.

#include "TestModules.h"

#include "engine/ListedPinCache.h"
#include "engine/UPlug.h"
#include "moduledb/InterfaceObjectArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wbtest;

namespace
{
std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The module's plugs against the pins it lists now, and the cached descriptions against them too.
void expectPlugsAsListed(ug_base& module)
{
    const ListedPinCache* cache = module.CachedPins();
    ASSERT_NE(cache, nullptr);
    ASSERT_TRUE(cache->Fits(module));
    InterfaceObjectArray pins;
    module.ListPins(pins);
    ASSERT_EQ(cache->size(), pins.size());
    ASSERT_EQ(module.plugs.size(), pins.size());
    for (size_t i = 0; i < pins.size(); ++i)
    {
        SCOPED_TRACE("pin " + std::to_string(i));
        const InterfaceObject& listed = *pins[i];
        const InterfaceObject& cached = cache->Pin(i);
        EXPECT_EQ(cached.getName(), listed.getName());
        EXPECT_EQ(cached.getDirection(), listed.getDirection());
        EXPECT_EQ(cached.getDatatype(), listed.getDatatype());
        EXPECT_EQ(cached.getDefault(), listed.getDefault());
        EXPECT_EQ(cached.getFlags(), listed.getFlags());
        EXPECT_EQ(cached.getNotes(), listed.getNotes());
        EXPECT_EQ(cached.getHostControl(), listed.getHostControl());
        EXPECT_EQ(cached.getParameterId(), listed.getParameterId());
        EXPECT_EQ(cache->VariableIn(module, i), listed.getVariableAddress());
        EXPECT_EQ(cache->BufferMemberIn(module, i), listed.getBufferMember());

        const UPlug expected(&module, listed);
        const UPlug& plug = *module.plugs[i];
        EXPECT_EQ(plug.direction, expected.direction);
        EXPECT_EQ(plug.datatype, expected.datatype);
        EXPECT_EQ(plug.pinId, static_cast<int32_t>(i));
        // A plug without a bound variable gets storage of its own when it is made.
        if (listed.getVariableAddress())
        {
            EXPECT_EQ(plug.valuePtr, listed.getVariableAddress());
        }
        EXPECT_EQ(plug.boundMember, expected.boundMember);
        // Storage made for the plug afterwards may add its own flag.
        EXPECT_EQ(plug.flags & ~PF_OWNS_STORAGE, expected.flags);
    }
}
} // namespace

TEST(ListedPinCache, BothHalvesOfEveryFeedbackDelayGetThePlugsTheyList)
{
    const wchar_t* const types[] = {
        L"Feedback Delay",           L"Feedback Delay - MIDI",     L"WB Feedback Delay - Float",
        L"WB Feedback Delay - Int",  L"WB Feedback Delay - Text",  L"WB Feedback Delay - Double",
        L"WB Feedback Delay - Bool", L"WB Feedback Delay - Int64", L"WB Feedback Delay - Blob",
    };
    EngineFixture f;
    for (const wchar_t* type : types)
    {
        SCOPED_TRACE(narrow(type));
        // Two pairs of each kind: the second is made from the cache the first filled.
        for (int pair = 0; pair < 2; ++pair)
        {
            ug_base* inHalf = f.AddRegistered(type);
            ASSERT_NE(inHalf, nullptr);
            const size_t before = f.container->front()->modules.size();
            inHalf->InsertHelperModules();
            ASSERT_EQ(f.container->front()->modules.size(), before + 1);
            ug_base* outHalf = f.container->front()->modules.back();
            ASSERT_NE(typeid(*outHalf), typeid(*inHalf));
            expectPlugsAsListed(*inHalf);
            expectPlugsAsListed(*outHalf);
        }
    }
}

TEST(ListedPinCache, FitsOnlyItsOwnClass)
{
    EngineFixture f;
    ug_base* inHalf = f.AddRegistered(L"Feedback Delay");
    ASSERT_NE(inHalf, nullptr);
    inHalf->InsertHelperModules();
    ug_base* outHalf = f.container->front()->modules.back();
    ASSERT_NE(inHalf->CachedPins(), nullptr);
    EXPECT_TRUE(inHalf->CachedPins()->Fits(*inHalf));
    EXPECT_FALSE(inHalf->CachedPins()->Fits(*outHalf));
    EXPECT_FALSE(outHalf->CachedPins()->Fits(*inHalf));
}
