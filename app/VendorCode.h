#pragma once
// The plug-in vendor's four-character code: four ASCII letters or digits with
// at least one upper-case letter, the exporter and the module hosts ask for it.

#include <string>

// The candidate when it is a valid code; otherwise one made from the name's
// letters, dropping vowels from the back until four remain, padded with "x",
// the first letter upper-cased when none is.
std::string MakeVendor4charCode(const std::string& candidate, const std::string& name);
bool IsValidVendor4charCode(const std::string& code);
