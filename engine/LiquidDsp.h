#pragma once
// liquid-dsp, and the FFTW it links, come from the system's shared library, loaded on first use:
// only the oversampler's elliptic filter design needs them, and a run that never oversamples should
// not pay for loading and relocating them. The library stays loaded to the end of the process.

#include <liquid/liquid.h>

#include <string>

namespace liquiddsp
{
using IirDesignFunction = decltype(&liquid_iirdes);

// liquid_iirdes, loading the library when it is not loaded yet; null when it cannot be loaded, and
// then loadError() says why. Thread-safe.
IirDesignFunction iirDesign();
const std::string& loadError();

// The file names tried in turn: the run-time name first, the development link after it.
inline constexpr const char* libraryFileNames[] = {"libliquid.so.1", "libliquid.so"};
} // namespace liquiddsp
