#pragma once
// Tables kept from older versions of the program: display names and categories
// of built-in types registered under numeric legacy ids, and the types that
// replace retired module ids.

#include "moduledb/Utf16Order.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

class Module_Info;

const std::unordered_map<int32_t, std::wstring>& legacyCategoryNames();
const std::unordered_map<int32_t, std::wstring>& legacyDisplayNames();
// Old module id -> id of the type that replaces it.
const std::map<std::wstring, std::wstring, Utf16Less>& moduleSuccessorIds();

// The record's name, or for a legacy name id the table's name (the record's when the table lacks the id).
std::wstring moduleDisplayName(const Module_Info& record);
// Likewise for the category and the legacy group id.
std::wstring moduleCategory(const Module_Info& record);
