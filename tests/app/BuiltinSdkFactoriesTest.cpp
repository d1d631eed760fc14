// Every part a built-in module-SDK description declares (its Audio section: the DSP object, its GUI
// section: the GUI object) has a factory in the whole program, except the types whose classes are
// not written yet, listed here by module id and sub-type.

#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3_internal.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace
{
using Part = std::pair<std::wstring, int>;

// Types still waiting for their classes. Whoever adds a class takes its type off the list.
const std::set<Part> pendingFactories = {};

// The engine makes this one itself; its description only names the type.
const std::set<Part> withoutFactoryByDesign = {{L"WB LatencyAdjust-eventbased", 0}};

std::wstring describe(const Part& part)
{
    return part.first + L" sub-type " + std::to_wstring(part.second);
}
} // namespace

TEST(BuiltinSdkFactories, EveryDeclaredPartHasAFactoryOrIsListedAsPending)
{
    std::set<Part> declared;
    for (const auto& [id, record] : ModuleRegistry::instance().modules())
    {
        const auto* internal = dynamic_cast<const Module_Info3_internal*>(record.get());
        if (!internal)
            continue;
        for (const auto& [subType, isDeclared] :
             {std::pair{0, internal->hasAudioSection}, std::pair{2, internal->hasGuiSection}})
        {
            if (!isDeclared)
                continue;
            const Part part{id, subType};
            declared.insert(part);
            const bool exempt = pendingFactories.count(part) || withoutFactoryByDesign.count(part);
            if (internal->hasFactory(subType))
                EXPECT_FALSE(exempt) << describe(part) << " has its factory now: take it off the list";
            else
                EXPECT_TRUE(exempt) << describe(part) << " has no factory";
        }
    }
    // The lists name only parts that descriptions declare.
    for (const Part& part : pendingFactories)
        EXPECT_TRUE(declared.count(part)) << describe(part) << " is not a declared part";
    for (const Part& part : withoutFactoryByDesign)
        EXPECT_TRUE(declared.count(part)) << describe(part) << " is not a declared part";
}
