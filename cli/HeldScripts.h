#pragma once
// The script files a run has read, held open with their read locks until the run ends: the run
// has finished with a script only when it ends, so another program's writer of it waits until then.

#include <cstdio>
#include <set>
#include <sys/types.h>
#include <utility>
#include <vector>

class HeldScripts
{
public:
    HeldScripts() = default;
    ~HeldScripts();
    HeldScripts(const HeldScripts&) = delete;
    HeldScripts& operator=(const HeldScripts&) = delete;

    // [main thread] Takes the script file `file` (read through, its read turn taken) to hold until
    // the run ends. One held already of the same file is enough: this one is closed at once, so a
    // script that runs itself again and again holds one descriptor; so is a FIFO, which holds no
    // file to keep.
    void hold(std::FILE* file);

private:
    std::vector<std::FILE*> files_;
    std::set<std::pair<dev_t, ino_t>> held_;
};
