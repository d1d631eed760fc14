#include "moduledb/GraphicsApi.h"

#include "core/StaticTables.h"

std::string graphicsApiNameOf(int code)
{
    if (code == 0)
        return {};
    // Later rows hold the current spelling of a code ("GmpiGui" over "GmpiUi").
    for (auto row = graphicsApiNames.rbegin(); row != graphicsApiNames.rend(); ++row)
        if (row->code == code)
            return row->name;
    return {};
}
