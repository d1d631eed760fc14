#pragma once
// Names the plug-in exporter writes into generated source text.

#include <string>

// The type name of a pin datatype in generated code; empty for datatypes that have none.
std::wstring GetDatatypeName(int datatype);

// Keeps digits, ASCII letters, blanks and "_", capitalises the first character
// and each one after a blank, then drops the blanks: "wave shaper_2 (mono)"
// gives "WaveShaper_2Mono".
std::wstring MakeCamelCaseIdentifier(const std::wstring& text);
