// The plan of a write's new bytes taken as they are written through the stream: whatever order the
// writer writes in (in order, a header put last, a seek past the end, small writes that split
// blocks), the plan is the digest of each block of the file as it ends up.

#include "platform/NewBytesPlan.h"
#include "platform/BlockDigest.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// The digest of each 4 KiB block of `bytes`, the last one shorter.
std::vector<uint64_t> digestsOf(const std::string& bytes)
{
    std::vector<uint64_t> digests;
    for (std::size_t at = 0; at < bytes.size(); at += 4096)
        digests.push_back(wb::platform::blockDigest(bytes.data() + at, std::min<std::size_t>(4096, bytes.size() - at)));
    return digests;
}

std::string patterned(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 4096);
    return bytes;
}
} // namespace

TEST(NewBytesPlan, ThePlanIsOfTheBytesTheFileEndsWithWhateverTheOrderOfTheWrites)
{
    const std::string body = patterned(3 * 4096 + 100, 'a');
    const struct
    {
        const char* name;
        std::size_t buffer; // the stream's buffer; 0: the C library's own
        std::function<void(std::FILE*)> write;
        std::string ends; // what the file holds at the end
    } cases[] = {
        {"in order, blocks split across writes", 1000,
         [&](std::FILE* f) { std::fwrite(body.data(), 1, body.size(), f); }, body},
        {"a header put last, as a take's sizes are", 0,
         [&](std::FILE* f)
         {
             std::fwrite(body.data(), 1, body.size(), f);
             std::fseek(f, 0, SEEK_SET);
             std::fwrite("HEADER", 1, 6, f);
         },
         "HEADER" + body.substr(6)},
        {"a seek past the end leaves a gap of zeros", 0,
         [&](std::FILE* f)
         {
             std::fwrite(body.data(), 1, 5000, f);
             std::fseek(f, 9000, SEEK_SET);
             std::fwrite(body.data() + 9000, 1, body.size() - 9000, f);
         },
         body.substr(0, 5000) + std::string(4000, '\0') + body.substr(9000)},
        {"the block being written written over again", 64,
         [&](std::FILE* f)
         {
             std::fwrite(body.data(), 1, 4096 + 10, f);
             std::fseek(f, 4096 + 2, SEEK_SET);
             std::fwrite("xy", 1, 2, f);
             std::fseek(f, 0, SEEK_END);
             std::fwrite(body.data() + 4096 + 10, 1, body.size() - 4096 - 10, f);
         },
         body.substr(0, 4098) + "xy" + body.substr(4100)},
        {"nothing written", 0, [](std::FILE*) {}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::TempFolder folder;
        const std::string path = (folder / "waiting").string();
        const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        const auto plan = std::make_shared<wb::platform::NewBytesPlan>();
        std::FILE* stream = wb::platform::openPlannedStream(::dup(file), plan);
        ASSERT_NE(stream, nullptr);
        std::unique_ptr<char[]> buffer;
        if (c.buffer > 0)
        {
            buffer.reset(new char[c.buffer]);
            std::setvbuf(stream, buffer.get(), _IOFBF, c.buffer);
        }
        c.write(stream);
        ASSERT_EQ(std::fclose(stream), 0);
        struct stat status = {};
        ASSERT_EQ(::fstat(file, &status), 0);
        ASSERT_EQ(static_cast<std::size_t>(status.st_size), c.ends.size());
        std::vector<uint64_t> taken;
        ASSERT_EQ(plan->finish(file, status.st_size, taken), 0);
        EXPECT_EQ(taken, digestsOf(c.ends));
        ::close(file);
    }
}
