// The engine-side parameter classes, made by type id when the patch manager reads its description.
#include "engine/dsp_patch_parameter.h"

// Explicit instantiation emits the members of each value and metadata pairing here. Pairings may
// share a value type: int32_t serves both the enum and the plain integer.
template class dsp_patch_parameter<std::string, MetaData_filename8>;
template class dsp_patch_parameter<std::wstring, MetaData_filename>;
template class dsp_patch_parameter<int32_t, MetaData_enum>;
template class dsp_patch_parameter<float, MetaData_ranged<float>>;
template class dsp_patch_parameter<bool, MetaData_none>;
template class dsp_patch_parameter<int32_t, MetaData_int>;
template class dsp_patch_parameter<MpBlob, MetaData_none>;
template class dsp_patch_parameter<std::wstring, MetaData_none>;

namespace
{
// The number is the type id that a description's DataType attribute is matched against: 22 makes a
// DspParameterFloat. Changing one would break descriptions that already use it.
const PersistanceRegister<DspParameterFilename8, 19> registration19;
const PersistanceRegister<DspParameterFilename, 20> registration20;
const PersistanceRegister<DspParameterEnum, 21> registration21;
const PersistanceRegister<DspParameterFloat, 22> registration22;
const PersistanceRegister<DspParameterBool, 23> registration23;
const PersistanceRegister<DspParameterInt, 24> registration24;
const PersistanceRegister<DspParameterBlob, 28> registration28;
const PersistanceRegister<DspParameterText, 30> registration30;
} // namespace
