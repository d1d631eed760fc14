#pragma once
// Folders that are put in place whole: a new folder is built beside the one it replaces, in a
// hidden staging folder, and exchanged with it in one rename once it is complete. Until then the
// earlier folder stays as it was; a build that fails, or a run that ends by a signal, leaves the
// earlier folder and no staging folder. Runs that build into one place take turns through a
// FileLock (platform/FileLock.h) beside the folders.

#include <filesystem>
#include <string>
#include <vector>

namespace wb::platform
{
// The names staging folders get: the prefix, then six random characters.
inline constexpr const char* stagingPrefix = ".wbstage-";
// An earlier folder that could not be put back after a failed placement is kept under this prefix,
// which no sweep removes.
inline constexpr const char* keptPrefix = ".wbkept-";

// An earlier target that could not be put back, and where it is kept instead.
struct KeptFolder
{
    std::filesystem::path target;
    std::filesystem::path keptAs;
    int error = 0; // of the put-back
};

// A hidden folder beside its target, in which the target's new contents are built.
class StagingFolder
{
public:
    StagingFolder() = default;
    ~StagingFolder(); // removes what was not put in place
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // [main thread] Makes the staging folder in the target's parent folder, with the mode the
    // target has (a new target: the one the process's mask gives). False with error() set.
    bool create(const std::filesystem::path& target);
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& target() const { return target_; }
    int error() const { return error_; }

    // [main thread] Removes the staging folder and everything in it; the target stays as it was.
    void abandon();

private:
    friend int placeTogether(const std::vector<StagingFolder*>& folders, std::filesystem::path& failed,
                             std::vector<KeptFolder>* kept);
    // Exchanges the staging folder with the target (moves it there when there is none): the
    // earlier target then sits under the staging folder's name. 0, or the errno value.
    int exchange();
    // The exchange undone. 0, or the errno value.
    int exchangeBack();
    // After a put-back failed: the staging name holds the earlier target. It is taken out of this
    // object's care (nothing removes it) and kept under a `keptPrefix` name where it can be moved;
    // where it is kept, empty when there was no earlier target.
    std::filesystem::path keepEarlier();

    std::filesystem::path target_;
    std::filesystem::path path_;
    int slot_ = -1; // in the list of temporaries a signal handler removes (platform/OpenTemporaries.h)
    int error_ = 0;
    bool targetExisted_ = false;
    bool exchanged_ = false;
};

// [main thread] Puts every staging folder in place, or none: every file and folder built is synced
// first, then each folder is exchanged with its target; when one cannot be, those already
// exchanged are put back. Signals that would end the program wait meanwhile. Then the earlier
// targets are removed and the parent folders synced. 0, or the errno value of the failed step,
// with `failed` naming its target; an earlier target that could not be put back is kept, never
// removed, and listed in `kept`.
int placeTogether(const std::vector<StagingFolder*>& folders, std::filesystem::path& failed,
                  std::vector<KeptFolder>* kept = nullptr);

// [main thread] Two paths swapped by renames through a third name, for file systems that cannot
// exchange in one step. Both must exist. 0, or the errno value; on failure both are as they were
// where the file system lets them be put back.
int exchangeByRenames(const std::filesystem::path& first, const std::filesystem::path& second);

// [main thread] Removes the staging folders a killed run left in `folder`. Only with the folder's
// lock held: another run's staging folder is never taken for a leftover.
void removeLeftoverStagingFolders(const std::filesystem::path& folder);
} // namespace wb::platform
