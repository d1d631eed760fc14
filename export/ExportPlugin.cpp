#include "export/ExportPlugin.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/DocTypes.h"
#include "document/IPatchManager.h"
#include "document/SerialisationContext.h"
#include "document/WirebenchDoc.h"
#include "drawing/DrawingLibrary.h"
#include "export/DataFiles.h"
#include "export/ExportApplication.h"
#include "export/ExportSession.h"
#include "export/FileCopy.h"
#include "export/JuceProject.h"
#include "export/ModuleFiles.h"
#include "export/PresetsAndImages.h"
#include "export/TreeEntries.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/SerialisationMode.h"
#include "platform/AccessLists.h"
#include "platform/EntryIdentity.h"
#include "platform/FileLock.h"
#include "platform/FileSystemCalls.h"
#include "platform/FolderOwner.h"
#include "platform/FolderSwap.h"
#include "platform/Folders.h"
#include "platform/LinkRule.h"
#include "platform/TreeCopy.h"
#include "screenshot/PanelResourceRegistration.h"
#include "skins/GmpiResourceManager_editor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int vstExportFlags = 0x4000;
constexpr int juceExportFlags = 0x24000;
constexpr int panelView = 128;
constexpr int midiDatatype = 2;
constexpr int programNameHostControl = 4;

// The export flags word for the export, and the previous value afterwards.
class ScopedExportFlags
{
public:
    explicit ScopedExportFlags(int flags) : saved_(doccontext::exportFlags) { doccontext::exportFlags = flags; }
    ~ScopedExportFlags() { doccontext::exportFlags = saved_; }
    ScopedExportFlags(const ScopedExportFlags&) = delete;
    ScopedExportFlags& operator=(const ScopedExportFlags&) = delete;

private:
    int saved_;
};

int countActiveContainers(const CContainer& master)
{
    int count = 0;
    for (CDocOb* child : master.GetChildren())
        if (auto* container = dynamic_cast<CContainer*>(child); container && container->IsIncludedInExport())
            ++count;
    return count;
}

bool fail(ApplicationBase& application, const std::wstring& text)
{
    application.ShowMessageBox(text, L"", msgbox::iconError);
    return false;
}

// Where a JUCE project goes, and how many of its last names the export picks.
struct ProjectPlace
{
    fs::path folder;
    std::size_t picked = 0;
};

// The folder that holds the "WB_Project" folder of the document's path, which the user named; else
// <documents>/Wirebench Projects/JUCE_Export/<stem> (an unsaved document: its file name), the last
// three names the export's own (four with a "Documents" no setting names).
ProjectPlace juceProjectFolder(const std::wstring& documentPath, const std::wstring& fileName)
{
    std::wstring joined;
    std::wstring component;
    bool found = false;
    for (std::size_t i = 0; i <= documentPath.size(); ++i)
    {
        if (i < documentPath.size() && !isPathSeparator(documentPath[i]))
        {
            component += documentPath[i];
            continue;
        }
        if (component == L"WB_Project")
        {
            found = true;
            break;
        }
        joined += component;
        if (i < documentPath.size())
            joined += documentPath[i];
        component.clear();
    }
    while (found && joined.size() > 1 && isPathSeparator(joined.back()))
        joined.pop_back();
    if (found && !joined.empty())
        return {toFileSystemPath(joined), 0};
    std::wstring stem = sanitiseFileName(splitPath(documentPath).title);
    if (stem.empty())
        stem = fileName;
    return {wb::platform::documentsFolder() / "Wirebench Projects" / "JUCE_Export" / toFileSystemPath(stem),
            3 + wb::platform::documentsFolderPickedNames()};
}

// The exporter's own copy of the document: the same settings, path and objects (handles
// included), with an application that keeps the copy's doings away from the open document.
bool copyDocument(CWirebenchDocBase& original, WirebenchDoc& copy)
{
    tinyxml2::XMLDocument snapshot;
    if (!original.SerialiseToXml(snapshot))
        return false;
    const tinyxml2::XMLElement* root = snapshot.FirstChildElement("Document");
    if (!root)
        return false;
    // Handles the export makes (the panel background's) come from a fixed seed: the same
    // document exports the same files.
    copy.GetHandles() = HandleRegistry(0);
    copy.ReadSettings(root);
    copy.vst_latencyCompensation = original.vst_latencyCompensation;
    copy.SetPath(original.GetPath());
    copy.SetFolder(original.GetFolder().duplicate());
    return copy.LoadMasterContainer(root, savemode::projectFile);
}

using wb::platform::Folder;

