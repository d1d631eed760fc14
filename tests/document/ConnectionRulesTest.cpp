// The connection test: every refusal sentence and the allowed cases.

#include "DocumentTestSupport.h"

#include "document/CLine2.h"
#include "document/CPlug4.h"

#include <gtest/gtest.h>

using namespace doctest;

namespace
{
// One row of the table. The names are looked up on module a for from and on module b for to, and
// message is the exact text the answer must leave behind, which is empty for an allowed pair.
struct ConnectionCase
{
    const wchar_t* from;
    const wchar_t* to;
    bool allowed;
    const wchar_t* message;
};

// Compared whole with the message CanConnect fills in, so wording, spacing and punctuation must
// match it to the character.
const wchar_t* const directionMessage =
    L"Can't connect. An output must go to an input (plugs on the left = Inputs, right = Outputs";
const wchar_t* const typeMessage = L"Can't connect these plug types directly (e.g. you can't connect a voltage pin "
                                   L"to a filename). Consider using a converter module.";

class ConnectionRules : public ::testing::Test
{
protected:
    // Both modules have the same type, so a pin name used in a test exists on either side. They
    // are new for each test, so no wire carries over.
    void SetUp() override
    {
        a = fx.add(kitchenSinkType());
        b = fx.add(kitchenSinkType());
    }
    // CanConnect is called on a CPlug4, hence the cast. A missing name or a pin of another class
    // gives null, which ask reports.
    CPlug4* pinA(const wchar_t* name) { return dynamic_cast<CPlug4*>(a->GetPlugByName(name)); }
    IPlug* pinB(const wchar_t* name) { return b->GetPlugByName(name); }
    // Uses EXPECT because ASSERT can't be used in a function that returns a value. The && chain
    // then keeps a null pin from being dereferenced and answers false.
    bool ask(CPlug4* from, IPlug* to, std::wstring& message)
    {
        EXPECT_NE(from, nullptr);
        EXPECT_NE(to, nullptr);
        return from && to && from->CanConnect(to, message);
    }

    DocumentFixture fx;
    CUG* a = nullptr;
    CUG* b = nullptr;
};
} // namespace

TEST_F(ConnectionRules, TableOfPinPairsBetweenTwoModules)
{
    // The rows only ask and never make a wire, so an input named in several rows stays free and
    // the order of the rows doesn't matter.
    const ConnectionCase cases[] = {
        {L"Float Out", L"Int In", true, L""},
        {L"Float Out", L"Float In", true, L""},
        {L"Audio Out", L"Int In", true, L""},
        {L"Audio Out", L"Audio In", true, L""},
        {L"Int Out", L"Float In", true, L""},
        {L"Double Out", L"Float In", false, typeMessage},
        {L"Audio Out", L"MIDI In", false, typeMessage},
        {L"Float In", L"Int In", false, directionMessage},
        {L"Float Out", L"Double Out", false, directionMessage},
        {L"Float Out", L"G Float In", false, L"Can't connect different plug types (GUI->DSP)"},
        {L"G Float Out", L"Float In", false, L"Can't connect different plug types (GUI->DSP)"},
        {L"G Float Out", L"G Float In", true, L""},
        {L"G Float Out", L"G Class Any In", true, L""},
        {L"G Class Any Out", L"G Class Other In", false, typeMessage},
        {L"G Class Other Out", L"G Class Other In", true, L""},
        {L"G Class Other Out", L"G Class Any In", true, L""},
        {L"G Int Out", L"G Text In", true, L""},
        {L"G Float Out", L"G Text In", false, typeMessage},
        {L"G Int Out", L"G Enum In", false, typeMessage},
        {L"Enum Out", L"Enum In Short", true, L""},
    };
    for (const auto& c : cases)
    {
        // Starts with text in it, so an allowed row also proves that CanConnect empties the
        // message.
        std::wstring message = L"stale";
        const bool allowed = ask(pinA(c.from), pinB(c.to), message);
        // The names are narrowed one character at a time for the failure text, which works because
        // they are plain ASCII.
        EXPECT_EQ(allowed, c.allowed) << std::string(c.from, c.from + wcslen(c.from)) << " -> "
                                      << std::string(c.to, c.to + wcslen(c.to));
        EXPECT_EQ(message, c.message) << std::string(c.from, c.from + wcslen(c.from));
    }
}

TEST_F(ConnectionRules, APinAskedAboutItselfIsRefusedSilently)
{
    std::wstring message = L"stale";
    // Both arguments are the same plug object, and this case leaves the message empty, unlike two
    // different pins of one module.
    EXPECT_FALSE(ask(pinA(L"Float Out"), pinA(L"Float Out"), message));
    EXPECT_EQ(message, L"");
}

TEST_F(ConnectionRules, TwoPinsOfOneModuleAreRefusedEvenWhenDirectionsFit)
{
    std::wstring message;
    // An output to an input of a matching type, so only the shared module can be the reason for
    // refusal.
    EXPECT_FALSE(ask(pinA(L"Float Out"), pinA(L"Float In"), message));
    EXPECT_EQ(message, L"Can't connect module to itself.");
}

