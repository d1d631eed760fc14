// The list of built-in module types that make no sound yet, held against the module registry and
// against the README, which tells users the same.

#include "modules/common/SilentModuleTypes.h"

#include "core/TextEncoding.h"
#include "engine/ug_base.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace
{
using Ids = std::set<std::string>;

Ids listedIds()
{
    Ids ids;
    for (const wchar_t* id : silentModuleTypes())
        ids.insert(wideToUtf8(id));
    return ids;
}

// Whether the engine can make a module of the type.
bool hasEngineModule(Module_Info& type)
{
    std::unique_ptr<ug_base> module(type.createDspModule());
    return module != nullptr;
}

std::string readmeText()
{
    const auto path = std::filesystem::path(WB_TEST_DATA_DIR).parent_path().parent_path() / "README.md";
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The quoted texts of the README bullet that begins with `lead`, within "What this program does not
// do"; the bullet ends where the next one begins.
Ids quotedInBullet(const std::string& readme, const std::string& lead)
{
    const auto section = readme.find("## What this program does not do");
    const auto start = readme.find("\n- " + lead, section);
    if (section == std::string::npos || start == std::string::npos)
        return {};
    auto end = readme.find("\n- ", start + 1);
    end = std::min(end, readme.find("\n#", start + 1));
    const std::string bullet = readme.substr(start, end == std::string::npos ? std::string::npos : end - start);
    Ids quoted;
    for (auto open = bullet.find('"'); open != std::string::npos; open = bullet.find('"', open + 1))
    {
        const auto close = bullet.find('"', open + 1);
        if (close == std::string::npos)
            break;
        quoted.insert(bullet.substr(open + 1, close - open - 1));
        open = close;
    }
    return quoted;
}

std::string join(const Ids& ids)
{
    std::string text;
    for (const auto& id : ids)
        text += (text.empty() ? "\"" : ", \"") + id + "\"";
    return text;
}
} // namespace

TEST(SilentModuleTypes, EveryListedTypeIsABuiltinTypeListedOnce)
{
    std::set<std::wstring> seen;
    for (const wchar_t* id : silentModuleTypes())
    {
        EXPECT_TRUE(seen.insert(id).second) << "listed twice: " << wideToUtf8(id);
        const Module_Info* type = ModuleRegistry::instance().findModule(id);
        ASSERT_NE(type, nullptr) << "not a registered type: " << wideToUtf8(id);
        EXPECT_NE(type->getClassType(), 0) << "a plug-in file's type: " << wideToUtf8(id);
    }
}

TEST(SilentModuleTypes, EveryBuiltinTypeWithoutAnEngineModuleIsListed)
{
    const Ids listed = listedIds();
    Ids unlisted;
    for (const auto& [id, type] : ModuleRegistry::instance().modules())
    {
        // Types without DSP pins (the wire, GUI-side types, helpers the engine makes itself) have
        // no sound to make.
        if (type->getClassType() == 0 || !type->hasDspPart())
            continue;
        if (!hasEngineModule(*type) && !listed.count(wideToUtf8(id)))
            unlisted.insert(wideToUtf8(id));
    }
    EXPECT_TRUE(unlisted.empty()) << "without an engine part but not listed: " << join(unlisted);
}

TEST(SilentModuleTypes, TheReadmeNamesTheSameTypesInTheRightBullet)
{
    Ids silentEngine;
    Ids noEngine;
    for (const wchar_t* id : silentModuleTypes())
    {
        Module_Info* type = ModuleRegistry::instance().findModule(id);
        ASSERT_NE(type, nullptr) << wideToUtf8(id);
        (hasEngineModule(*type) || !type->hasDspPart() ? silentEngine : noEngine).insert(wideToUtf8(id));
    }
    const std::string readme = readmeText();
    ASSERT_FALSE(readme.empty());
    EXPECT_EQ(join(quotedInBullet(readme, "Process sound in every built-in module type")), join(silentEngine));
    EXPECT_EQ(join(quotedInBullet(readme, "Give every built-in module type an engine part")), join(noEngine));
}
