/*
 * Makes a built-in SDK type's objects by looking up the sub-type in a map that addFactory fills
 * beforehand.
 */
#include "moduledb/Module_Info3_internal.h"

#include <utility>

Module_Info3_internal::Module_Info3_internal(std::wstring id) : Module_Info3_base(std::move(id)) {}

int Module_Info3_internal::getClassType() const
{
    return 2;
}

void* Module_Info3_internal::createInstance(int subType, bool)
{
    const auto it = factories_.find(subType);
    // An unregistered sub-type and a stored null factory both give null, without a message.
    if (it == factories_.end() || !it->second)
        return nullptr;
    return it->second();
}

int Module_Info3_internal::addFactory(int subType, SdkFactory factory)
{
    return factories_.try_emplace(subType, factory).second ? 0 : -1;
}
