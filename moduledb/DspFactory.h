#pragma once
// Factories that module types keep. The module database never looks inside what
// they make: engine modules are built and finished by the engine, module-SDK
// objects by the SDK host.

class ug_base;

// A new engine module of a built-in type.
using DspFactory = ug_base* (*)();

// A new module-SDK object (its plug-in interface, one reference) for one sub-type.
using SdkFactory = void* (*)();

namespace subtype
{
inline constexpr int dsp = 0;
inline constexpr int gui = 2;
} // namespace subtype
