#pragma once
// Names of datatypes, automation kinds and parameter fields as module
// descriptions and project files write them; the texts by which values are
// shown; and which datatypes may be wired together.

#include "core/AutomationKind.h"
#include "core/NumberText.h"
#include "core/ParameterFieldType.h"
#include "core/PinDatatype.h"

#include <cstddef>
#include <string>
#include <string_view>

// "float" for both 5 and 6; empty for 7 and codes outside 0-13.
std::string datatypeNameOf(int code);
// Empty text gives true with 6 (float); "class:<name>" gives 11. Otherwise
// false, and out stays 6.
bool parseDatatypeName(std::string_view text, PinDatatype& out);

std::string automationNameOf(int code);
// Empty text gives true with -1; an unknown name false with -1.
bool parseAutomationName(std::string_view text, int& out);

std::string parameterFieldNameOf(int code);
// Empty text gives true with 0; an unknown name false with 0.
bool parseParameterFieldName(std::string_view text, int& out);

// Display text of a raw value: "???" for types that are not shown and for
// fixed-size types of the wrong size.
std::string rawValueToDisplayText(const void* raw, std::size_t size, int datatype);
inline std::string rawValueToDisplayText(std::string_view raw, int datatype)
{
    return rawValueToDisplayText(raw.data(), raw.size(), datatype);
}

// A value text in the form it is shown (numbers through formatDisplayNumber,
// bools as "true"/"false").
std::string normaliseValueText(std::wstring_view text, int datatype);

// May an output of datatype a feed an input of datatype b (audio-side pins)?
bool canConnectDatatypes(int a, int b);

// The GUI converter module to place between GUI pins of the two datatypes;
// null when none is needed or none exists. Enum counts as int.
const wchar_t* getConverterModuleId(int from, int to);
