#pragma once
// The running user's private group: the group of the user's password entry, counted as the user's
// own where a folder or file lets its group write, but only while the user database guarantees that
// no other user can have it. The database is asked only when a group that may write is the user's
// primary group, and then once a run: on machines whose users come from a directory service an
// enumeration costs far more than anything else the program does at start-up.

#include <string>
#include <sys/types.h>
#include <vector>

namespace wb::platform
{
// What the user database holds on one group number.
struct GroupRecords
{
    struct Line
    {
        std::string name;
        std::string password; // "x" where the shadow file keeps it
        std::vector<std::string> members;
    };
    struct ShadowLine
    {
        std::string password;
        std::vector<std::string> administrators; // who may add members (gpasswd)
        std::vector<std::string> members;
    };
    std::string user;                 // the running user's name
    std::vector<Line> lines;          // every group line with the number (groupadd -o makes more than one)
    std::vector<ShadowLine> shadows;  // the shadow lines of those names that the run may read
    bool anotherUsersPrimary = false; // another user's password entry names the number
};

// Whether no user but `records.user` has, or can take, the group: no line with its number lists
// another member, no shadow line another member or administrator, no password lets a non-member
// in (newgrp), and no other user has it as primary group. A number no group line names is not held
// alone: nothing says who has it.
bool heldAlone(const GroupRecords& records);

// [any thread] Whether `id` is the running user's private group: the group of the user's password
// entry (whatever the run's effective group: newgrp, sg) that heldAlone() finds held by the user
// alone in the user database as it is at the first question. Any other group answers no without
// asking the database again.
bool privateGroup(gid_t id);
} // namespace wb::platform