// A runtime template copied into the bundle, with the template's permission bits less the umask.
// The templates are the program's own: a link among them is followed, as the program's files are.
bool copyRuntime(ExportSession& session, const fs::path& relative, const Folder& folder, const fs::path& name,
                 bool stopOnFailure)
{
    const fs::path from = session.templates / relative;
    wb::platform::PathProblem problem;
    const wb::platform::Descriptor source = session.openTemplate(relative, problem);
    if (!source.valid() && (problem.error == ENOENT || problem.error == EISDIR || problem.error == EINVAL))
    {
        session.say(L"Plugin runtime not included (this program has none for this platform): " + displayPath(from));
        return true;
    }
    const auto failed = [&](const std::string& reason)
    {
        session.error(L"Can't create VST Plugin file. " + session.shown(folder, name) + L"\n" + utf8ToWide(reason));
        return !stopOnFailure;
    };
    struct stat status = {};
    if (!source.valid())
        return failed(problem.describe());
    if (::fstat(source.get(), &status) != 0)
        return failed(std::strerror(errno));
    const OpenedFile opened(::fcntl(source.get(), F_DUPFD_CLOEXEC, 0));
    const CopyResult copied = copyOpenedFile(opened, folder, name);
    if (!copied.ok())
        return failed(copied.readError != 0 ? std::strerror(copied.readError) : copied.reason);
    // A runtime keeps its execute bits, as `cp` keeps them: under the folder's default ACL, else
    // the umask. The staging folder is the export's own, private while it is built.
    const wb::platform::Descriptor placed = folder.openRegularFile(name, problem);
    const int given = placed.valid()
                          ? wb::platform::giveMadeEntryAccess(placed.get(), folder.descriptor(), status.st_mode & 0777)
                          : 0;
    if (!placed.valid() || given != 0)
        return failed(placed.valid() ? std::strerror(given) : problem.describe());
    return true;
}

// The name of the lock file each output folder gets: exports into one folder take turns.
constexpr const char* exportLockName = ".wirebench-export.lock";

std::wstring errorText(int errorNumber)
{
    return utf8ToWide(std::strerror(errorNumber));
}

// How long an export waits for another export into the same folder: longer than an export takes,
// but a run stopped (Ctrl-Z) or stuck while it holds the lock does not hold the others for ever.
constexpr std::chrono::seconds exportLockWait{60};

// Takes the folder's export lock, waiting at most exportLockWait while another export holds it.
bool lockOutputFolder(ExportSession& session, wb::platform::FileLock& lock, const Folder& folder)
{
    const fs::path lockFile = folder.pathOf(exportLockName);
    const auto waiting = [&]
    {
        uid_t holder = 0;
        const std::wstring whose =
            lock.heldBy(holder)
                ? L"a run of " + utf8ToWide(wb::platform::shownUserName(holder)) + L"'s, as its lock tells,"
                : L"it";
        session.say(L"Waiting for another export into " + displayPath(folder.path()) + L" to finish... (" + whose +
                    L" holds " + displayPath(lockFile) + L"; at most " + std::to_wstring(exportLockWait.count()) +
                    L" s)");
    };
    std::string reason;
    if (!lock.lock(folder, exportLockName, wb::platform::FileLock::Users::any, exportLockWait, reason, waiting))
    {
        session.error(L"Can't export into " + displayPath(folder.path()) + L": " +
                      utf8ToWide(wb::platform::withOwnerOf(folder, lock.error(), reason)) + L". Nothing was exported.");
        return false;
    }
    return true;
}

// The folder at `path`, walked to once; folders missing on the way are made in that walk (each
// synced into its parent), its last `picked` names judged as the export's own. Invalid, with an
// error naming it, when it cannot be.
Folder openOrMakeFolder(ExportSession& session, const fs::path& path, std::size_t picked)
{
    wb::platform::PathProblem problem;
    const Folder start = Folder::open(path.is_absolute() ? fs::path("/") : fs::path("."), problem);
    if (!start.valid())
    {
        session.error(folderFailure(path, problem, folderProblem(problem)));
        return {};
    }
    return session.makeFolder(start, path.relative_path(), picked);
}

// Refuses what is at `name` in the folder when it is no folder: the built folder takes that name
// whole, and a file of the user's there is never replaced by it.
bool nothingInTheWay(ExportSession& session, const Folder& parent, const std::string& name)
{
    struct stat status = {};
    if (!parent.entryStatus(name, status) || S_ISDIR(status.st_mode))
        return true;
    // A stranger's is named with who may remove it, as their folder there would be.
    struct stat holder = {};
    if (parent.status(holder) && wb::platform::strangersEntry(parent.descriptor(), holder, status))
    {
        session.error(L"Can't write into " +
                      utf8ToWide(wb::platform::strangersEntryProblem(parent.pathOf(name), holder, status).describe()));
        return false;
    }
    session.error(L"Can't create the folder " + session.shown(parent, name) + L" : a file of that name is in the way");
    return false;
}

// What the export builds beside its outputs and puts in place at its end.
struct Outputs
{
    wb::platform::FileLock lock;          // of the VST3 folder, or the JUCE project folder
    wb::platform::FileLock componentLock; // of the Mac export folder
    // A bundle folder made for the export goes again when nothing is put in it.
    struct FolderIfEmpty
    {
        Folder parent;
        std::string name;
        ~FolderIfEmpty()
        {
            if (parent.valid() && !name.empty() && ::unlinkat(parent.descriptor(), name.c_str(), AT_REMOVEDIR) == 0)
                parent.sync();
        }
    } newBundleFolder;
    wb::platform::StagingFolder contents;  // the VST3 bundle's "Contents", or the JUCE resources
    wb::platform::StagingFolder component; // the AU component
    Folder bundle;                         // the VST3 bundle folder, which holds "Contents"
};

