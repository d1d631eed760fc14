#pragma once
// A built-in module-SDK type: its description plus one factory per sub-type.

#include "moduledb/Module_Info3_base.h"

#include <map>
#include <string>

class Module_Info3_internal : public Module_Info3_base
{
public:
    explicit Module_Info3_internal(std::wstring id);

    int getClassType() const override;
    void* createInstance(int subType, bool quiet) override;

    // 0 when stored, -1 when the sub-type has a factory already (the first stays).
    int addFactory(int subType, SdkFactory factory);
    bool hasFactory(int subType) const { return factories_.count(subType) != 0; }

private:
    std::map<int, SdkFactory> factories_;
};
