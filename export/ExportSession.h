#pragma once
// What the steps of one plug-in export share: the document being exported
// (the exporter's own copy), its identity values, the folders of the export,
// the binary-data list of a JUCE project and whether anything failed. Every
// file the export writes goes through writeFile, so a failure is shown with its
// path and the export answers false. Main thread only.

#include "export/PluginIdentity.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ApplicationBase;
class CContainer;
class CWirebenchDocBase;
class OpenedFile;

namespace exportkind
{
inline constexpr int juceProject = 4;
}

struct ExportSession
{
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

    std::filesystem::path templates;     // <contents folder>/Resources/templates
    std::filesystem::path macExport;     // <documents>/Wirebench Projects/Mac Export
    std::filesystem::path component;     // <mac export>/<file name>.component
    std::filesystem::path vst3Folder;    // where VST3 plug-ins are installed
    std::filesystem::path vst3Contents;  // <vst3 folder>/<file name>.vst3/Contents
    std::filesystem::path juceProject;   // the JUCE project folder
    std::filesystem::path juceResources; // <juce project>/Resources

    // Folders chosen for the output (VST3 folder, documents folder, JUCE project): nothing
    // below them is written, created or deleted through a link.
    std::vector<std::filesystem::path> outputRoots;

    // Folders built hidden beside the ones they replace: (staging folder, where it goes). The
    // paths above point into them while the export builds.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> staged;
    // Files carried from the document's folder, by their paths inside it: the output and the
    // export log name every one.
    std::vector<std::wstring> fromDocumentFolder;

    // Names a JUCE project's binary-data target embeds, in order.
    std::vector<std::string> binaryDataList;
    bool failed = false;

    bool isJuce() const { return kind == exportkind::juceProject; }
    std::filesystem::path componentContents() const { return component / "Contents"; }

    // The path for messages: where a file being built in a staging folder goes.
    std::wstring shown(const std::filesystem::path& path) const;
    // The text with every staging folder's path replaced by where it goes.
    std::wstring unstaged(std::wstring text) const;
    // A file taken from the document's folder: named in the output now and in the export log.
    void carryFromDocumentFolder(const std::wstring& relativePath, const std::filesystem::path& path);

    // A line for the user (a plain message); say and error name staged files where they go.
    void say(const std::wstring& text) const;
    // A failure: shown with the error icon; the export goes on where it can and answers false.
    void error(const std::wstring& text);
    // Creates or replaces the file with the bytes; a failure is an error naming the path.
    bool writeFile(const std::filesystem::path& path, std::string_view bytes);
    // Creates or replaces the file with a copy of the source file, made in pieces; a failure is
    // an error naming the file that could not be read or written.
    bool copyFile(const std::filesystem::path& source, const std::filesystem::path& path);
    // The same from a file opened earlier; `source` names it in messages.
    bool copyFile(const OpenedFile& opened, const std::filesystem::path& source, const std::filesystem::path& path);
    // Creates the folder and its parents; a failure is an error naming the folder.
    bool makeFolder(const std::filesystem::path& path);
    // True when the path, or a folder on the way to it below its output root, is a link: an
    // error naming it. Planted links would carry writes and deletions out of the output folders.
    bool throughLink(const std::filesystem::path& path);
};

// The path as a wide text for messages.
std::wstring displayPath(const std::filesystem::path& path);
std::filesystem::path pathFromWide(const std::wstring& path);