// What stopped the removal of a leftover staging folder, and whose it is.
std::wstring whatStaysText(const wb::platform::Leftover& leftover)
{
    const std::wstring owner = utf8ToWide(wb::platform::shownUserName(leftover.staysOwner));
    if (leftover.staysOwner == ::geteuid())
        return displayPath(leftover.stays) + L" in it, " + owner + L"'s own, could not be removed";
    if (leftover.staysFolder)
        return L"in it is a folder of " + owner + L"'s, " + displayPath(leftover.stays) +
               L", which this user may not empty: " + owner + L" may empty it, and root may remove it";
    return L"in it is " + displayPath(leftover.stays) + L", " + owner + L"'s, which this user may not remove: " +
           owner + L" or root may remove it";
}

// A hidden folder beside `name` in the held folder, where its new contents are built, held open
// from its making; what a killed export left there goes first (the folder's lock is held), each
// named. A failure is said with `failureText`, or with `unwritableText`, when given, where the
// folder could not be written to or is gone.
Folder stageFolder(ExportSession& session, wb::platform::StagingFolder& staging, const Folder& parent,
                   const std::string& name, const std::wstring& failureText, const std::wstring& unwritableText = {})
{
    for (const wb::platform::Leftover& leftover : wb::platform::removeLeftoverStagingFolders(parent))
    {
        if (!leftover.removed && !leftover.stays.empty())
        {
            session.say(L"Could not remove " + displayPath(leftover.path) + L", left by an earlier export" +
                        (leftover.earlier
                             ? L" (a folder of " + utf8ToWide(wb::platform::shownUserName(leftover.owner)) + L"'s)"
                             : std::wstring()) +
                        L": " + whatStaysText(leftover) + L".");
            continue;
        }
        session.say((leftover.removed ? L"Removed " : L"Could not remove ") + displayPath(leftover.path) +
                    (leftover.earlier
                         ? L", an earlier folder of " + utf8ToWide(wb::platform::shownUserName(leftover.owner)) +
                               L"'s that an export put aside and could not remove."
                         : L", left by an export that was stopped."));
    }
    if (!staging.create(parent, name))
    {
        const int error = staging.error();
        const bool unwritable =
            staging.reason().empty() && (error == EACCES || error == EPERM || error == ENOENT || error == EROFS);
        session.error((unwritable && !unwritableText.empty() ? unwritableText : failureText) + L"\n" +
                      utf8ToWide(staging.reason().empty()
                                     ? wb::platform::withOwnerOf(parent, error, std::strerror(error))
                                     : staging.reason()));
        return {};
    }
    session.staged.emplace_back(staging.path(), parent.pathOf(name));
    // Built from the descriptor the staging folder was made with: its name could lead elsewhere.
    Folder built = Folder::adopt(::fcntl(staging.descriptor(), F_DUPFD_CLOEXEC, 0), staging.path());
    if (!built.valid())
    {
        session.error(failureText + L"\n" + errorText(errno));
        return {};
    }
    return built;
}

// Locks the output folders and makes the staging folders, which the session holds.
bool prepareOutputs(ExportSession& session, Outputs& outputs, const ProjectPlace& juceProject,
                    const fs::path& documents)
{
    // Presets go into the documents folder whatever the kind of export.
    session.documents = openOrMakeFolder(session, documents, wb::platform::documentsFolderPickedNames());
    if (!session.documents.valid())
        return false;
    session.macExport = session.makeFolder(session.documents, fs::path("Wirebench Projects") / "Mac Export");
    if (!session.macExport.valid())
        return false;
    if (session.isJuce())
    {
        session.juceProject = openOrMakeFolder(session, juceProject.folder, juceProject.picked);
        if (!session.juceProject.valid() || !nothingInTheWay(session, session.juceProject, "Resources") ||
            !lockOutputFolder(session, outputs.lock, session.juceProject))
            return false;
        // Files of the resources folder that the export does not write (presets, the user's
        // assets) stay in it: the earlier folder is opened now, and copied from this opening.
        struct stat earlierStatus = {};
        Folder earlier;
        if (session.juceProject.entryStatus("Resources", earlierStatus))
        {
            wb::platform::PathProblem problem;
            earlier = session.juceProject.openFolder("Resources", problem);
            if (!earlier.valid())
            {
                session.error(L"Can't read the folder " + session.shown(session.juceProject, "Resources") + L" : " +
                              utf8ToWide(folderProblem(problem)));
                return false;
            }
        }
        session.juceResources = stageFolder(session, outputs.contents, session.juceProject, "Resources",
                                            L"Can't build the resources folder beside " +
                                                displayPath(session.juceProject.pathOf("Resources")));
        if (!session.juceResources.valid())
            return false;
        // A stranger's folder there (only root's run replaces one) is not the earlier project's:
        // nothing of it is carried over, and it goes when the new folder takes its place.
        struct stat project = {};
        struct stat opened = {};
        if (earlier.valid() && session.juceProject.status(project) && earlier.status(opened) &&
            wb::platform::strangersEntry(session.juceProject.descriptor(), project, opened))
            return true;
        return !earlier.valid() || copyEarlierResources(session, earlier, session.juceResources);
    }

    // Walked to when the export was asked for, and held since.
    wb::platform::PathProblem vst3Problem;
    if (!session.vst3Folder.valid())
        session.vst3Folder = Folder::open(wb::platform::vst3Folder(), vst3Problem);
    if (!session.vst3Folder.valid())
    {
        session.error(L"Can't export into " + displayPath(wb::platform::vst3Folder()) + L": " +
                      utf8ToWide(folderProblem(vst3Problem)) + L". Nothing was exported.");
        return false;
    }
    if (!lockOutputFolder(session, outputs.lock, session.vst3Folder))
        return false;
    // One folder for both: its lock is held already (a second lock of it in this process would be
    // refused).
    struct stat vst3 = {};
    struct stat mac = {};
    const bool oneFolder =
        session.vst3Folder.status(vst3) && session.macExport.status(mac) && wb::platform::sameEntry(vst3, mac);
    if (!oneFolder && !lockOutputFolder(session, outputs.componentLock, session.macExport))
        return false;
    bool madeBundle = false;
    wb::platform::PathProblem problem;
    outputs.bundle = wb::platform::makeFolderHandedOver(session.vst3Folder, session.bundleName, problem, &madeBundle);
    const Folder& bundle = outputs.bundle;
    if (!bundle.valid())
    {
        session.error(folderFailure(session.vst3Folder.pathOf(session.bundleName), problem, folderProblem(problem)));
        return false;
    }
    if (madeBundle)
    {
        outputs.newBundleFolder.parent = session.vst3Folder.duplicate();
        outputs.newBundleFolder.name = session.bundleName;
    }
    if (!nothingInTheWay(session, bundle, "Contents") ||
        !nothingInTheWay(session, session.macExport, session.componentName))
        return false;
    const std::wstring unwritable = L"Unable to write to VST Plugin Folder. Ensure folder exists, and folder's Write "
                                    L"and Modify permissions are enabled. Folder: " +
                                    displayPath(bundle.pathOf("Contents")) + L".";
    session.vst3Contents =
        stageFolder(session, outputs.contents, bundle, "Contents",
                    L"Can't build the bundle's Contents beside " + displayPath(bundle.pathOf("Contents")), unwritable);
    if (!session.vst3Contents.valid())
        return false;
    session.component = stageFolder(session, outputs.component, session.macExport, session.componentName,
                                    L"Can't build the component beside " +
                                        displayPath(session.macExport.pathOf(session.componentName)));
    return session.component.valid() && session.makeFolder(session.component, "Contents/Plugins").valid() &&
           session.makeFolder(session.component, "Contents/Resources").valid();
}

