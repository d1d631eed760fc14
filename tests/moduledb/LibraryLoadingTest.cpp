// Libraries load from the descriptor their checks were made on (platform/SharedLibrary.h): the
// loader knows each by that descriptor's /proc/self/fd name, which no other file may take while the
// library stays loaded.

#include "platform/Descriptor.h"
#include "platform/SharedLibrary.h"
#include "support/MappedLibrary.h"
#include "support/TempFolder.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using wb::platform::Descriptor;
using wb::platform::LibraryHandle;

namespace
{
// The file opened at a descriptor number from `lowest` up (the lowest free one there).
Descriptor openFrom(const fs::path& path, int lowest)
{
    const Descriptor opened(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return Descriptor(opened.valid() ? ::fcntl(opened.get(), F_DUPFD_CLOEXEC, lowest) : -1);
}

LibraryHandle load(Descriptor file, const fs::path& shown)
{
    LibraryHandle handle = nullptr;
    std::string why;
    EXPECT_EQ(wb::platform::loadLibraryFrom(std::move(file), shown, handle, why), 0) << why;
    return handle;
}
} // namespace

TEST(LibraryLoading, ALibraryKeepsItsDescriptorsNameWhileAnyHolderHasItLoaded)
{
    wbtest::TempFolder temp;
    const fs::path plain = temp / "Plain.wbm";
    const fs::path section = temp / "Section.gmpi";
    fs::copy_file(wbtest::builtTestPlugin("Plain.wbm"), plain);
    fs::copy_file(wbtest::builtTestPlugin("Section.gmpi"), section);
    constexpr int high = 900; // above the descriptors anything else holds

    const LibraryHandle first = load(openFrom(plain, high), plain);
    const LibraryHandle second = load(openFrom(plain, high), plain);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(wb::platform::freeLibraryHandle(first), 0);
    ASSERT_TRUE(wbtest::isMapped(plain));

    // Had the first name been given up, this file would take it and the loader would answer Plain.wbm.
    const LibraryHandle other = load(openFrom(section, high), section);
    ASSERT_TRUE(other);
    EXPECT_TRUE(wbtest::isMapped(section));
    EXPECT_NE(other, second);
    EXPECT_EQ(wb::platform::freeLibraryHandle(second), 0);
    EXPECT_EQ(wb::platform::freeLibraryHandle(other), 0);
    EXPECT_FALSE(wbtest::isMapped(plain));
    EXPECT_FALSE(wbtest::isMapped(section));

    // Once unloaded, its name is free again: the next file loads under it as itself.
    const LibraryHandle again = load(openFrom(section, high), section);
    EXPECT_TRUE(wbtest::isMapped(section));
    EXPECT_EQ(wb::platform::freeLibraryHandle(again), 0);
}

TEST(LibraryLoading, WhatFailsTheChecksNeverReachesTheLoaderAndIsNamed)
{
    wbtest::TempFolder temp;
    temp.write("text.wbm", "not a library");
    ASSERT_EQ(::mkfifo((temp / "pipe.wbm").c_str(), 0600), 0);
    struct Case
    {
        const char* name;
        const char* why;
    };
    const Case cases[] = {{"text.wbm", "not a 64-bit ELF library"}, {"pipe.wbm", "not a regular file"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LibraryHandle handle = reinterpret_cast<LibraryHandle>(1);
        std::string why;
        Descriptor file(::open((temp / c.name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        EXPECT_NE(wb::platform::loadLibraryFrom(std::move(file), temp / c.name, handle, why), 0);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(why, (temp / c.name).string() + ": " + c.why);
    }
}
