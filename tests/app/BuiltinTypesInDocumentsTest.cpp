// What the document does by type id, on the types the built-in modules register: the I/O a
// patch needs, and how the sound I/O modules take another module's place.

#include "document/ProjectFileTestSupport.h"

#include "document/CLine2.h"
#include "document/IPlug.h"
#include "moduledb/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace doctest;

namespace
{
Module_Info* productType(const wchar_t* id)
{
    Module_Info* type = ModuleRegistry::instance().findModule(id);
    if (!type)
        throw std::runtime_error("no built-in type " + narrow(id));
    return type;
}

// The test types a test registers leave the registry with it: other tests here compare the
// registry with what the program lists.
struct TestTypes
{
    ~TestTypes()
    {
        for (const wchar_t* id : ids)
            ModuleRegistry::instance().removeModule(id);
    }
    std::vector<const wchar_t*> ids;
};
} // namespace

TEST(BuiltinTypesInDocuments, IoNeedsByTypeUnlessInactive)
{
    DocumentFixture fx;
    CUG* soundOut = fx.add(productType(L"Sound Out"));
    fx.add(productType(L"Wave Recorder"));
    int bits = 0;
    fx.master()->GetIoNeeds(bits);
    EXPECT_EQ(bits, 8 | 1);
    soundOut->SetMuted(true);
    bits = 0;
    fx.master()->GetIoNeeds(bits);
    EXPECT_EQ(bits, 1);
    fx.add(productType(L"Sound In"));
    fx.add(productType(L"MIDI In"));
    bits = 0;
    fx.master()->GetIoNeeds(bits);
    EXPECT_EQ(bits, 4 | 2 | 1);
}

TEST(BuiltinTypesInDocuments, SoundIoTypesIgnorePinNamesWhenTheyReplaceAModule)
{
    // The first pin of "Sound In" takes the name of what it is wired to ("Audio In"), which is
    // the second old output's name: were names counted, that output would join the first pin
    // too, but only position decides.
    TestTypes types{{L"Test Sink", L"Test Two Outputs"}};
    DocumentFixture fx;
    Module_Info* sink = testType(L"Test Sink", 0x100, {}, {{L"Audio In", 0, 5}});
    CUG* old = fx.add(testType(L"Test Two Outputs", 0x100, {}, {{L"Xq", 1, 5}, {L"Audio In", 1, 5}}));
    CUG* a = fx.add(sink);
    CUG* b = fx.add(sink);
    fx.connect(old, 0, a, 0);
    fx.connect(old, 1, b, 0);
    CUG* replacement = fx.master()->ReplaceModule(old, L"Sound In");
    ASSERT_NE(replacement, nullptr);
    ASSERT_GE(replacement->GetPlugCount(), 2);
    EXPECT_EQ(replacement->GetPlug(0)->GetName(), L"Audio In");
    ASSERT_EQ(replacement->GetPlug(0)->GetConnectionCount(), 1);
    ASSERT_EQ(replacement->GetPlug(1)->GetConnectionCount(), 1);
    EXPECT_EQ(replacement->GetPlug(0)->GetConnections().front()->GetTo()->GetModule(), a);
    EXPECT_EQ(replacement->GetPlug(1)->GetConnections().front()->GetTo()->GetModule(), b);
}
