#pragma once
// What the steps of one plug-in export share: the document being exported
// (the exporter's own copy), its identity values, the folders of the export,
// the binary-data list of a JUCE project and whether anything failed. Every
// folder the export writes into is walked to once and held open (a
// platform::Folder), and every file goes through writeFile or copyFile into
// one of them, so a failure is shown with its path and the export answers
// false. Main thread only.

#include "export/PluginIdentity.h"
#include "platform/Folder.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ApplicationBase;
class CContainer;
class CWirebenchDocBase;
class OpenedFile;

// A file the export wrote whole beside where it goes, to put in place later
// (ExportSession::readyFile, placeReadied); where it goes stays as it was when it is never placed.
class ReadiedFile
{
public:
    ReadiedFile();
    ~ReadiedFile();
    ReadiedFile(const ReadiedFile&) = delete;
    ReadiedFile& operator=(const ReadiedFile&) = delete;

private:
    friend struct ExportSession;
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

namespace exportkind
{
inline constexpr int juceProject = 4;
}

struct ExportSession
{
    using Folder = wb::platform::Folder;

    ExportSession(ApplicationBase& app, CWirebenchDocBase& doc, CContainer& masterContainer,
                  CContainer& exportContainer, int exportKind, PluginIdentity pluginIdentity)
        : application(app), document(doc), master(masterContainer), container(exportContainer), kind(exportKind),
          identity(std::move(pluginIdentity))
    {
    }

    ApplicationBase& application;
    CWirebenchDocBase& document;
    CContainer& master;
    CContainer& container;
    int kind = 3;

    PluginIdentity identity;

    std::filesystem::path templates; // <contents folder>/Resources/templates: the program's own files
    // The program's template `relative` (below `templates`), opened from the templates folder,
    // which is walked to once an export; invalid, with `problem` as a walk to the file would have
    // set it, when it cannot be opened.
    wb::platform::Descriptor openTemplate(const std::filesystem::path& relative, wb::platform::PathProblem& problem);

    Folder documents;     // the documents folder
    Folder vst3Folder;    // where VST3 plug-ins are installed
    Folder macExport;     // <documents>/Wirebench Projects/Mac Export
    Folder juceProject;   // the JUCE project folder
    Folder presetsFolder; // the folder presets are taken from, when one is given
    // While the export builds: the staging folders (the VST3 bundle's Contents, the component, or
    // the JUCE project's Resources) held from their making.
    Folder vst3Contents;
    Folder component;
    Folder juceResources;

    // The names the export gives what it builds, for messages and placement.
    std::string componentName; // <file name>.component
    std::string bundleName;    // <file name>.vst3

    // Folders built hidden beside the ones they replace: (staging folder, where it goes).
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> staged;
    // Files carried from the document's folder, by their paths inside it: the output and the
    // export log name every one.
    std::vector<std::wstring> fromDocumentFolder;

    // Each folder the export made first on its way in a folder of another user's (the JUCE project,
    // a presets folder), with that folder: given what the bundles are given (handOverMadeFolders).
    struct MadeFolder
    {
        Folder holder;
        Folder made;
    };
    std::vector<MadeFolder> madeInOthers;

    // Names a JUCE project's binary-data target embeds, in order.
    std::vector<std::string> binaryDataList;
    bool failed = false;

    // openTemplate's folder, walked to on first use, and why it could not be.
    Folder templatesFolder;
    wb::platform::PathProblem templatesProblem;
    bool templatesWalked = false;

    bool isJuce() const { return kind == exportkind::juceProject; }
    // Whether the folder is the JUCE resources folder being built.
    bool inJuceStaging(const Folder& folder) const;

    // The path for messages: where a file being built in a staging folder goes.
    std::wstring shown(const std::filesystem::path& path) const;
    std::wstring shown(const Folder& folder, const std::filesystem::path& relative) const;
    // The text with every staging folder's path replaced by where it goes.
    std::wstring unstaged(std::wstring text) const;
    // A file taken from the document's folder, named by its path inside it: named in the output
    // now (with the folder's path) and in the export log.
    void carryFromDocumentFolder(const std::wstring& relativePath);

    // A line for the user (a plain message); say and error name staged files where they go.
    void say(const std::wstring& text) const;
    // A failure: shown with the error icon; the export goes on where it can and answers false.
    void error(const std::wstring& text);
    // Creates or replaces the file `relative` below the folder with the bytes; a failure is an
    // error naming the path. Its names are the export's own picks: a stranger's entry there (a file
    // or a link, platform/LinkRule.h strangersEntry) is refused, naming its owner.
    bool writeFile(const Folder& folder, const std::filesystem::path& relative, std::string_view bytes);
    // writeFile in two steps, for a file that is to fail what it goes with before any of it is
    // placed: the bytes written and synced beside `relative` now (false, with the error, when they
    // could not be)...
    bool readyFile(const Folder& folder, const std::filesystem::path& relative, std::string_view bytes,
                   ReadiedFile& readied);
    // ...and put in place later: empty when they are, else why not, for the caller to say.
    std::wstring placeReadied(ReadiedFile& readied);
    // The same from a file opened earlier, copied in pieces; `source` names it in messages.
    bool copyFile(const OpenedFile& opened, const std::filesystem::path& source, const Folder& folder,
                  const std::filesystem::path& relative);
    // The folders of `relative` below the folder, each made when missing in the one walk to it (and
    // synced into its parent); a failure, or a file of that name in the way, is an error naming the
    // folder. The first it makes, when that went into another user's folder, goes into madeInOthers.
    // The last `picked` names are ones the export picks, judged as it steps (a stranger's folder
    // there is refused, platform/Folder.h WalkOptions::pickedNames); by default all of them.
    Folder makeFolder(const Folder& folder, const std::filesystem::path& relative,
                      std::size_t picked = wb::platform::WalkOptions::allPicked);
    // Every tree of madeInOthers, with all the export put in it, handed over to its folder's owner
    // (platform/FolderOwner.h handOverTree), done or failed, while the export's locks are held.
    // One that could not be is named: after an export that is `exported` (in place) on a line, and
    // the export stands; else as an error, and false.
    bool handOverMadeFolders(bool exported);
};

// Why a walk to a folder failed, for a message after its path: a link the rule refused named
// with its text, a file in the way, or the system's reason.
std::string folderProblem(const wb::platform::PathProblem& problem);
// The message for a folder at `path` that could not be made or walked to: "Can't create the folder
// <path> : <reason>", or, for a stranger's folder the export may not write into, what it is.
std::wstring folderFailure(const std::filesystem::path& path, const wb::platform::PathProblem& problem,
                           const std::string& reason);

// The path as a wide text for messages.
std::wstring displayPath(const std::filesystem::path& path);
std::filesystem::path pathFromWide(const std::wstring& path);
