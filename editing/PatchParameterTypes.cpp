// The stored parameter classes of the editor side, made by type id when a project file is read,
// and the patch manager every container with its own parameter set makes.

#include "core/PersistanceRegistry.h"
#include "editing/CPatchManager.h"
#include "editing/PatchParameter.h"
#include "editing/PatchParameter_host.h"

namespace
{
const PersistanceRegister<PatchParameterEnum, 0> registration0;
const PersistanceRegister<PatchParameterFilename, 1> registration1;
const PersistanceRegister<PatchParameterBool, 4> registration4;
const PersistanceRegister<PatchParameterFloat, 6> registration6;
const PersistanceRegister<PatchParameterInt, 8> registration8;
const PersistanceRegister<PatchParameterBlob, 10> registration10;
const PersistanceRegister<PatchParameterFilename8, 12> registration12;
const PersistanceRegister<PatchParameter_host_Program, 25> registration25;
const PersistanceRegister<PatchParameter_host_ProgramName, 26> registration26;
const PersistanceRegister<PatchParameter_host_ProgramNamesList, 27> registration27;
const PersistanceRegister<PatchParameterText, 29> registration29;

const bool factoryInstalled = []
{
    setPatchManagerFactory([](CContainer* owner) -> IPatchManager* { return new CPatchManager(owner); });
    return true;
}();
} // namespace
