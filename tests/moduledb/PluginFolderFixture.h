#pragma once
// A module database in temporary folders: the application-data folder points
// into a temporary folder, the test plug-ins can be copied into module folders
// there, and everything the scan adds to the process-wide registry is taken
// out again afterwards.

#include "MessageCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

class Module_Info3;

// A file-system path as the module database's wide text.
std::wstring wide(const std::filesystem::path& path);
// The registry's plug-in-file type of the id, or null.
Module_Info3* fileType(const std::wstring& id);

class PluginFolderFixture : public ::testing::Test
{
protected:
    PluginFolderFixture();
    ~PluginFolderFixture() override;

    // Copies a built test plug-in (file or bundle folder) into the folder, under its own or another name.
    std::filesystem::path copyPlugin(const std::string& name, const std::filesystem::path& folder,
                                     const std::string& as = {}) const;
    std::filesystem::path folder(const std::string& name) const;
    static std::filesystem::path builtPlugin(const std::string& name);

    // Messages of the module database whose text contains the part.
    int countMessages(const std::wstring& part) const;

    wbtest::TempFolder temp;
    MessageCapture messages;

private:
    std::optional<std::string> savedDataDir_;
    std::wstring savedPluginsFolder_;
    bool savedOverridden_ = false;
};
