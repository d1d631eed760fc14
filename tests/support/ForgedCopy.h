#pragma once
// A file in the shape of a copy of earlier bytes as the program leaves it beside a file written in
// place, made by another hand: earlier bytes of its maker's choosing, a plan, and a record that
// names the file, all of which anyone who may read the file learns. The record is this release's
// layout, naming the file it is written in as the copy, or the third (the release before's), 128
// bytes after the plan, which names no copy.

#include "platform/BlockDigest.h"
#include "platform/EarlierCopy.h"
#include "platform/NewBytesPlan.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace wbtest
{
enum class ForgedLayout
{
    third,
    fourth,
};

struct ForgedCopy
{
    std::string earlier;        // written first
    uint64_t claimed = 0;       // the earlier bytes' length the record claims (0: earlier's); past them a hole
    std::vector<uint64_t> plan; // the digests written after the claimed earlier bytes
    uint64_t newSize = 0;       // the new size the record claims: its plan is that long, past `plan` a hole
    ForgedLayout layout = ForgedLayout::fourth;
};

// The plan of the present bytes of `file`: a digest of each 4 KiB block.
inline std::vector<uint64_t> planOfFile(const std::string& bytes)
{
    std::vector<uint64_t> plan;
    for (std::size_t at = 0; at < bytes.size(); at += wb::platform::planBlockBytes)
        plan.push_back(wb::platform::blockDigest(
            bytes.data() + at, std::min<std::size_t>(bytes.size() - at, wb::platform::planBlockBytes)));
    return plan;
}

// The record of the release before (the third layout, 128 bytes) written at `at` of the copy open as
// `copy`, naming the file of `record` as `status` shows it, its write not finished; nothing after it.
inline bool writeThirdLayoutRecord(int copy, const wb::platform::CopyRecord& record, const struct stat& status,
                                   off_t at)
{
    unsigned char bytes[128] = {'W', 'B', 'E', 'A', 'R', 'L', 'Y', '3'};
    const auto put = [&bytes](int from, uint64_t value, int length)
    {
        for (int i = 0; i < length; ++i)
            bytes[from + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(8, record.size, 8);
    put(16, record.device, 8);
    put(24, record.inode, 8);
    put(32, static_cast<uint64_t>(record.birthSeconds), 8);
    put(40, record.birthNanoseconds, 4);
    put(44, record.generation, 4);
    put(48, (record.hasBirth ? 1u : 0u) | (record.hasGeneration ? 2u : 0u), 4);
    put(52, 0, 4); // writing
    put(56, static_cast<uint64_t>(status.st_size), 8);
    put(64, static_cast<uint64_t>(status.st_ctim.tv_sec), 8);
    put(72, static_cast<uint64_t>(status.st_ctim.tv_nsec), 4);
    put(76, record.planned ? 1u : 0u, 4);
    put(80, record.fileSystem, 8);
    put(88, record.newSize, 8);
    put(96, record.newSize, 8);
    uint64_t sum = 0xcbf29ce484222325ULL;
    for (int i = 0; i < 120; ++i)
        sum = (sum ^ bytes[i]) * 0x100000001b3ULL;
    put(120, sum, 8);
    return ::ftruncate(copy, at) == 0 &&
           ::pwrite(copy, bytes, sizeof(bytes), at) == static_cast<ssize_t>(sizeof(bytes));
}

// `forged` written at `path` as a copy of `file`, owned by `user` with `mode`. False where it could not be.
inline bool forgeCopy(const std::filesystem::path& path, const std::filesystem::path& file, const ForgedCopy& forged,
                      uid_t user, mode_t mode)
{
    const int of = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status = {};
    if (of < 0 || ::fstat(of, &status) != 0)
        return false;
    wb::platform::CopyRecord record = wb::platform::recordOfFile(of, status);
    ::close(of);
    record.size = forged.claimed != 0 ? forged.claimed : forged.earlier.size();
    record.planned = forged.newSize != 0;
    record.newSize = forged.newSize;
    const int copy = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (copy < 0)
        return false;
    const off_t planAt = static_cast<off_t>(record.size);
    const off_t planEnd = planAt + (record.planned ? wb::platform::planBytes(record.newSize) : 0);
    std::vector<unsigned char> plan(forged.plan.size() * 8);
    for (std::size_t i = 0; i < plan.size(); ++i)
        plan[i] = static_cast<unsigned char>(forged.plan[i / 8] >> (8 * (i % 8)));
    bool ok = ::pwrite(copy, forged.earlier.data(), forged.earlier.size(), 0) ==
                  static_cast<ssize_t>(forged.earlier.size()) &&
              ::pwrite(copy, plan.data(), plan.size(), planAt) == static_cast<ssize_t>(plan.size()) &&
              ::ftruncate(copy, planEnd) == 0 && ::fchown(copy, user, user) == 0 && ::fchmod(copy, mode) == 0;
    if (ok && forged.layout == ForgedLayout::fourth)
    {
        struct stat made = {};
        ok = ::fstat(copy, &made) == 0 && wb::platform::recordCopyItself(copy, made, record) == 0 &&
             wb::platform::writeCopyRecord(copy, record) == 0;
    }
    else if (ok)
        ok = writeThirdLayoutRecord(copy, record, status, planEnd);
    ::close(copy);
    return ok;
}
} // namespace wbtest
