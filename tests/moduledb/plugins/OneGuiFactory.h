#pragma once
// The factory of a test library whose one module type is a GUI class.

#include "TestPlugin.h"

#include "interfaces/GuiInterfaces.h"

#include <string>

namespace testplugin
{
// The factory of a library with one GUI type, `Gui`, described by `description`.
template <class Gui> class OneGuiFactory final : public PluginObject<gmpi::IModuleFactoryUtf8>
{
public:
    OneGuiFactory(const char* moduleId, const char* description) : moduleId_(moduleId), description_(description) {}
    int32_t createInstance(const char* moduleId, int32_t subType, void** object) override
    {
        *object = nullptr;
        if (std::string(moduleId) == moduleId_ && subType == 2)
            *object = static_cast<gmpi::IMpUserInterface2B*>(new Gui());
        return *object ? gmpi::result::ok : gmpi::result::fail;
    }
    int32_t getPluginInformation(int32_t index, gmpi::IString* xml) override
    {
        if (index != 0)
            return gmpi::result::fail;
        return sendText(xml, description_);
    }

private:
    std::string moduleId_;
    const char* description_;
};

} // namespace testplugin
