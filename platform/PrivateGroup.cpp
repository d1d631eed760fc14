#include "platform/PrivateGroup.h"

#include <cerrno>
#include <grp.h>
#include <gshadow.h>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
// newgrp lets anyone who knows a group's password in; "x" defers to the shadow file, and a locked
// or empty one lets no non-member in.
bool opensToNonMembers(const std::string& password)
{
    return !password.empty() && password != "x" && password.front() != '!' && password.front() != '*';
}

bool onlyUser(const std::vector<std::string>& names, const std::string& user)
{
    for (const std::string& name : names)
        if (name != user)
            return false;
    return true;
}

std::vector<std::string> namesOf(char** list)
{
    std::vector<std::string> names;
    for (char** name = list; name && *name; ++name)
        names.emplace_back(*name);
    return names;
}

// The enumerations grow their buffer until an entry fits (glibc keeps its place meanwhile).
constexpr std::size_t largestBuffer = std::size_t(1) << 24;

GroupRecords recordsOf(gid_t id, const std::string& user, uid_t me)
{
    GroupRecords records;
    records.user = user;
    std::vector<char> buffer(65536);
    ::setgrent();
    for (;;)
    {
        struct group entry = {};
        struct group* found = nullptr;
        const int error = ::getgrent_r(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < largestBuffer)
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found)
            break;
        if (found->gr_gid == id)
            records.lines.push_back({found->gr_name ? found->gr_name : "", found->gr_passwd ? found->gr_passwd : "",
                                     namesOf(found->gr_mem)});
    }
    ::endgrent();
    // The shadow file is the root's to read: an ordinary run knows what the group file says.
    for (const GroupRecords::Line& line : records.lines)
    {
        struct sgrp entry = {};
        struct sgrp* found = nullptr;
        std::vector<char> shadowBuffer(65536);
        while (::getsgnam_r(line.name.c_str(), &entry, shadowBuffer.data(), shadowBuffer.size(), &found) == ERANGE &&
               shadowBuffer.size() < largestBuffer)
            shadowBuffer.resize(shadowBuffer.size() * 2);
        if (found)
            records.shadows.push_back(
                {found->sg_passwd ? found->sg_passwd : "", namesOf(found->sg_adm), namesOf(found->sg_mem)});
    }
    ::setpwent();
    for (;;)
    {
        passwd entry = {};
        passwd* found = nullptr;
        const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < largestBuffer)
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found)
            break;
        if (found->pw_gid == id && found->pw_uid != me)
        {
            records.anotherUsersPrimary = true;
            break;
        }
    }
    ::endpwent();
    return records;
}

// What was learnt of the running user, kept for the run (asked again only when the effective user
// changes, as a test acting as another user makes it).
struct UserFacts
{
    bool asked = false;
    uid_t user = 0;
    bool hasEntry = false;
    gid_t primary = 0;
    std::string name;
    int alone = -1; // unknown until first asked
};
} // namespace

bool heldAlone(const GroupRecords& records)
{
    if (records.lines.empty() || records.anotherUsersPrimary)
        return false;
    for (const GroupRecords::Line& line : records.lines)
        if (!onlyUser(line.members, records.user) || opensToNonMembers(line.password))
            return false;
    for (const GroupRecords::ShadowLine& shadow : records.shadows)
        if (!onlyUser(shadow.members, records.user) || !onlyUser(shadow.administrators, records.user) ||
            opensToNonMembers(shadow.password))
            return false;
    return true;
}

bool privateGroup(gid_t id)
{
    static std::mutex lock;
    static UserFacts facts;
    const std::lock_guard<std::mutex> guard(lock);
    const uid_t me = ::geteuid();
    if (!facts.asked || facts.user != me)
    {
        facts = {};
        facts.asked = true;
        facts.user = me;
        std::vector<char> buffer(16384);
        passwd entry = {};
        passwd* found = nullptr;
        while (::getpwuid_r(me, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
               buffer.size() < largestBuffer)
            buffer.resize(buffer.size() * 2);
        if (found)
        {
            facts.hasEntry = true;
            facts.primary = found->pw_gid;
            facts.name = found->pw_name ? found->pw_name : "";
        }
    }
    if (!facts.hasEntry || facts.primary != id)
        return false;
    if (facts.alone < 0)
        facts.alone = heldAlone(recordsOf(id, facts.name, me)) ? 1 : 0;
    return facts.alone == 1;
}
} // namespace wb::platform
