// The list of built-in module types that make no sound: each is rendered with signals on its inputs,
// and the list is held against the module registry and against the README, which tells users the
// same.

#include "modules/common/SilentModuleTypes.h"

#include "ModuleRig.h"

#include "core/TextEncoding.h"
#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// A listed type that makes sound (or sends MIDI) is no longer silent: it belongs in neither the
// list nor the README. Every input gets something to work on: a tone on audio inputs, true on
// switches, notes and controllers on MIDI inputs.
TEST(SilentModuleTypes, NoListedTypeMakesSoundWithSignalsOnItsInputs)
{
    for (const wchar_t* id : silentModuleTypes())
    {
        SCOPED_TRACE(wideToUtf8(id));
        Module_Info* type = ModuleRegistry::instance().findModule(id);
        ASSERT_NE(type, nullptr);
        if (!hasEngineModule(*type))
        {
            // Nothing of it runs: the render leaves it out. It has no pins a wire could reach.
            EXPECT_EQ(type->getDspPinByIndex(0), nullptr);
            continue;
        }

        wbtest::ModuleRig rig(id, 64);
        std::vector<int32_t> audioOutputs;
        std::vector<int32_t> midiInputs;
        for (UPlug* plug : rig.module->plugs)
        {
            if (plug->direction == DR_OUT)
            {
                rig.ConnectOutput(plug->index);
                if (plug->datatype == DT_FSAMPLE)
                    audioOutputs.push_back(plug->index);
            }
            else if (plug->datatype == DT_FSAMPLE)
                rig.StreamAudio(plug->index, [](int64_t t) { return 0.5f * std::sin(0.06f * static_cast<float>(t)); });
            else if (plug->datatype == DT_BOOL)
                rig.SetBool(plug->index, true);
            else if (plug->datatype == DT_MIDI)
                midiInputs.push_back(plug->index);
        }
        rig.Open();
        for (int32_t input : midiInputs)
            for (int64_t at = 10; at < 2000; at += 150)
            {
                rig.SendMidi(input, {0x90, static_cast<uint8_t>(48 + at % 24), 100}, at);
                rig.SendMidi(input, {0xB0, 7, static_cast<uint8_t>(at % 128)}, at + 20);
                rig.SendMidi(input, {0xC0, 3}, at + 40);
                rig.SendMidi(input, {0x80, static_cast<uint8_t>(48 + at % 24), 0}, at + 60);
            }
        const auto rendered = rig.RunOutputs(2048, audioOutputs);
        for (const auto& [output, samples] : rendered)
            for (size_t i = 0; i < samples.size(); ++i)
                ASSERT_EQ(samples[i], 0.0f) << "output " << output << ", sample " << i;
        EXPECT_TRUE(rig.sinkMidi.empty()) << rig.sinkMidi.size() << " MIDI messages sent";
    }
}
