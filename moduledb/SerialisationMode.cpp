/*
 * Holds one process-wide mode number, ordinary until set, stored without checking its value.
 */
#include "moduledb/SerialisationMode.h"

namespace
{
int& currentMode()
{
    static int mode = serialisation::ordinary;
    return mode;
}
} // namespace

int serialisationMode()
{
    return currentMode();
}

void setSerialisationMode(int mode)
{
    currentMode() = mode;
}
