/*
 * Decides whether the build may take the assets folder whole by the list's pattern or needs its
 * files named one by one. The folder is opened from the held project folder and its entries
 * listed; a single stranger's entry is enough to switch to named files. What is left out is said
 * through the session.
 */
#include "export/BuildAssets.h"

#include "core/TextEncoding.h"
#include "export/ExportSession.h"
#include "export/TreeEntries.h"
#include "platform/UtfConversion.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace
{
void sayLeftOut(ExportSession& session, const wb::platform::PathProblem& problem)
{
    session.say(L"Left out of the plugin's binary data: " + utf8ToWide(problem.describe()));
}
} // namespace

bool judgeBuildAssets(ExportSession& session, const wb::platform::Folder& project, BuildAssets& assets)
{
    assets = {};
    // The folder's own name is judged as one the export picks: its build file names it.
    wb::platform::WalkOptions picked;
    picked.pickedNames = 1;
    wb::platform::PathProblem problem;
    const wb::platform::Folder folder = project.openFolder(buildAssetsFolder, problem, picked);
    if (!folder.valid())
    {
        if (problem.untrusted && problem.distrust == wb::platform::Distrust::strangersFolder)
        {
            // The file list stays empty here, so the build takes nothing from the folder.
            assets.byPattern = false;
            sayLeftOut(session, problem);
        }
        // Anything else the pattern takes as it is: nothing there, no folder, or what the build's
        // own walk meets.
        return true;
    }
    std::vector<TreeEntry> entries;
    int error = 0;
    std::filesystem::path failed;
    if (!listTreeEntries(folder, entries, error, failed))
    {
        session.error(L"Can't look at " + utf8ToWide(wb::platform::escapeForLine(failed.string())) +
                      L", which the plugin's build takes: " + utf8ToWide(std::strerror(error)));
        return false;
    }
    // Collected from the start, because a stranger's entry may turn up late: with a.png, a
    // stranger's b.png and c.png, byPattern turns false at the second and the list ends as a.png,
    // c.png.
    std::vector<std::string> files;
    for (const TreeEntry& entry : entries)
    {
        if (entry.strangers)
        {
            assets.byPattern = false;
            sayLeftOut(session,
                       wb::platform::strangersEntryProblem(folder.pathOf(entry.relative), entry.holder, entry.status));
        }
        else if (!S_ISDIR(entry.status.st_mode))
            files.push_back(entry.relative.string());
    }
    if (!assets.byPattern)
        assets.files = std::move(files);
    return true;
}
