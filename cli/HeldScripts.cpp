#include "cli/HeldScripts.h"

#include "platform/OpenFileLock.h"

#include <sys/stat.h>

namespace
{
// Its read turn ends as it closes: a later descriptor of that number is no turn of the run's.
void closeScript(std::FILE* file)
{
    wb::platform::endReadTurn(::fileno(file));
    std::fclose(file);
}
} // namespace

HeldScripts::~HeldScripts()
{
    for (std::FILE* file : files_)
        closeScript(file);
}

void HeldScripts::hold(std::FILE* file)
{
    if (!file)
        return;
    struct stat status = {};
    // A FIFO is read to its end, and another writer of it waits on no one.
    if (::fstat(::fileno(file), &status) != 0 || !S_ISREG(status.st_mode) ||
        !held_.emplace(status.st_dev, status.st_ino).second)
    {
        closeScript(file);
        return;
    }
    files_.push_back(file);
}