// The line for a stranger's folder at `target` that the export replaced by the tree it built: whose
// that tree is, and whether the stranger's folder went.
std::wstring replacedStrangersLine(const fs::path& target, const Folder& tree, const Folder& holder, uid_t stranger,
                                   bool removed)
{
    const std::wstring strangerName = utf8ToWide(wb::platform::shownUserName(stranger));
    struct stat built = {};
    struct stat folder = {};
    std::wstring owner = L"the writer's";
    if (tree.valid() && tree.status(built))
    {
        owner = utf8ToWide(wb::platform::shownUserName(built.st_uid)) + L"'s";
        if (built.st_uid != ::geteuid() && holder.valid() && holder.status(folder) && folder.st_uid == built.st_uid)
            owner += L", its folder's owner's";
    }
    return displayPath(target) + L" was " + strangerName + L"'s and is now " + owner +
           L": in a folder every user may reach and write (" + displayPath(target.parent_path()) +
           L"), what another user put at a name this program picks is not kept" +
           (removed ? L"; " + strangerName + L"'s folder and the files in it were removed" : std::wstring());
}

// What strangers (platform/LinkRule.h strangersEntry) put in the earlier folder `name` of the held
// folder, which the placement removes: looked at just before, from descriptors, never through a
// link. Empty when there is no such folder or it cannot be looked at.
std::vector<TreeEntry> strangersEntriesIn(const Folder& holder, const std::string& name)
{
    const Folder earlier =
        Folder::adopt(::openat(holder.descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                      holder.pathOf(name));
    std::vector<TreeEntry> entries;
    int error = 0;
    fs::path failed;
    if (!earlier.valid() || !listTreeEntries(earlier, entries, error, failed))
        return {};
    std::erase_if(entries, [](const TreeEntry& entry) { return !entry.strangers; });
    return entries;
}

// The line for the strangers' entries removed with the earlier folder at `target`, by owner.
std::wstring removedStrangersLine(const fs::path& target, const std::vector<TreeEntry>& entries)
{
    std::map<uid_t, std::vector<std::wstring>> byOwner;
    for (const TreeEntry& entry : entries)
        byOwner[entry.status.st_uid].push_back(
            displayPath(target / entry.relative) +
            (S_ISDIR(entry.status.st_mode) ? L" (a folder, with what was in it)" : L""));
    constexpr std::size_t named = 3;
    std::wstring text = L"Removed with the earlier " + displayPath(target) +
                        L", in a folder every user may reach and write, what another user had put in it:";
    for (const auto& [owner, paths] : byOwner)
    {
        text += L" " + utf8ToWide(wb::platform::shownUserName(owner)) + L"'s ";
        for (std::size_t i = 0; i < paths.size() && i < named; ++i)
            text += (i == 0 ? L"" : L", ") + paths[i];
        if (paths.size() > named)
            text += L" and " + std::to_wstring(paths.size() - named) + L" more";
        text += L";";
    }
    text.back() = L'.';
    return text;
}

// Puts the built bundles, or the JUCE resources folder, in place together.
bool placeOutputs(ExportSession& session, Outputs& outputs)
{
    std::vector<wb::platform::StagingFolder*> folders{&outputs.contents};
    // What strangers put in the earlier bundle and component goes with them: said once it went.
    std::vector<std::vector<TreeEntry>> strangers;
    if (!session.isJuce())
    {
        folders.push_back(&outputs.component);
        strangers.push_back(strangersEntriesIn(outputs.bundle, "Contents"));
        strangers.push_back(strangersEntriesIn(session.macExport, session.componentName));
    }
    fs::path failed;
    std::vector<wb::platform::KeptFolder> kept;
    const int error = wb::platform::placeTogether(folders, failed, &kept);
    session.staged.clear();
    // An earlier folder the export could not remove (another user's, holding what this user may not
    // remove) stays hidden beside the new one: said, with its owner.
    for (const wb::platform::StagingFolder* folder : folders)
    {
        if (folder->earlierLeft().empty())
            continue;
        // Under the staging name the record beside it names it to this user's next sweep; aside
        // under another name (a file system that cannot exchange) nothing takes it.
        const bool swept = folder->earlierLeft().filename().string().rfind(wb::platform::stagingPrefix, 0) == 0;
        // What stops the removal, where it was found: whose the earlier folder is says nothing of it.
        std::wstring stopped =
            L", which belongs to " + utf8ToWide(wb::platform::shownUserName(folder->earlierLeftOwner())) + L": ";
        if (const fs::path& stopper = folder->earlierStopper(); !stopper.empty())
        {
            const struct stat& status = folder->earlierStopperStatus();
            const std::wstring owner = utf8ToWide(wb::platform::shownUserName(status.st_uid));
            const std::wstring me = utf8ToWide(wb::platform::shownUserName(::geteuid()));
            stopped = L": " + displayPath(stopper) +
                      (S_ISDIR(status.st_mode)
                           ? L", a folder of " + owner + L"'s inside it, holds what " + me + L" may not remove; "
                           : L", " + owner + L"'s, inside it may not be removed by " + me + L"; ");
        }
        session.say(L"Could not remove the earlier " + displayPath(folder->target()) + stopped +
                    L"what is left of it is " + displayPath(folder->earlierLeft()) +
                    (swept
                         ? L", which a later export of " + utf8ToWide(wb::platform::shownUserName(::geteuid())) +
                               L"'s into " + displayPath(folder->target().parent_path()) + L" removes as far as it may."
                         : L", where it stays."));
    }
    if (error == 0)
    {
        // The bundle folder made for the export holds its Contents now; on the disk in its parent.
        const bool madeBundle = outputs.newBundleFolder.parent.valid() && !outputs.newBundleFolder.name.empty();
        if (outputs.newBundleFolder.parent.valid())
            outputs.newBundleFolder.parent.sync();
        outputs.newBundleFolder.name.clear();
        // A new folder built in another user's folder is that user's (one that replaced an earlier
        // folder has taken its owner already); from the folders held since their making. A bundle
        // folder this export made is new with its Contents, handed over together.
        struct Built
        {
            const Folder& tree;
            const Folder& holder;
            std::string name;
        };
        const Built built[] = {madeBundle ? Built{outputs.bundle, session.vst3Folder, session.bundleName}
                                          : Built{session.vst3Contents, outputs.bundle, "Contents"},
                               {session.component, session.macExport, session.componentName},
                               {session.juceResources, session.juceProject, "Resources"}};
        for (const auto& [tree, holder, name] : built)
            if (tree.valid() && holder.valid())
                if (const int failure = wb::platform::handOverTree(tree.descriptor(), holder.descriptor());
                    failure != 0)
                    // In place already: said, and the export stands.
                    session.say(L"Can't give " + displayPath(holder.pathOf(name)) + L" its folder's owner : " +
                                errorText(failure) + L"\nThe plugin was exported all the same.");
        // A stranger's folder that root's run replaced: whose the new one is now that it has been
        // handed over, and that the stranger's went.
        for (const wb::platform::StagingFolder* folder : folders)
        {
            uid_t stranger = 0;
            if (!folder->replacedStrangers(stranger))
                continue;
            const bool component = folder == &outputs.component;
            const Folder& tree = component          ? session.component
                                 : session.isJuce() ? session.juceResources
                                                    : session.vst3Contents;
            const Folder& holder = component          ? session.macExport
                                   : session.isJuce() ? session.juceProject
                                                      : outputs.bundle;
            session.say(replacedStrangersLine(folder->target(), tree, holder, stranger, folder->earlierLeft().empty()));
        }
        for (std::size_t i = 0; i < strangers.size(); ++i)
        {
            uid_t stranger = 0;
            if (!strangers[i].empty() && folders[i]->earlierLeft().empty() && !folders[i]->replacedStrangers(stranger))
                session.say(removedStrangersLine(folders[i]->target(), strangers[i]));
        }
    }
    if (error != 0)
    {
        std::wstring text = L"Can't put " + displayPath(failed) + L" in place";
        if (kept.empty())
            text += L", the earlier one is kept";
        for (const auto& target : kept)
            if (target.keptAs.empty())
                text += L"; the new " + displayPath(target.target) +
                        L", which had no earlier one, could not be taken away again (" + errorText(target.error) +
                        L") and stays";
            else
                text += L"; the earlier " + displayPath(target.target) + L" could not be put back (" +
                        errorText(target.error) + L") and is kept as " + displayPath(target.keptAs);
        // The placement puts back whatever was put at a staging name in place of the folder built.
        std::wstring reason =
            error == ESTALE ? std::wstring(L"its staging folder was replaced while the export ran") : errorText(error);
        for (const wb::platform::StagingFolder* folder : folders)
            if (!folder->reason().empty())
                reason = utf8ToWide(folder->reason());
        session.error(text + L" : " + reason);
        return false;
    }
    return true;
}

// License.txt from the templates into a resources folder, written as the export's other files
// are: new ones under the umask.
bool copyLicense(ExportSession& session, const Folder& folder)
{
    const fs::path license = session.templates / "License.txt";
    wb::platform::PathProblem problem;
    wb::platform::Descriptor opened = session.openTemplate("License.txt", problem);
    int errorNumber = problem.error;
    std::FILE* source = opened.valid() ? ::fdopen(opened.get(), "rb") : nullptr;
    if (source)
        opened.release();
    else if (opened.valid())
        errorNumber = errno;
    const CopyResult copied = source ? copyStreamToFile(source, folder, "License.txt") : CopyResult{errorNumber, 0, {}};
    if (source)
        std::fclose(source);
    if (copied.ok())
        return true;
    session.error(L"Could not copy " +
                  utf8ToWide(copied.readError != 0
                                 ? std::strerror(copied.readError)
                                 : (copied.reason.empty() ? std::strerror(copied.writeError) : copied.reason)) +
                  L" : " + (copied.readError != 0 ? displayPath(license) : session.shown(folder, "License.txt")));
    return false;
}

// A filled template written into the folder; false, with an error, when it could not be.
bool writeFilledTemplate(ExportSession& session, const fs::path& relative, const Folder& folder, const fs::path& name,
                         const SubstitutionList& values)
{
    std::string text;
    wb::platform::PathProblem problem;
    const std::wstring error = fillTemplate(session.openTemplate(relative, problem), session.templates / relative,
                                            folder.pathOf(name), values, SubstitutionEscape::xml, text);
    if (!error.empty())
    {
        session.error(error);
        return false;
    }
    return session.writeFile(folder, name, text);
}

// Builds the outputs and puts them in place.
bool buildAndPlace(ExportSession& session, Outputs& outputs,
                   const std::vector<std::pair<std::wstring, fs::path>>& embedded, const std::wstring& presetsFolder)
{
    ApplicationBase& application = session.application;
    CWirebenchDocBase& document = session.document;
    CContainer& container = session.container;
    const PluginIdentity& id = session.identity;

    ScopedSerialisationMode ordinary(serialisation::ordinary);

    // Only the exported container stays at the top.
    std::vector<CDocOb*> others;
    for (CDocOb* child : session.master.GetChildren())
        if (child != &container && dynamic_cast<CUG*>(child))
            others.push_back(child);
    for (CDocOb* child : others)
        child->Delete();
    document.SetModified(false);

    // Every lookup of the export's own, drawing included, is judged for the document's skin folder.
    GmpiResourceManager_editor::Instance().forgetRefusedSkinLink();
    GmpiResourceManager_editor::Instance().forgetStrangersSkinFile();
    registerPanelResources(container);
    container.EnsurePatchManagers();

    const DocRect panel = container.GetPanelRect();
    container.OffsetAllObjects(panelView, DocPoint{-panel.left, -panel.top});
    document.vst_panel_size_w = panel.right - panel.left;
    document.vst_panel_size_h = panel.bottom - panel.top;

    const fs::path windowsRuntime = "wb_vst3_64.dat";
    const fs::path macRuntime = fs::path("Wirebench_VST3.vst3") / "Contents" / "MacOS" / "Wirebench_VST3";
    const fs::path vst3InfoPlist = fs::path("Wirebench_VST3.vst3") / "Contents" / "Info.plist";

    const ExportDataFiles data = buildDataFiles(session);
    if (session.failed)
        return false;

    // Each folder of the bundle made once, in this order, and held.
    Folder vst3Windows;
    Folder vst3Resources;
    Folder vst3MacOS;
    if (session.isJuce())
        writeJuceModuleFiles(session);
    else
    {
        vst3Windows = session.makeFolder(session.vst3Contents, "x86_64-win");
        vst3Resources = vst3Windows.valid() ? session.makeFolder(session.vst3Contents, "Resources") : Folder();
        vst3MacOS = vst3Resources.valid() ? session.makeFolder(session.vst3Contents, "MacOS") : Folder();
        if (!vst3MacOS.valid() || !session.makeFolder(session.vst3Contents, "PlugIns").valid())
            return false;
    }

    writePresets(session, gatherPresets(session, presetsFolder));

    const std::wstring vst3Name = id.fileName + L".vst3";
    if (!session.isJuce())
    {
        if (!copyRuntime(session, windowsRuntime, vst3Windows, toFileSystemPath(vst3Name), true))
            return false;
        copyRuntime(session, macRuntime, vst3MacOS, toFileSystemPath(vst3Name), false);
        if (!writeFilledTemplate(session, vst3InfoPlist, session.vst3Contents, "Info.plist",
                                 vst3InfoPlistSubstitutions(id)))
            return false;
    }

    std::string exportLog;
    std::vector<RequiredFile> requiredFiles;
    collectModuleFiles(session, requiredFiles);
    ModuleRegistry::instance().resetInUseFlags(true);
    const auto images = collectImageResources(session);
    collectEmbeddedFiles(session, embedded, requiredFiles);
    for (const auto& [item, path] : embedded)
    {
        const std::string name = wideToUtf8(fileNameFromPath(item));
        const auto sameName = [&](const auto& image)
        {
            return image.first.size() == name.size() &&
                   std::equal(name.begin(), name.end(), image.first.begin(),
                              [](char a, char b) {
                                  return std::tolower(static_cast<unsigned char>(a)) ==
                                         std::tolower(static_cast<unsigned char>(b));
                              });
        };
        if (std::any_of(images.begin(), images.end(), sameName))
            return fail(application,
                        L"Can't embed \"" + item + L"\" in the plugin: a skin image is exported under the same name.");
    }

    Folder auResources;
    if (session.isJuce())
    {
        writeDataFiles(session, data, session.juceResources, DataFileOrder::juce);
        session.binaryDataList.assign(std::begin(dataFileNames), std::end(dataFileNames));
    }
    else
    {
        writeDataFiles(session, data, vst3Resources, DataFileOrder::vst3);
        // The component's folders are made below its Contents, walked to once.
        const Folder contents = session.makeFolder(session.component, "Contents");
        auResources = contents.valid() ? session.makeFolder(contents, "Resources") : Folder();
        if (auResources.valid())
            writeDataFiles(session, data, auResources, DataFileOrder::component);
        const Folder macOS = contents.valid() ? session.makeFolder(contents, "MacOS") : Folder();
        if (contents.valid())
            session.makeFolder(contents, "Plugins");
        if (auResources.valid())
            session.makeFolder(auResources, "English.lproj");

        const fs::path auRuntime = session.templates / "WbAu.component" / "Contents" / "MacOS" / "WbAu";
        std::string binary;
        wb::platform::PathProblem problem;
        const wb::platform::Descriptor runtime =
            session.openTemplate(fs::path("WbAu.component") / "Contents" / "MacOS" / "WbAu", problem);
        if (!runtime.valid())
            session.say(L"Plugin runtime not included (this program has none for this platform): " +
                        displayPath(auRuntime));
        else if (const std::wstring error = componentBinary(runtime, auRuntime, binary); !error.empty())
            session.error(error);
        else if (macOS.valid())
            session.writeFile(macOS, "WbAu", binary);

        if (!contents.valid() ||
            !writeFilledTemplate(session, "Info.plist", contents, "Info.plist", auInfoPlistSubstitutions(id)))
            return false;
        exportLog = placeRequiredFiles(session, requiredFiles);
    }

    writeImages(session, images);

    if (session.isJuce())
    {
        if (!writeJuceProjectFiles(session))
            return false;
    }
    else if (auResources.valid() && vst3Resources.valid() && copyLicense(session, auResources))
        copyLicense(session, vst3Resources);

    if (session.failed)
        return false;
    // The log tells of the bundles beside it: written before they are placed, so one that cannot be
    // written places nothing, and put in place after them, so a failed placing keeps the earlier log.
    ReadiedFile log;
    if (!session.isJuce() && !session.readyFile(session.macExport, "export_log.txt", exportLog, log))
        return false;
    if (!placeOutputs(session, outputs))
        return false;
    if (session.isJuce())
        return true;
    // The plug-in is in place now: what still fails is said, and the export done.
    if (const std::wstring failure = session.placeReadied(log); !failure.empty())
        session.say(failure + L"\nThe plugin was exported all the same.");
    return true;
}

bool runExport(ExportSession& session, const std::vector<std::pair<std::wstring, fs::path>>& embedded,
               const std::wstring& presetsFolder, const ProjectPlace& juceProject, const fs::path& documents)
{
    // Everything is built beside the earlier outputs, which stay as they are until the export
    // has finished.
    Outputs outputs;
    const bool exported = prepareOutputs(session, outputs, juceProject, documents) &&
                          buildAndPlace(session, outputs, embedded, presetsFolder);
    // What the export made in another user's folder is given to them whether it finished or not:
    // a failed export leaves them nothing they may not list or remove.
    if (!session.handOverMadeFolders(exported) || !exported)
        return false;
    const std::wstring shown =
        session.isJuce() ? displayPath(session.juceProject.pathOf("Resources")) : session.identity.fileName + L".vst3";
    session.application.ShowMessageBox(L"Exported OK. " + shown, L"", msgbox::ok);
    return true;
}
} // namespace

