/*
 * Writes, reads back and removes the list kept beside a copy, as one flat run of bytes ending in a
 * sum. writeGroupList builds the bytes in memory with put and putText, then creates, writes and
 * syncs the file and its folder in that order. readGroupList takes them apart with Reader in the
 * same order of fields, so a change to one must be made in the other. It accepts a list whole or
 * not at all: on failure the members come back empty.
 */
#include "platform/CopyGroup.h"

#include "platform/Descriptor.h"
#include "platform/EarlierCopy.h"
#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
constexpr char listMark[8] = {'W', 'B', 'G', 'R', 'O', 'U', 'P', '1'};
// No group of files put in place together comes near: a list longer is none of this program's.
constexpr off_t longestList = off_t{1} << 20;
constexpr uint32_t mostMembers = 4096;

// Each byte goes in as unsigned, since a negative char would set the high bits too and change the
// sum.
uint64_t sumOf(const std::string& bytes, std::size_t length)
{
    uint64_t sum = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < length; ++i)
        sum = (sum ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
    return sum;
}

// Lowest byte first: 0x0102 in 4 bytes is written 02 01 00 00.
void put(std::string& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

void putText(std::string& out, const std::string& text)
{
    put(out, text.size(), 4);
    out += text;
}

// Reads what `put` wrote, never past the end.
struct Reader
{
    const std::string& bytes;
    std::size_t at = 0;
    bool ok = true;

    // A read past the end gives 0 and clears ok for good, so callers may read several fields and
    // test once. Subtracting at, which never passes the size, keeps the test from overflowing.
    uint64_t take(int count)
    {
        uint64_t value = 0;
        if (!ok || bytes.size() - at < static_cast<std::size_t>(count))
            return ok = false, 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += static_cast<std::size_t>(count);
        return value;
    }
    std::string text()
    {
        const uint64_t length = take(4);
        if (!ok || bytes.size() - at < length)
            return ok = false, std::string();
        std::string read = bytes.substr(at, length);
        at += length;
        return read;
    }
};
} // namespace

std::string groupListName(const std::string& copyName)
{
    return copyName + ".group";
}

int writeGroupList(const Folder& folder, const std::string& copyName, const std::vector<GroupMember>& members)
{
    std::string bytes(listMark, sizeof(listMark));
    put(bytes, members.size(), 4);
    for (const GroupMember& member : members)
    {
        put(bytes, member.inPlace ? 1 : 0, 1);
        putText(bytes, member.folder);
        putText(bytes, member.name);
        put(bytes, member.device, 8);
        put(bytes, member.inode, 8);
        if (member.inPlace)
        {
            putText(bytes, member.copyFolder);
            putText(bytes, member.copyName);
            put(bytes, member.copyDevice, 8);
            put(bytes, member.copyInode, 8);
        }
        else
        {
            putText(bytes, member.asideName);
            put(bytes, member.newDevice, 8);
            put(bytes, member.newInode, 8);
        }
    }
    // Summed before the sum itself is appended, which is why reading leaves out the last 8 bytes.
    put(bytes, sumOf(bytes, bytes.size()), 8);
    const std::string name = groupListName(copyName);
    // One a group of this user's left, whose copy has gone: its name is the new copy's.
    if (struct stat there = {}; folder.entryStatus(name, there) && there.st_uid == ::geteuid() &&
                                S_ISREG(there.st_mode) && ::unlinkat(folder.descriptor(), name.c_str(), 0) != 0)
        return errno;
    // O_EXCL makes the open fail with EEXIST if something still has the name, such as another
    // user's file, which the step above leaves alone.
    Descriptor list(::openat(folder.descriptor(), name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!list.valid())
        return errno;
    // Its readers are whoever meets the copy: paths and names, which they reach anyway.
    int failure = ::fchmod(list.get(), 0644) == 0 ? 0 : errno;
    // Each step runs only if those before it succeeded, so failure keeps the first error.
    if (failure == 0)
        failure = writeAllAt(list.get(), bytes.data(), bytes.size(), 0);
    if (failure == 0 && syncForCopies(list.get()) != 0)
        failure = errno;
    // Syncing the folder makes the new name last, not just the bytes.
    if (failure == 0)
        failure = folder.sync();
    if (failure != 0)
        ::unlinkat(folder.descriptor(), name.c_str(), 0);
    return failure;
}

bool readGroupList(const Folder& folder, const std::string& copyName, const struct stat& copy,
                   std::vector<GroupMember>& members)
{
    members.clear();
    const std::string name = groupListName(copyName);
    struct stat there = {};
    if (!folder.entryStatus(name, there) || !S_ISREG(there.st_mode) || there.st_nlink != 1 ||
        there.st_uid != copy.st_uid || (there.st_mode & (S_IWGRP | S_IWOTH)) != 0 || there.st_size > longestList)
        return false;
    const Descriptor list(::openat(folder.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened = {};
    // The file opened must be the one just checked, and 20 bytes is the least a list can have:
    // mark 8, count 4, sum 8.
    if (!list.valid() || ::fstat(list.get(), &opened) != 0 || !sameEntry(opened, there) ||
        opened.st_size < static_cast<off_t>(sizeof(listMark) + 12))
        return false;
    std::string bytes(static_cast<std::size_t>(opened.st_size), '\0');
    if (readAllAt(list.get(), bytes.data(), bytes.size(), 0) != 0 ||
        std::memcmp(bytes.data(), listMark, sizeof(listMark)) != 0)
        return false;
    const std::size_t summed = bytes.size() - 8;
    Reader sum{bytes, summed};
    if (sum.take(8) != sumOf(bytes, summed))
        return false;
    // This reader could run on into the sum, so the end test below asks that the members stop
    // exactly at summed.
    Reader read{bytes, sizeof(listMark)};
    const uint64_t count = read.take(4);
    if (count > mostMembers)
        return false;
    bool namesCopy = false;
    for (uint64_t i = 0; i < count && read.ok; ++i)
    {
        GroupMember member;
        member.inPlace = read.take(1) != 0;
        member.folder = read.text();
        member.name = read.text();
        member.device = read.take(8);
        member.inode = read.take(8);
        if (member.inPlace)
        {
            member.copyFolder = read.text();
            member.copyName = read.text();
            member.copyDevice = read.take(8);
            member.copyInode = read.take(8);
            // Another file may have taken the copy's name since, so device and inode must match as
            // well.
            namesCopy = namesCopy || (member.copyName == copyName && member.copyDevice == copy.st_dev &&
                                      member.copyInode == copy.st_ino);
        }
        else
        {
            member.asideName = read.text();
            member.newDevice = read.take(8);
            member.newInode = read.take(8);
        }
        members.push_back(std::move(member));
    }
    // A list of no members is refused here, as nothing in it named the copy.
    if (read.ok && read.at == summed && namesCopy)
        return true;
    members.clear();
    return false;
}

int removeGroupList(const Folder& folder, const std::string& copyName)
{
    const std::string name = groupListName(copyName);
    // Nothing there counts as removed, so a second call also gives 0.
    if (struct stat there = {}; !folder.valid() || !folder.entryStatus(name, there))
        return 0;
    return ::unlinkat(folder.descriptor(), name.c_str(), 0) == 0 ? 0 : errno;
}
} // namespace wb::platform
