#pragma once
// The graphics interface name the module description writer writes for a code,
// taken from the same table the reader matches (core/StaticTables.h), so every
// name written is one the reader takes.

#include <string>

// Empty for 0 (none) and for codes the table has no name for.
std::string graphicsApiNameOf(int code);
