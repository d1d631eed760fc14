// Handle references, aliases, pin references and positions as verbs read them.

#include "cli/VerbArguments.h"
#include "cli/RunContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{
// The context is built from the three members above it, so they must stay declared before it:
// members are initialized in declaration order.
struct Fixture
{
    std::ostringstream json;
    std::ostringstream log;
    CommandLineOptions options;
    RunContext context{json, log, options};
};
} // namespace

TEST(RunContext, AliasesNameTheLatestTheCountedAndTheNamedObjects)
{
    Fixture f;
    // An empty name adds no named alias, so 100 is reached as "$1" only, while 200 answers to
    // "$2", "$osc" and, being the latest, "$$".
    f.context.registerAliases(100, "");
    f.context.registerAliases(200, "osc");
    int32_t handle = 0;
    struct Case
    {
        const char* reference;
        bool ok;
        int32_t handle;
    };
    // Without "$" the text is read as a number: leading space and trailing letters are tolerated
    // ("12abc" gives 12), but a value beyond int32_t is refused, and so is a bare alias name such
    // as "osc".
    const Case cases[] = {
        {"$1", true, 100},   {"$2", true, 200},         {"$$", true, 200}, {"$osc", true, 200}, {"$3", false, 0},
        {"$nope", false, 0}, {"$", false, 0},           {"", false, 0},    {"12abc", true, 12}, {" -4", true, -4},
        {"x", false, 0},     {"99999999999", false, 0}, {"osc", false, 0},
    };
    for (const auto& c : cases)
    {
        // No case expects -777, so a handle left over from the case before cannot pass for a
        // result.
        handle = -777;
        EXPECT_EQ(f.context.resolveHandle(c.reference, handle), c.ok) << c.reference;
        if (c.ok)
        {
            EXPECT_EQ(handle, c.handle) << c.reference;
        }
    }
    // Only registrations count; the lookups above leave the number alone.
    EXPECT_EQ(f.context.createdCount, 2);

    // A later object takes "$$" and a reused name; the counted names stay.
    f.context.registerAliases(300, "osc");
    ASSERT_TRUE(f.context.resolveHandle("$osc", handle));
    EXPECT_EQ(handle, 300);
    ASSERT_TRUE(f.context.resolveHandle("$1", handle));
    EXPECT_EQ(handle, 100);
    ASSERT_TRUE(f.context.resolveHandle("$3", handle));
    EXPECT_EQ(handle, 300);
}

TEST(RunContext, JsonIsWrittenOnlyInJsonMode)
{
    Fixture quiet;
    quiet.context.writeJson("{}");
    EXPECT_EQ(quiet.json.str(), "");

    std::ostringstream json, log;
    CommandLineOptions options;
    options.jsonMode = true;
    RunContext context(json, log, options);
    context.writeJson("{\"a\":1}");
    // The line break comes from writeJson, not from the caller's text.
    EXPECT_EQ(json.str(), "{\"a\":1}\n");
    EXPECT_EQ(log.str(), "");
}

TEST(VerbArguments, PinReferences)
{
    Fixture f;
    f.context.registerAliases(42, "osc");
    struct Case
    {
        const char* text;
        bool ok;
        int32_t handle;
        const char* pin;
    };
    // The first colon splits the text, so "7:a:b" gives handle 7 and pin "a:b". An empty pin is
    // accepted, but the part before the colon must resolve as a handle.
    const Case cases[] = {
        {"$osc:Audio Out", true, 42, "Audio Out"},
        {"7:3", true, 7, "3"},
        {"7:", true, 7, ""},
        {"7:a:b", true, 7, "a:b"},
        {"7", false, 0, ""},
        {"", false, 0, ""},
        {":3", false, 0, ""},
        {"$gone:0", false, 0, ""},
    };
    for (const auto& c : cases)
    {
        PinReference reference;
        EXPECT_EQ(parsePinRef(c.text, f.context, reference), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(reference.handle, c.handle) << c.text;
            EXPECT_EQ(reference.pin, c.pin) << c.text;
        }
    }
}

TEST(VerbArguments, PositionsMustBeFiniteAndOfASaneSize)
{
    struct Case
    {
        const char* text;
        bool ok;
        float x;
        float y;
    };
    // 1e30 fits a float and is still refused, so being finite is not enough; 1e6 is accepted with
    // either sign.
    const Case cases[] = {
        {"100,200", true, 100, 200}, {" -5.5, 10abc", true, -5.5f, 10},
        {"0,0", true, 0, 0},         {"1e6,-1e6", true, 1e6f, -1e6f},
        {"", false, 0, 0},           {"100", false, 0, 0},
        {"a,1", false, 0, 0},        {"1,", false, 0, 0},
        {"inf,0", false, 0, 0},      {"0,nan", false, 0, 0},
        {"1e30,0", false, 0, 0},     {"0,-1e999", false, 0, 0},
    };
    for (const auto& c : cases)
    {
        // No accepted case expects -1, so a coordinate left unwritten shows up.
        float x = -1;
        float y = -1;
        EXPECT_EQ(parsePosition(c.text, x, y), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(x, c.x) << c.text;
            EXPECT_EQ(y, c.y) << c.text;
        }
    }
}
