/*
 * Checks the table that creates objects from a numeric class id. A registration object enters its
 * class under the id when constructed and takes the entry out when destroyed, so the table follows
 * the lifetime of these objects. CreateObject looks an id up and makes a new object, and
 * createPersistentObject adds a check of the wanted base type.
 */
#include "core/PersistanceRegistry.h"

#include <gtest/gtest.h>

namespace
{
// Two sides with their own bases, as the editor and the engine have.
struct EditorSide : PersistentObject
{
};
struct EngineSide : PersistentObject
{
};
struct EditorFloat : EditorSide
{
    int tag = 6;
};
struct EngineFloat : EngineSide
{
    int tag = 22;
};
// Stands in for a class that tries to take an id already in use.
struct Intruder : EngineSide
{
};

// Ids far from the program's own, so these never meet a real registration.
constexpr int32_t editorId = 9006;
constexpr int32_t engineId = 9022;

// Being at namespace scope, these two are registered before the tests run and stay until the
// program ends.
PersistanceRegister<EditorFloat, editorId> editorRegistration;
PersistanceRegister<EngineFloat, engineId> engineRegistration;

TEST(PersistanceRegisterTest, CreatesANewObjectOfTheRegisteredClass)
{
    auto first = PersistanceRegister_base::CreateObject(engineId);
    auto second = PersistanceRegister_base::CreateObject(engineId);
    ASSERT_NE(dynamic_cast<EngineFloat*>(first.get()), nullptr);
    // Both objects are alive here, so different addresses prove that each call made its own.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(dynamic_cast<EngineFloat*>(first.get())->tag, 22);
}

TEST(PersistanceRegisterTest, UnknownIdGivesNull)
{
    for (int32_t id : {5, 7, -1, 9999, INT32_MIN, INT32_MAX})
        EXPECT_EQ(PersistanceRegister_base::CreateObject(id), nullptr) << id;
}

TEST(PersistanceRegisterTest, SecondRegistrationOfAnIdIsRefusedAndTheFirstStays)
{
    EXPECT_TRUE(engineRegistration.isRegistered());
    {
        // The id belongs to EngineFloat already, so this one gets no entry, and its destructor
        // must not remove the entry of the first.
        PersistanceRegister<Intruder, engineId> late;
        EXPECT_FALSE(late.isRegistered());
        EXPECT_NE(dynamic_cast<EngineFloat*>(PersistanceRegister_base::CreateObject(engineId).get()), nullptr);
    }
    // The refused one going away takes nothing with it.
    EXPECT_NE(dynamic_cast<EngineFloat*>(PersistanceRegister_base::CreateObject(engineId).get()), nullptr);
    EXPECT_EQ(PersistanceRegister_base::GetRegistry().at(engineId), &engineRegistration);
}

TEST(PersistanceRegisterTest, RegistrationThatGoesAwayLeavesNoEntry)
{
    {
        // The inner scope ends the registration, after which the id must be unknown again and no
        // pointer to the dead object may remain.
        PersistanceRegister<Intruder, 9100> shortLived;
        EXPECT_TRUE(shortLived.isRegistered());
        EXPECT_NE(PersistanceRegister_base::CreateObject(9100), nullptr);
    }
    EXPECT_EQ(PersistanceRegister_base::CreateObject(9100), nullptr);
}

TEST(PersistanceRegisterTest, TypedCreationRefusesTheOtherSidesClasses)
{
    EXPECT_NE(createPersistentObject<EditorSide>(editorId), nullptr);
    // The id is known, but its class does not derive from EditorSide, so the result is null, just
    // as for an unknown id.
    EXPECT_EQ(createPersistentObject<EditorSide>(engineId), nullptr);
    EXPECT_NE(createPersistentObject<EngineSide>(engineId), nullptr);
    EXPECT_EQ(createPersistentObject<EngineSide>(12345), nullptr);
}
} // namespace