bool ExportPlugin(CWirebenchDocBase& original, int kind, const std::wstring& presetsFolder)
{
    ApplicationBase* application = original.GetApplication();
    CContainer* originalMaster = original.GetMasterContainer();
    if (!application || !originalMaster)
        return false;
    application->ShowMessageBox(L"Exporting Plugin type " + std::to_wstring(kind), L"", msgbox::ok);
    ScopedExportFlags flags(kind == exportkind::juceProject ? juceExportFlags : vstExportFlags);

    if (countActiveContainers(*originalMaster) >= 2)
        return fail(*application, L"Many Containers in main window, please remove/mute all except the one you wish "
                                  L"to export.");
    application->StopSoundEngine();
    if (!original.GetExportContainer())
        return fail(*application,
                    L"To save as a VST, your patch should be in a Container, with 'Don't Export' not ticked.");

    std::array<int, 3> version{1, 0, 0};
    if (!parseVersionNumber(original.vst_version, version))
        return fail(*application, L"Plugin version must be in the form major.minor.patch (e.g. 1.2.3) with each "
                                  L"component between 0 and 255.");

    const std::wstring fileName = exportNameStem(original.vst_dll_name);
    if (fileName.empty())
        return fail(*application,
                    L"The plugin's file name (vst_dll_name \"" + original.vst_dll_name +
                        L"\") is empty or not usable as a file name; set the vst_dll_name attribute of the "
                        L"root element Document (for example vst_dll_name=\"My Synth.dll\") before "
                        L"exporting.");
    std::wstring productName = exportNameStem(original.vst_product);
    if (productName.empty() && !original.vst_product.empty())
        return fail(*application, L"The plugin's product name (vst_product \"" + original.vst_product +
                                      L"\") is not usable as a file name.");
    if (productName.empty())
        productName = fileName;

    // Texts that go into property lists, preset files and pipelines: one a parser rejects
    // would make the plug-in unloadable, so the export refuses it before writing anything.
    std::wstring vendorName;
    application->GetVendorName(vendorName);
    const std::pair<const wchar_t*, const std::wstring*> texts[] = {
        {L"vst_dll_name", &original.vst_dll_name}, {L"vst_product", &original.vst_product},
        {L"vst_4char_id", &original.vst_4char_id}, {L"vst_copyright", &original.vst_copyright},
        {L"vst_website", &original.vst_website},   {L"the vendor name", &vendorName}};
    for (const auto& [setting, text] : texts)
        if (const std::wstring reason = unstorableTextReason(wideToUtf8(*text)); !reason.empty())
        {
            const std::wstring message = L"Can't export the plugin: " + std::wstring(setting) +
                                         L" can't be written into the plugin's files, " + reason + L".";
            return fail(*application, message);
        }

    std::vector<std::pair<std::wstring, fs::path>> embedded;
    std::wstring embeddedError;
    if (!resolveEmbeddedFiles(original, embedded, embeddedError))
        return fail(*application, embeddedError);

    // Drawing the panel is what finds the skin files the plug-in needs: without the drawing
    // library the export would lack them, so it stops before it writes anything.
    if (!drawingLibrary())
        return fail(*application, L"Can't export the plugin: " + utf8ToWide(drawingLibraryError()) + L".");

    // From here on the export works on its own copy.
    ExportApplication exportApplication(*application);
    WirebenchDoc copy;
    copy.SetApplication(&exportApplication);
    exportApplication.SetDocument(&copy);
    if (!copyDocument(original, copy) || !copy.GetMasterContainer() || !copy.GetExportContainer())
        return fail(*application, L"Can't prepare the document for the export.");
    CContainer& master = *copy.GetMasterContainer();
    CContainer& container = *copy.GetExportContainer();

    IdentitySource source;
    source.fileName = fileName;
    source.productName = productName;
    source.version = version;
    source.pluginCode = copy.vst_4char_id;
    source.flags = copy.vst_flags;
    source.hasMidiInput = container.FindNthPlug(0, midiDatatype, 0) != nullptr;
    source.copyright = copy.vst_copyright;
    source.website = copy.vst_website;
    source.vendorName = wideToUtf8(vendorName);
    source.vendorCode = application->SetVendor4charCode(application->GetVendor4charCode());
    ExportSession session{*application, copy, master, container, kind, makePluginIdentity(source)};
    copy.vst_dll_name = fileName;
    copy.vst_product = productName;

    if (IPatchManager* manager = container.GetPatchManager())
        manager->GetHostControlParameter(programNameHostControl, true, nullptr, L"");

    application->ShowMessageBox(L"SKIN:" + container.GetSkin(), L"", msgbox::ok);

    const fs::path documents = wb::platform::documentsFolder();
    session.templates = toFileSystemPath(BundleInfo::instance().getContentsFolder()) / "Resources" / "templates";
    session.componentName = toFileSystemPath(removeExtension(fileName) + L".component").string();
    session.bundleName = toFileSystemPath(fileName + L".vst3").string();

    if (!session.isJuce())
    {
        const fs::path vst3 = wb::platform::vst3Folder();
        wb::platform::PathProblem problem;
        session.vst3Folder = Folder::open(vst3, problem);
        if (!session.vst3Folder.valid())
            return fail(*application,
                        L"VST3 plugins folder not found:\n" + displayPath(vst3) + L" (" +
                            utf8ToWide(folderProblem(problem)) +
                            L")\n\nInstall a VST3 host (or create this folder) before exporting as a plugin, or "
                            L"name another folder in WIREBENCH_VST3_DIR.");
    }
    // The presets are read from the folder as it is now, wherever its name leads later.
    if (!presetsFolder.empty())
    {
        wb::platform::PathProblem problem;
        session.presetsFolder = wb::platform::openFolderToRead(toFileSystemPath(presetsFolder), problem);
        if (!session.presetsFolder.valid())
            return fail(*application, L"Can't read the presets folder " + presetsFolder + L" : " +
                                          utf8ToWide(folderProblem(problem)));
    }
    return runExport(session, embedded, presetsFolder, juceProjectFolder(copy.GetPath(), fileName), documents);
}
