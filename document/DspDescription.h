#pragma once
// The description the audio engine is built from: a "Document"/"DSP" tree into
// which the master container writes itself (CUG::ExportDspXml and
// CContainer::ExportDspXml, DspDescription.cpp). Main thread only.

#include <memory>

class CContainer;
class TiXmlDocument;

namespace dspmode
{
inline constexpr int engine = 0;         // the engine build: the whole patch
inline constexpr int exportedPlugin = 1; // the exported container only
inline constexpr int exportedController = 5;
inline constexpr int childControllers = 6; // modules with SDK controllers only
} // namespace dspmode

// Export flags of the engine build: wires of modules left out go with them.
inline constexpr int engineBuildExportFlags = 0x2001;

// The engine build's description of the patch under `master`: the in-use flags
// of module types are reset first, the export flags word is set for the walk and
// cleared afterwards.
std::unique_ptr<TiXmlDocument> writeEngineDspDescription(CContainer& master);
