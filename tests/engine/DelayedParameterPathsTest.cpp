// Paths from a parameter setter into a MIDI-CV redirect or an automator, marked when the top
// container finishes its build: the modules on the path get the delayed-path flag and the setter's
// plug moves to the container's delayed setter, which delivers a block later.

#include "TestModules.h"

#include "engine/ug_patch_param_setter.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
// A setter output for the host control, feeding `destination`.
UPlug* setterOutputTo(ug_patch_param_setter* setter, ug_container* container, int32_t hostControl, UPlug* destination)
{
    // Appends a plug to the setter's list, which the next line reads from the end, so nothing else
    // may add a plug to this setter in between.
    setter->ConnectHostControl(container, hostControl, destination);
    return setter->plugs.back();
}

TEST(DelayedParameterPaths, TopContainerMarksPathsIntoRedirectsAndAutomators)
{
    // Both end flags must give the same result. The engine is built anew in each pass, because the
    // build moves a plug and sets flags that would carry over.
    for (const uint32_t endFlag : {uint32_t{UGF_MIDI_CV_REDIRECT}, uint32_t{UGF_PATCH_AUTOMATOR}})
    {
        SCOPED_TRACE(endFlag);
        EngineFixture engine;
        ug_container* top = engine.container.get();
        ug_patch_param_setter* setter = top->GetParameterSetter();
        ASSERT_NE(setter, nullptr);

        auto* middle = engine.Add<RecordingModule>();
        auto* end = engine.Add<RecordingModule>();
        // The flag is set by hand on a plain recording module, so the flag, not the module's
        // class, makes it the end of a path.
        end->flags |= endFlag;
        auto* elsewhere = engine.Add<RecordingModule>();
        auto* middleIn = middle->AddTestPlug(DR_IN, DT_FLOAT);
        UPlug* onPath = setterOutputTo(setter, top, 20, middleIn);
        // Completes the chain setter, middle, end. The redirect or automator is two wires from the
        // setter, so marking only its direct neighbour would not do.
        end->Connect(middle->AddTestPlug(DR_OUT, DT_FLOAT), end->AddTestPlug(DR_IN, DT_FLOAT));
        // The control case: a second plug of the same setter, whose module leads to no flagged
        // end.
        UPlug* offPath = setterOutputTo(setter, top, 22, elsewhere->AddTestPlug(DR_IN, DT_FLOAT));

        // Comes after all the wiring, since the paths are found from the connections that exist
        // when the build finishes.
        top->PostBuildStuff(false);

        EXPECT_TRUE(end->flags & UGF_DELAYED_PARAMETER_PATH);
        EXPECT_TRUE(middle->flags & UGF_DELAYED_PARAMETER_PATH);
        EXPECT_FALSE(elsewhere->flags & UGF_DELAYED_PARAMETER_PATH);
        // The path starts at the setter, yet the setter itself stays unmarked; only the modules
        // behind it get the flag.
        EXPECT_FALSE(setter->flags & UGF_DELAYED_PARAMETER_PATH);

        ug_patch_param_setter* delayed = top->delayedParameterSetter;
        ASSERT_NE(delayed, nullptr);
        EXPECT_NE(delayed, setter);
        EXPECT_EQ(onPath->owner, delayed);
        // Owner, index and plug list must agree after the move: looking up the plug's index in the
        // new owner has to return this same plug.
        EXPECT_EQ(delayed->GetPlug(onPath->index), onPath);
        EXPECT_TRUE(onPath->flags & 0x800) << "handed-over plugs deliver a block later";
        EXPECT_EQ(middleIn->connections, std::vector<UPlug*>{onPath}) << "the wire stays";
        EXPECT_EQ(offPath->owner, setter) << "a plug off the path stays with its setter";
    }
}

TEST(DelayedParameterPaths, NestedContainersAreWalkedWithinTheirOwnPatchManager)
{
    EngineFixture engine;
    ug_container* top = engine.container.get();
    auto* inner = new ug_container();
    engine.Adopt(inner);
    // Makes the inner container its own patch manager, which is the border the walk may not cross.
    inner->patchManagerContainer = inner;

    auto* redirect = new RecordingModule();
    redirect->audioMaster = &engine.master;
    redirect->patchManagerContainer = inner;
    inner->AddUG(redirect);
    redirect->flags |= UGF_MIDI_CV_REDIRECT;
    auto* innerSource = new RecordingModule();
    innerSource->audioMaster = &engine.master;
    innerSource->patchManagerContainer = inner;
    inner->AddUG(innerSource);
    auto* outerSource = engine.Add<RecordingModule>(); // the top container's patch manager

    redirect->Connect(innerSource->AddTestPlug(DR_OUT, DT_FLOAT), redirect->AddTestPlug(DR_IN, DT_FLOAT));
    // The redirect has two sources that differ only in their patch manager, so the different marks
    // below can come from nothing else.
    redirect->Connect(outerSource->AddTestPlug(DR_OUT, DT_FLOAT), redirect->AddTestPlug(DR_IN, DT_FLOAT));

    top->PostBuildStuff(false);

    EXPECT_TRUE(redirect->flags & UGF_DELAYED_PARAMETER_PATH);
    EXPECT_TRUE(innerSource->flags & UGF_DELAYED_PARAMETER_PATH);
    EXPECT_FALSE(outerSource->flags & UGF_DELAYED_PARAMETER_PATH) << "another patch manager's module";
}
} // namespace
