#pragma once
// The orders in which the patch manager lists its parameters; names compare by UTF-16 code unit.
// Each is a strict weak order for a stable sort.

class PatchParameter_base;

// The engine description of an exported controller: plug-in number ascending (-1 first), then
// name; equal names by handle, higher first.
bool byIndexThenName(const PatchParameter_base* a, const PatchParameter_base* b);
// Numbering: the plug-in number as a key (-1 last, -1000 and below after the others), then
// non-private, stateful and non-gate first; equal names by handle, lower first; else by name.
bool byHostNumberOrder(const PatchParameter_base* a, const PatchParameter_base* b);
// Module parameters read back by name: names descending.
bool byNameDescending(const PatchParameter_base* a, const PatchParameter_base* b);
