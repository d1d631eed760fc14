#include "document/DocObFactory.h"

#include "document/CContainer.h"
#include "document/CUG.h"
#include "moduledb/ModuleRegistry.h"

// Records of module-SDK types (CUG2) and the panel controls (Ctl_Combo,
// Ctl_Keyboard2, Ctl_Slider, Ctl_Text) get their own classes with the issues
// that build them; until then they are plain module objects.
CDocOb* createDocOb(Module_Info* type)
{
    if (!type)
        return nullptr;
    if (type->getId() == L"Container")
        return CreateContainer(type);
    return new CUG(type);
}

CDocOb* createDocObById(const std::wstring& id)
{
    Module_Info* type = ModuleRegistry::instance().findModule(id);
    return type ? createDocOb(type) : nullptr;
}
