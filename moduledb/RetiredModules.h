#pragma once
// The retired set: module records that are not (or no longer) the registry's.
// Plug-in-file types wait here during a rescan, and a document's own versions
// of installed types wait here while the document's modules are built from
// them. One record per id; main thread only.

#include "moduledb/Module_Info.h"

#include <memory>
#include <string>
#include <unordered_map>

using RetiredModuleMap = std::unordered_map<std::wstring, std::unique_ptr<Module_Info>>;

// [main thread]
const RetiredModuleMap& retiredModules();

// [main thread] Clears the record's current flag and keeps it under its id; a
// record whose id is held already is deleted.
void retireModule(std::unique_ptr<Module_Info> record);

// [main thread] A record the registry gave up that module objects may still
// point to: kept alive until clearRetiredModules.
void keepReplacedModule(std::unique_ptr<Module_Info> record);

// [main thread] The retired record of the id, else the registry's; null when neither.
Module_Info* findModuleIncludingRetired(const std::wstring& id);

// [main thread] Deletes every retired record (and every replaced one).
void clearRetiredModules();

// [main thread] After a rescan: retired types whose id the registry does not
// hold go back into it as unavailable placeholders.
void reinstateMissingModules();
