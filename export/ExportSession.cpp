#include "export/ExportSession.h"

#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/CWirebenchDocBase.h"
#include "export/FileCopy.h"
#include "moduledb/ProgramFolders.h"
#include "platform/EntryIdentity.h"
#include "platform/FolderOwner.h"
#include "platform/ReplacingFile.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::wstring displayPath(const std::filesystem::path& path)
{
    return fromFileSystemPath(path);
}

std::filesystem::path pathFromWide(const std::wstring& path)
{
    return toFileSystemPath(path);
}

std::wstring ExportSession::unstaged(std::wstring text) const
{
    for (const auto& [staging, target] : staged)
    {
        const std::wstring from = displayPath(staging);
        const std::wstring to = displayPath(target);
        for (auto at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

std::wstring ExportSession::shown(const std::filesystem::path& path) const
{
    return unstaged(displayPath(path));
}

std::wstring ExportSession::shown(const Folder& folder, const std::filesystem::path& relative) const
{
    return shown(relative.empty() ? folder.path() : folder.pathOf(relative));
}

wb::platform::Descriptor ExportSession::openTemplate(const std::filesystem::path& relative,
                                                     wb::platform::PathProblem& problem)
{
    // An export opens several templates: the walk to their folder is made once.
    if (!templatesWalked)
    {
        templatesWalked = true;
        templatesFolder = Folder::open(templates, templatesProblem);
    }
    if (!templatesFolder.valid())
    {
        problem = templatesProblem;
        return {};
    }
    return templatesFolder.openRegularFile(relative, problem);
}

void ExportSession::carryFromDocumentFolder(const std::wstring& relativePath)
{
    if (std::find(fromDocumentFolder.begin(), fromDocumentFolder.end(), relativePath) != fromDocumentFolder.end())
        return;
    fromDocumentFolder.push_back(relativePath);
    say(L"From the document's folder: " + displayPath(document.GetFolder().pathOf(toFileSystemPath(relativePath))));
}

void ExportSession::say(const std::wstring& text) const
{
    application.ShowMessageBox(unstaged(text), L"", msgbox::ok);
}

void ExportSession::error(const std::wstring& text)
{
    failed = true;
    application.ShowMessageBox(unstaged(text), L"", msgbox::iconError);
}

struct ReadiedFile::Parts
{
    wb::platform::ReplacingFile file;
    // A file the export makes in another user's folder is that user's, as the folder is.
    wb::platform::NewFileHandOver handOver;
    wb::platform::Folder folder;
    std::wstring shown;
};

ReadiedFile::ReadiedFile() : parts_(std::make_unique<Parts>()) {}

ReadiedFile::~ReadiedFile() = default;

bool ExportSession::inJuceStaging(const Folder& folder) const
{
    struct stat staging = {};
    struct stat given = {};
    return juceResources.valid() && folder.valid() && juceResources.status(staging) && folder.status(given) &&
           wb::platform::sameEntry(staging, given);
}

bool ExportSession::readyFile(const Folder& folder, const std::filesystem::path& relative, std::string_view bytes,
                              ReadiedFile& readied)
{
    ReadiedFile::Parts& parts = *readied.parts_;
    parts.shown = shown(folder, relative);
    wb::platform::ReplacingFile& file = parts.file;
    // Every name below the folder is the export's own pick: a stranger's file or link there is
    // refused, never written in place for them nor followed. In the JUCE resources folder being
    // built, which holds what was carried over from the earlier one, the file is made anew at its
    // name: a link carried over is replaced itself, never written through.
    const bool opened = inJuceStaging(folder) && relative.has_filename() && relative == relative.filename()
                            ? file.openEntry(folder, relative.string())
                            : file.openIn(folder, relative, 0, wb::platform::WalkOptions::allPicked);
    if (!opened)
    {
        error(L"Can't write " + parts.shown + L" : " +
              utf8ToWide(wb::platform::withOwnerOf(folder, file.error(), file.reason())));
        return false;
    }
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size())
    {
        error(L"Can't write " + parts.shown + L" : " + utf8ToWide(std::strerror(errno != 0 ? errno : EIO)));
        return false;
    }
    if (const int failure = parts.handOver.before(file); failure != 0)
    {
        error(L"Can't write " + parts.shown + L" : " + utf8ToWide(std::strerror(failure)));
        return false;
    }
    if (!file.finish())
    {
        error(L"Can't write " + parts.shown + L" : " +
              utf8ToWide(wb::platform::withOwnerOf(folder, file.error(), file.reason())));
        return false;
    }
    parts.folder = folder.duplicate();
    return true;
}

std::wstring ExportSession::placeReadied(ReadiedFile& readied)
{
    ReadiedFile::Parts& parts = *readied.parts_;
    if (!parts.file.commit())
        return L"Can't write " + parts.shown + L" : " +
               utf8ToWide(wb::platform::withOwnerOf(parts.folder, parts.file.error(), parts.file.reason()));
    if (const int failure = parts.handOver.after(); failure != 0)
        // In place and whole: only the entry for the folder's owner is missing.
        return L"Wrote " + parts.shown + L", but could not give its folder's owner their entry on it : " +
               utf8ToWide(std::strerror(failure));
    return {};
}

bool ExportSession::writeFile(const Folder& folder, const std::filesystem::path& relative, std::string_view bytes)
{
    ReadiedFile readied;
    if (!readyFile(folder, relative, bytes, readied))
        return false;
    const std::wstring failure = placeReadied(readied);
    if (failure.empty())
        return true;
    error(failure);
    return false;
}

bool ExportSession::copyFile(const OpenedFile& opened, const std::filesystem::path& source, const Folder& folder,
                             const std::filesystem::path& relative)
{
    const CopyResult result = copyOpenedFile(opened, folder, relative);
    if (result.ok())
        return true;
    if (result.readError != 0)
        error(L"Can't read " + displayPath(source) + L" : " + utf8ToWide(std::strerror(result.readError)));
    else
        error(L"Can't write " + shown(folder, relative) + L" : " +
              (result.reason.empty() ? utf8ToWide(std::strerror(result.writeError)) : utf8ToWide(result.reason)));
    return false;
}

std::string folderProblem(const wb::platform::PathProblem& problem)
{
    if (problem.refused || !problem.link.empty() || problem.moved || problem.untrusted)
        return problem.describe();
    if (problem.error == ENOTDIR || problem.error == EEXIST)
        return "a file of that name is in the way";
    return std::strerror(problem.error);
}

std::wstring folderFailure(const std::filesystem::path& path, const wb::platform::PathProblem& problem,
                           const std::string& reason)
{
    if (problem.untrusted && problem.distrust == wb::platform::Distrust::strangersFolder)
        return L"Can't write into " + utf8ToWide(problem.describe());
    return L"Can't create the folder " + displayPath(path) + L" : " + utf8ToWide(reason);
}

ExportSession::Folder ExportSession::makeFolder(const Folder& folder, const std::filesystem::path& relative,
                                                std::size_t picked)
{
    // What the export makes in another user's folder (a run as root with the user's documents) is
    // that user's, as the folder is; and a folder made for the export is on the disk before the
    // export answers.
    wb::platform::WalkOptions options;
    options.handOverMade = true;
    options.syncMade = true;
    options.pickedNames = picked;
    wb::platform::PathProblem problem;
    wb::platform::FoldersMade made;
    Folder at = folder.makeFolders(relative, problem, options, &made);
    if (!at.valid())
    {
        error(folderFailure(problem.at, problem,
                            wb::platform::withOwnerOf(made.stoppedIn, problem.error, folderProblem(problem))));
        return {};
    }
    // The first folder made, where it went into another user's folder: its tree is given to them.
    struct stat holder = {};
    if (made.first.valid() && made.firstIn.status(holder) && holder.st_uid != ::geteuid())
        madeInOthers.push_back({std::move(made.firstIn), std::move(made.first)});
    return at;
}

bool ExportSession::handOverMadeFolders(bool exported)
{
    for (const MadeFolder& folder : madeInOthers)
        if (const int failure = wb::platform::handOverTree(folder.made.descriptor(), folder.holder.descriptor());
            failure != 0)
        {
            const std::wstring text = L"Can't give " + displayPath(folder.made.path()) + L" its folder's owner : " +
                                      utf8ToWide(std::strerror(failure));
            if (!exported)
            {
                error(text);
                return false;
            }
            // The plug-in is in place already: what failed is said, and the export stands.
            say(text + L"\nThe plugin was exported all the same.");
        }
    return true;
}
