// The user's private group counts as the user's own only while the user database leaves no way for
// another user to have it: every group line with its number, the shadow file's members,
// administrators and password, and other users' primary groups.

#include "platform/PrivateGroup.h"

#include <gtest/gtest.h>

using wb::platform::GroupRecords;

TEST(PrivateGroup, IsHeldAloneOnlyWhileNoRecordLetsAnotherUserIn)
{
    const GroupRecords::Line own{"me", "x", {}};
    const GroupRecords::ShadowLine locked{"!", {}, {}};
    struct Case
    {
        const char* what;
        GroupRecords records;
        bool alone;
    };
    const Case cases[] = {
        {"one line, no member", {"me", {own}, {}, false}, true},
        {"one line listing the user alone", {"me", {{"me", "x", {"me"}}}, {}, false}, true},
        {"a locked shadow line listing the user alone", {"me", {own}, {{"!", {"me"}, {"me"}}}, false}, true},
        {"a shadow line with an empty password", {"me", {own}, {{"", {}, {}}}, false}, true},
        {"a shadow line with a * password", {"me", {own}, {{"*", {"me"}, {"me"}}}, false}, true},
        {"a shadow line with a locked password hash", {"me", {own}, {{"!$6$salt$hash", {}, {}}}, false}, true},
        {"a member besides the user", {"me", {{"me", "x", {"me", "other"}}}, {}, false}, false},
        {"a second line with the number that lists another user",
         {"me", {own, {"me-too", "x", {"other"}}}, {locked}, false},
         false},
        {"a member only the shadow file lists", {"me", {own}, {{"!", {}, {"other"}}}, false}, false},
        {"an administrator only the shadow file lists", {"me", {own}, {{"!", {"other"}, {}}}, false}, false},
        {"a shadow password any user who knows it may give", {"me", {own}, {{"$6$salt$hash", {}, {}}}, false}, false},
        {"a password in the group line", {"me", {{"me", "$6$salt$hash", {}}}, {}, false}, false},
        {"another user's primary group", {"me", {own}, {locked}, true}, false},
        {"no group line with the number", {"me", {}, {}, false}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wb::platform::heldAlone(c.records), c.alone);
    }
}
