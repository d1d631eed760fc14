/*
 * Gives each test a module database of its own and takes the process-wide state back afterwards.
 * The constructor saves the data-folder variable and the plug-in folder settings of BundleInfo
 * before a test can change them. The destructor first empties the registry and the folder lists,
 * then puts the saved values back. The remaining methods fill folders below the temporary one and
 * count captured messages.
 */
#include "PluginFolderFixture.h"

#include "moduledb/BundleInfo.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/RetiredModules.h"
#include "moduledb/ScannedModuleFolders.h"

#include <cstdlib>

namespace fs = std::filesystem;

std::wstring wide(const fs::path& path)
{
    return fromFileSystemPath(path);
}

Module_Info3* fileType(const std::wstring& id)
{
    return dynamic_cast<Module_Info3*>(ModuleRegistry::instance().findModule(id));
}

PluginFolderFixture::PluginFolderFixture()
{
    // When the variable is unset, savedDataDir_ stays empty, which is how the destructor knows to
    // unset it rather than set it to an empty text.
    if (const char* dir = std::getenv("WIREBENCH_DATA_DIR"))
        savedDataDir_ = dir;
    setenv("WIREBENCH_DATA_DIR", (temp.path() / "data").c_str(), 1);
    auto& bundle = BundleInfo::instance();
    savedPluginsFolder_ = bundle.pluginsFolder;
    savedOverridden_ = bundle.pluginsFolderOverridden;
}

PluginFolderFixture::~PluginFolderFixture()
{
    // Both kinds are retired before clearRetiredModules, so that what these calls put into the
    // retired set is cleared with it.
    retireFileModules(false);
    retireFileModules(true);
    clearRetiredModules();
    ModuleRegistry::instance().clearPrefabs();
    clearScannedModuleFolders();
    auto& bundle = BundleInfo::instance();
    bundle.pluginsFolder = savedPluginsFolder_;
    bundle.pluginsFolderOverridden = savedOverridden_;
    if (savedDataDir_)
        setenv("WIREBENCH_DATA_DIR", savedDataDir_->c_str(), 1);
    else
        unsetenv("WIREBENCH_DATA_DIR");
}

fs::path PluginFolderFixture::builtPlugin(const std::string& name)
{
    return fs::path(WB_TEST_PLUGIN_DIR) / name;
}

fs::path PluginFolderFixture::folder(const std::string& name) const
{
    const auto path = temp.path() / name;
    fs::create_directories(path);
    return path;
}

fs::path PluginFolderFixture::copyPlugin(const std::string& name, const fs::path& into, const std::string& as) const
{
    fs::create_directories(into);
    const auto target = into / (as.empty() ? name : as);
    // The recursive option is needed for bundles, which are folders; a second copy to the same
    // target replaces the first.
    fs::copy(builtPlugin(name), target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return target;
}

int PluginFolderFixture::countMessages(const std::wstring& part) const
{
    int count = 0;
    // A message counts once, however often the part occurs in it.
    for (const auto& message : messages.messages)
        if (message.text.find(part) != std::wstring::npos)
            ++count;
    return count;
}
