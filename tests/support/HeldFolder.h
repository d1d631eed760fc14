#pragma once
// A folder walked to as the program walks to its folders, for tests that call the entry points the
// program uses: they take folders held open, never paths.

#include "platform/Folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace wbtest
{
inline wb::platform::Folder heldFolder(const std::filesystem::path& path)
{
    wb::platform::PathProblem problem;
    wb::platform::Folder folder = wb::platform::Folder::open(path, problem);
    EXPECT_TRUE(folder.valid()) << path << ": " << problem.describe();
    return folder;
}
} // namespace wbtest
