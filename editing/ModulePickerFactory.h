#pragma once
// Who makes the module picker's view child. The child draws with the drawing
// interface and lives in views/, which links editing/ and not the reverse: the
// views install their factory before main, and presenters make pickers through it.

namespace WB2
{
class IPresentedView;
}
// The views' child over ModulePickerModel.
class ModulePicker;

using ModulePickerFactory = ModulePicker* (*)(WB2::IPresentedView* view);

// [main thread] Replaces the factory; null removes it.
void setModulePickerFactory(ModulePickerFactory factory);
// [main thread] A new picker for the view, owned by the caller; null without a factory.
ModulePicker* makeModulePicker(WB2::IPresentedView* view);
