#include "document/DocObFactory.h"

#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/CUG2.h"
#include "document/Ctl_Combo.h"
#include "document/Ctl_Keyboard2.h"
#include "document/Ctl_Slider.h"
#include "document/Ctl_Text.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/Module_Info3_base.h"

CDocOb* createDocOb(Module_Info* type)
{
    if (!type)
        return nullptr;
    // The kind of record decides before the id. A shell plug-in's type is made ready first: its
    // library loaded and, when the type has no description yet, the description read.
    if (dynamic_cast<Module_Info3_base*>(type))
    {
        if (auto* file = dynamic_cast<Module_Info3*>(type); file && file->isShellPlugin())
            file->ensureLoaded();
        return new CUG2(type);
    }
    const std::wstring& id = type->getId();
    if (id == L"Container")
        return CreateContainer(type);
    if (id == L"List Entry")
        return new Ctl_Combo(type);
    if (id == L"KeyBoard")
        return new Ctl_Keyboard2(type);
    if (id == L"Slider")
        return new Ctl_Slider(type);
    if (id == L"Text Entry")
        return new Ctl_Text(type);
    return new CUG(type);
}

CDocOb* createDocObById(const std::wstring& id)
{
    Module_Info* type = ModuleRegistry::instance().findModule(id);
    return type ? createDocOb(type) : nullptr;
}