TEST_F(ConnectionRules, AnInputThatHasAWireRefusesASecondUnlessItIsAudioOrMidi)
{
    // The fixture's connect takes plug positions, so each pin is turned back into its index on its
    // own module.
    ASSERT_NE(fx.connect(a, a->GetPlugIndex(pinA(L"Float Out")), b, b->GetPlugIndex(pinB(L"Float In"))), nullptr);
    CUG* c = fx.add(kitchenSinkType());

    std::wstring message;
    auto* taken = dynamic_cast<CPlug4*>(pinB(L"Float In"));
    // The wired input is asked about a new output. The text depends on which side is asked: here
    // it speaks of "one output", while below, with the output asked about the same input, it
    // speaks of "one input".
    EXPECT_FALSE(taken->CanConnect(c->GetPlugByName(L"Float Out"), message));
    EXPECT_EQ(message, L"This type of plug accepts only one output");

    auto* otherOut = dynamic_cast<CPlug4*>(c->GetPlugByName(L"Float Out"));
    EXPECT_FALSE(otherOut->CanConnect(taken, message));
    EXPECT_EQ(message, L"This type of plug accepts only one input");

    // An output never refuses for this reason; audio inputs take any number.
    EXPECT_TRUE(ask(pinA(L"Float Out"), pinB(L"Float In 2"), message)) << std::string(message.begin(), message.end());
    ASSERT_NE(fx.connect(a, a->GetPlugIndex(pinA(L"Audio Out")), b, b->GetPlugIndex(pinB(L"Audio In"))), nullptr);
    auto* cAudio = dynamic_cast<CPlug4*>(c->GetPlugByName(L"Audio Out"));
    // The audio input already holds the wire from a, yet a second source is accepted.
    EXPECT_TRUE(cAudio->CanConnect(pinB(L"Audio In"), message));
}

TEST_F(ConnectionRules, TheSamePairTwiceIsRefused)
{
    // Audio pins are used because a wired Float In would be refused for being taken, which would
    // hide the check for a repeated pair.
    ASSERT_NE(fx.connect(a, a->GetPlugIndex(pinA(L"Audio Out")), b, b->GetPlugIndex(pinB(L"Audio In"))), nullptr);
    std::wstring message;
    EXPECT_FALSE(ask(pinA(L"Audio Out"), pinB(L"Audio In"), message));
    EXPECT_EQ(message, L"These two plugs are already connected");
}

TEST_F(ConnectionRules, EnumListsAreComparedOnlyOnceTheOutputSideHasAWire)
{
    std::wstring message;
    // The same question gets two answers in this test: allowed here while Enum Out has no wire,
    // and refused below once it has one.
    EXPECT_TRUE(ask(pinA(L"Enum Out"), pinB(L"Enum In Short"), message));
    // Wired to a three-item list, the output now carries three values.
    ASSERT_NE(fx.connect(a, a->GetPlugIndex(pinA(L"Enum Out")), b, b->GetPlugIndex(pinB(L"Enum In"))), nullptr);
    EXPECT_FALSE(ask(pinA(L"Enum Out"), pinB(L"Enum In Short"), message));
    EXPECT_EQ(message, L"These plug's lists are not compatible");
    // Same values under other texts pass.
    CUG* c = fx.add(kitchenSinkType());
    EXPECT_TRUE(ask(pinA(L"Enum Out"), c->GetPlugByName(L"Enum In"), message));
}

TEST_F(ConnectionRules, PinsInDifferentContainersAreRefused)
{
    CContainer* inner = fx.addContainer();
    ASSERT_NE(inner, nullptr);
    // The insider lives in inner while a does not, so the pins would fit in type and direction but
    // not in place.
    CUG* insider = fx.add(kitchenSinkType(), inner);
    std::wstring message;
    EXPECT_FALSE(ask(pinA(L"Float Out"), insider->GetPlugByName(L"Float In"), message));
    EXPECT_EQ(message, L"Can't connect modules in different containers.");
    // And the container refuses to make such a wire even when asked directly.
    EXPECT_EQ(pinA(L"Float Out")->Connect(insider->GetPlugByName(L"Float In"), -1), nullptr);
}

TEST_F(ConnectionRules, AnUndecidedContainerPinConnectsToAnyKindOfPin)
{
    CContainer* inner = fx.addContainer();
    ASSERT_NE(inner, nullptr);
    // The last plug of a new container is its spare one, and the IsAdaptive check guards that
    // assumption before the loop relies on it.
    auto* spare = dynamic_cast<CPlug4*>(inner->GetPlugs().back());
    ASSERT_TRUE(spare->IsAdaptive());
    std::wstring message;
    // The names mix outputs with inputs and GUI pins with others. No wire is made, so the spare
    // pin is still undecided at each step.
    for (const wchar_t* name : {L"Float Out", L"Float In", L"G Class Any In", L"MIDI In", L"Double Out"})
        EXPECT_TRUE(spare->CanConnect(pinA(name), message)) << std::string(name, name + wcslen(name));
}
