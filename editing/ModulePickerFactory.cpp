/*
 * Keeps one factory pointer in a function-local static, so installing it before main works
 * whatever order static objects are initialised in.
 */
#include "editing/ModulePickerFactory.h"

namespace
{
ModulePickerFactory& installedFactory()
{
    static ModulePickerFactory factory = nullptr;
    return factory;
}
} // namespace

void setModulePickerFactory(ModulePickerFactory factory)
{
    installedFactory() = factory;
}

ModulePicker* makeModulePicker(WB2::IPresentedView* view)
{
    ModulePickerFactory factory = installedFactory();
    return factory ? factory(view) : nullptr;
}
