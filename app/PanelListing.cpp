// The module browser reads the program's module menu listing, prefabs included.

#include "app/ModuleMenuListing.h"
#include "panels/ModuleBrowser.h"

namespace
{
const bool panelListingInstalled = []
{
    wirebench::panels::setModuleListingSource([](std::vector<std::wstring>& listing)
                                              { GetModuleMenuListing(listing, true); });
    return true;
}();
} // namespace
