#pragma once
// The text of a skin's global.txt: font categories, one "FONT_CATEGORY" block
// each, read line by line, and the combined text the editor writes for module
// GUIs.

#include "skins/FontCategory.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The tokens of one line: blank- or comma-separated, quoted tokens running to
// their closing quote (an unclosed quote runs to the line's end), quotes
// removed, empty tokens dropped, and nothing from a token starting with ";" on.
std::vector<std::wstring> globalTxtTokens(const std::wstring& line);

// "#RRGGBB" (alpha 0xFF added), "#AARRGGBB", or a decimal number (alpha 0xFF added).
uint32_t parseGlobalTxtColour(const std::wstring& text);

// The categories of a global.txt in file order. A family is only taken when
// it is one of the installed families (spelled as installed).
std::vector<ParsedFontCategory> parseGlobalTxt(const std::string& utf8Text,
                                               const std::vector<std::wstring>& installedFamilies);

// The combined text: each category in ascending order of name, with its chosen face as the family.
std::string writeGlobalTxt(const std::map<std::wstring, FontCategory>& categories);
