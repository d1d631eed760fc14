#pragma once
// Turns an argument list into options and verbs. Options and verbs share one
// grammar (a leading "--", "-" or "/" makes no difference); the parser never
// fails: what it does not understand it skips, and the verb executor checks
// the values.

#include "app/CommandLineOptions.h"

#include <string>
#include <vector>

// The first element (the program path, or "script" for a script line) is
// never examined.
CommandLineOptions parseCommandLine(const std::vector<std::string>& arguments);

// A decimal float at the start of the text (leading blanks allowed, trailing
// text ignored), as the command line reads scales, positions and rates. False
// when there is no number or it lies outside the float range; "inf" and "nan"
// convert.
bool parseLeadingFloat(const std::string& text, float& value);
// A decimal int32 at the start of the text (leading blanks and a sign allowed,
// trailing text ignored). False without a number or outside the int32 range.
bool parseLeadingInt32(const std::string& text, int32_t& value);
