/*
 * Gives application tests data and documents folders of their own, by pointing two environment
 * variables into a temporary folder for the lifetime of an AppFolders. The old values are read
 * before they are overwritten and put back by the destructor. The rest are small helpers for
 * files, paths and recorded notifications.
 */
#include "AppTestSupport.h"

#include "moduledb/BundleInfo.h"
#include "moduledb/ProgramFolders.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace apptest
{
namespace
{
// Copies the text at once, since a later setenv() may overwrite what getenv() points to. An unset
// variable stays distinct from an empty one, so restore() can unset it again.
std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}
} // namespace

AppFolders::AppFolders()
    : savedData_(environment("WIREBENCH_DATA_DIR")), savedDocuments_(environment("WIREBENCH_DOCUMENTS_DIR"))
{
    fs::create_directories(data());
    fs::create_directories(documents());
    setenv("WIREBENCH_DATA_DIR", data().c_str(), 1);
    setenv("WIREBENCH_DOCUMENTS_DIR", documents().c_str(), 1);
    auto& bundle = BundleInfo::instance();
    // Only remembered here, not changed: a test may set both and still leave the next test the old
    // values.
    savedPluginsFolder_ = bundle.pluginsFolder;
    savedOverridden_ = bundle.pluginsFolderOverridden;
}

AppFolders::~AppFolders()
{
    auto& bundle = BundleInfo::instance();
    bundle.pluginsFolder = savedPluginsFolder_;
    bundle.pluginsFolderOverridden = savedOverridden_;
    restore("WIREBENCH_DATA_DIR", savedData_);
    restore("WIREBENCH_DOCUMENTS_DIR", savedDocuments_);
}

void AppFolders::writeSettings(const std::string& xml) const
{
    // The constructor makes data() but not the folder below it that holds the settings file.
    fs::create_directories(settingsFile().parent_path());
    std::ofstream(settingsFile(), std::ios::binary) << xml;
}

int RecordingListener::count(int code) const
{
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
}

FileKindTable sampleFileKinds()
{
    FileKindTable table;
    table.build({L"/docs/", L"/audio/", L"/midi/", L"/program/", L"/prefabs/", L"/modules/"});
    return table;
}

std::wstring wide(const fs::path& path)
{
    return fromFileSystemPath(path);
}

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace apptest
