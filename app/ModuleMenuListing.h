#pragma once
// The flat listing the module browser reads: sub-menu openings ("+:" and a
// category level), closings ("-") and items (name, CR, type id, CR, kind digit),
// in catalogue order. It is made from one process-wide catalogue, built on the
// first listing and kept until the module list changes. Main thread only.

#include "moduledb/ModuleCatalogue.h"

#include <string>
#include <vector>

// Appends the listing of the whole catalogue; prefabs ("*P=" ids) only when asked.
void GetModuleMenuListing(std::vector<std::wstring>& listing, bool includePrefabs);

// The listing of one catalogue (what GetModuleMenuListing appends for the cached one).
void AppendModuleMenuListing(const ModuleCatalogue& catalogue, std::vector<std::wstring>& listing, bool includePrefabs);

// Splits a category path at "\" and "/". A leading separator gives an empty
// first level; a trailing one gives no empty last level.
void SplitPathLevels(const std::wstring& path, std::vector<std::wstring>& levels);

// Forgets the cached catalogue: the next listing builds it afresh.
void ClearModuleMenuCache();
