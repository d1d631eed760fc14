/*
 * Checks an observable value: a State tells its attached StateRefs and its observers when set
 * brings a different value, and a StateTypeConverter ties two states of different types together.
 * An attached reference is listed by address in the state's refs, so attaching, detaching, copying
 * and destroying must keep that list exact, or a later set would call a dead object.
 */
#include "core/FormsState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using gmpi_forms::State;
using gmpi_forms::StateRef;
using gmpi_forms::StateTypeConverter;

TEST(FormsState, OneChangeRunsReferenceCallbacksInAttachOrderThenObserversById)
{
    State<int> state;
    std::vector<std::string> calls;
    // Declared after the state and so destroyed before it, since a reference takes itself off the
    // state's list when it dies.
    StateRef<int> r1, r2;
    r1.attach(&state);
    r2.attach(&state);
    r1.addCallback([&] { calls.push_back("r1c1"); });
    r1.addCallback([&] { calls.push_back("r1c2"); });
    r2.addCallback([&] { calls.push_back("r2c1"); });
    r2.addCallback([&] { calls.push_back("r2c2"); });
    EXPECT_EQ(0, state.addObserver([&] { calls.push_back("o0"); }));
    EXPECT_EQ(1, state.addObserver([&] { calls.push_back("o1"); }));

    state.set(5);
    EXPECT_EQ(5, state.value);
    EXPECT_EQ((std::vector<std::string>{"r1c1", "r1c2", "r2c1", "r2c2", "o0", "o1"}), calls);

    calls.clear();
    state.set(5);
    EXPECT_TRUE(calls.empty()) << "an unchanged value tells nobody";
}

TEST(FormsState, FloatStatesCompareByOrdering)
{
    State<float> state{1.0f};
    int told = 0;
    state.addObserver([&] { ++told; });
    state.set(1.0f);
    EXPECT_EQ(0, told);
    state.set(2.0f);
    EXPECT_EQ(1, told);
    // A NaN is neither less nor greater than anything: it counts as unchanged.
    state.set(std::nanf(""));
    EXPECT_EQ(1, told);
    EXPECT_EQ(2.0f, state.value);
}

TEST(FormsState, DetachRemovesEveryOccurrenceAndKeepsTheOthersInOrder)
{
    State<int> state;
    StateRef<int> a, b, c;
    a.attach(&state);
    b.attach(&state);
    c.attach(&state);
    state.refs.push_back(&b); // listed twice
    b.detach();
    EXPECT_EQ((std::vector<StateRef<int>*>{&a, &c}), state.refs);
    EXPECT_EQ(nullptr, b.state);
}

TEST(FormsState, ReferenceDetachesWhenDestroyedAndCopiesAreNotListed)
{
    State<std::string> state;
    int told = 0;
    {
        StateRef<std::string> ref;
        ref.attach(&state);
        ref.addCallback([&] { ++told; });
        {
            // The copy shares the state pointer but is not in refs, so its destructor must leave
            // the entry of the original alone.
            StateRef<std::string> copy(ref);
            EXPECT_EQ(&state, copy.state);
            EXPECT_EQ(1u, state.refs.size());
        }
        EXPECT_EQ(1u, state.refs.size()) << "destroying the copy removed the original";
        state.set("x");
        EXPECT_EQ(1, told);
    }
    EXPECT_TRUE(state.refs.empty());
    state.set("y"); // no dangling reference
    EXPECT_EQ(1, told);
}

TEST(FormsState, ReattachMovesTheReferenceToTheNewState)
{
    State<int> first, second;
    StateRef<int> ref;
    ref.attach(&first);
    // A second attach also takes the reference off the old state's list, so ref.set writes to
    // second and first keeps its 0.
    ref.attach(&second);
    EXPECT_TRUE(first.refs.empty());
    ASSERT_EQ(1u, second.refs.size());
    ref.set(3);
    EXPECT_EQ(3, second.value);
    EXPECT_EQ(0, first.value);
}

TEST(FormsState, ConverterKeepsBothSidesInStepAndTheEchoStops)
{
    State<std::wstring> text{L"0"};
    int textChanges = 0;
    text.addObserver([&] { ++textChanges; });

    StateTypeConverter<std::wstring, bool> converter;
    converter.source.attach(&text);
    converter.toConverted = [](const std::wstring& s) { return s == L"1"; };
    converter.toSource = [](const bool& b) { return std::wstring(b ? L"1" : L"0"); };
    converter.init();
    EXPECT_FALSE(converter.converted.value);

    // The change runs through toSource to text, and the text change comes back through toConverted
    // as true again. That equals the present value, so it stops there and the observer counts one
    // change.
    converter.converted.set(true);
    EXPECT_EQ(L"1", text.value);
    EXPECT_TRUE(converter.converted.value);
    EXPECT_EQ(1, textChanges);

    text.set(L"0");
    EXPECT_FALSE(converter.converted.value);
    EXPECT_EQ(2, textChanges);
}
