#pragma once
// A run's folders of one user's own (home, data, documents) inside a test's run folder, for runs of
// several users side by side.

#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace wbtest
{
// The run's folders of `user`'s own (data, documents, home), made 0700, and the environment that
// names them.
inline std::vector<std::string> foldersOf(const CliRunner& cli, uid_t user)
{
    const std::filesystem::path home = cli.folder() / ("home-" + std::to_string(user));
    for (const std::filesystem::path& folder : {home, home / "data", home / "documents"})
    {
        std::filesystem::create_directories(folder);
        EXPECT_EQ(::chown(folder.c_str(), user, user), 0) << folder;
        EXPECT_EQ(::chmod(folder.c_str(), 0700), 0) << folder;
    }
    return {"HOME=" + home.string(), "WIREBENCH_DATA_DIR=" + (home / "data").string(),
            "WIREBENCH_DOCUMENTS_DIR=" + (home / "documents").string()};
}
} // namespace wbtest
