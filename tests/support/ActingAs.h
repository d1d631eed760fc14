#pragma once
// A root test acting as an ordinary user for a scope: the effective user, and where given the
// effective group and the supplementary groups, switched, and back to root at the end.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace wbtest
{
// The ordinary user and group tests act as, or give files and links to.
inline constexpr uid_t nobody = 65534;
inline constexpr gid_t nogroup = 65534;

class ActingAs
{
public:
    explicit ActingAs(uid_t user) : ok_(::seteuid(user) == 0) {}
    ActingAs(uid_t user, gid_t group, const std::vector<gid_t>& groups = {})
        : groups_(true),
          ok_(::setgroups(groups.size(), groups.data()) == 0 && ::setegid(group) == 0 && ::seteuid(user) == 0)
    {
    }
    ~ActingAs()
    {
        EXPECT_EQ(::seteuid(0), 0);
        if (groups_)
        {
            EXPECT_EQ(::setegid(0), 0);
            EXPECT_EQ(::setgroups(0, nullptr), 0);
        }
    }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
    bool ok() const { return ok_; }

private:
    bool groups_ = false;
    bool ok_;
};
} // namespace wbtest
