#pragma once
// The export-plugin operation: the document's one exportable container becomes
// a JUCE CMake project (kind 4) or a VST3 bundle with an AU component beside it
// (any other kind), with presets, images and the export log. The open document
// is never changed: the export works on a copy of it. Main thread only.

#include <string>

class CWirebenchDocBase;

// True when every file of the export was written. Every failure is shown
// through the document's application with the path it concerns.
bool ExportPlugin(CWirebenchDocBase& document, int kind, const std::wstring& presetsFolder);
