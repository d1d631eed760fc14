#include "export/JuceProject.h"

#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/GeneratedCodeNames.h"
#include "editing/CPatchManager.h"
#include "export/BuildAssets.h"
#include "export/ExportSession.h"
#include "export/PluginIdentity.h"
#include "moduledb/ModuleRegistry.h"
#include "platform/FileSystemCalls.h"
#include "platform/LinkRule.h"
#include "platform/TreeCopy.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::wstring removeAll(std::wstring text, std::wstring_view part)
{
    for (auto at = text.find(part); at != std::wstring::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}
} // namespace

std::string makeStaticLinkFile(const ModuleRegistry& registry, bool includeGui)
{
    std::string text;
    for (const auto& [id, type] : registry.modules())
    {
        if (!type->isInUse())
            continue;
        const std::string identifier =
            wideToUtf8(MakeCamelCaseIdentifier(removeAll(removeAll(type->getId(), L"WB "), L"Wirebench ")));
        if (type->hasDspPart())
            text += "INIT_STATIC_FILE(" + identifier + ");\n";
        const bool hasGui = type->hasGuiSection || (type->getFlags() & 0x80) != 0;
        if (includeGui && hasGui)
        {
            const bool namesGui = identifier.size() >= 3 && identifier.find("Gui") != std::string::npos;
            text += "INIT_STATIC_FILE(" + identifier + (namesGui ? "" : "_Gui") + ");\n";
        }
    }
    return text;
}

std::string makeParametersHeader(const std::map<int32_t, std::pair<std::string, int32_t>>& names)
{
    // <cstdint> for int32_t: the header must compile wherever it is included first.
    std::string text = "#pragma once\n#include <cstdint>\n#include <map>\n\nnamespace WbParameters {\nenum {\n";
    for (const auto& [id, entry] : names)
        text += entry.first + " = " + std::to_string(id) + ", // (" + wideToUtf8(GetDatatypeName(entry.second)) + ")\n";
    text += "NUM_PARAMS\n};\n";
    text += "\n\n#ifdef _DEBUG\ninline static std::map<int32_t, const char*> parameterNames =\n{\n";
    for (const auto& [id, entry] : names)
        text += "{" + entry.first + ", \"" + entry.first + "\"},\n";
    text +=
        "\n};\ninline const char* getParameterName(int32_t param)\n{\n\tauto it = parameterNames.find(param);\n\tif "
        "(it != parameterNames.end())\n\t\treturn it->second;\n\treturn \"Unknown\";\n}\n#endif\n}";
    return text;
}

bool makeResourcesCMakeList(const std::vector<std::string>& names, std::string& text,
                            const std::vector<std::string>* assetFiles)
{
    // One source as a quoted CMake argument.
    const auto item = [](const std::string& name, std::string& quoted)
    {
        std::string escaped;
        if (!escapeSubstitutionValue(name, SubstitutionEscape::cmakeQuoted, escaped))
            return false;
        // The function takes its sources as a list: "\;" keeps a name with ";" one item.
        quoted.clear();
        for (char c : escaped)
            quoted += c == ';' ? std::string("\\;") : std::string(1, c);
        return true;
    };
    std::string quoted;
    if (!assetFiles)
        text = "file(GLOB_RECURSE AssetFiles CONFIGURE_DEPENDS \"${CMAKE_CURRENT_SOURCE_DIR}/../Resources2/*\")\n";
    else
    {
        text =
            "# Files another user put in ../Resources2 are left out: the others are listed by name.\nset(AssetFiles\n";
        for (const std::string& file : *assetFiles)
        {
            if (!item(file, quoted))
                return false;
            text += "\"${CMAKE_CURRENT_SOURCE_DIR}/../Resources2/" + quoted + "\"\n";
        }
        text += ")\n";
    }
    text += "\n# Don't edit manualy. These are any binary resources automatically exported by "
            "Wirebench\njuce_add_binary_data(BinaryData SOURCES \n${AssetFiles}\n";
    for (const std::string& name : names)
    {
        if (!item(name, quoted))
            return false;
        text += "\"" + quoted + "\"\n";
    }
    text += ")\n";
    return true;
}

void writeJuceModuleFiles(ExportSession& session)
{
    session.writeFile(session.juceResources, "module_static_link.cpp",
                      makeStaticLinkFile(ModuleRegistry::instance(), true));
    if (auto* manager = dynamic_cast<CPatchManager*>(session.container.GetOwnPatchManager()))
    {
        std::map<int32_t, std::pair<std::string, int32_t>> names;
        manager->MakeParameterEnumNames(names);
        session.writeFile(session.juceResources, "parameters.h", makeParametersHeader(names));
    }
}

namespace
{
// The presets already in the new resources folder (copied from the earlier one), as the list names
// them.
std::vector<std::string> presetsInResources(const wb::platform::Folder& resources)
{
    std::vector<std::string> presets;
    wb::platform::PathProblem problem;
    const wb::platform::Folder folder = resources.openFolder("presets", problem);
    std::vector<std::string> names;
    int error = 0;
    if (!folder.valid() || !folder.list(names, error))
        return presets;
    for (const std::string& name : names)
    {
        struct stat status = {};
        if (fs::path(name).extension() == ".xmlpreset" && folder.entryStatus(name, status) && S_ISREG(status.st_mode))
            presets.push_back("presets/" + name);
    }
    return presets;
}

// What is at the project's build file name, which the next cmake runs as whoever builds the
// plug-in: judged on the entry itself, as a folder at a name the export picks is.
enum class BuildFile
{
    missing,
    complete,    // a file or a link that is no stranger's
    notComplete, // anything else that is no stranger's (a folder, a FIFO): the project is written anew
    refused,     // a stranger's, or what cannot be looked at: said as an error
};

BuildFile judgeBuildFile(ExportSession& session, const wb::platform::Folder& project)
{
    constexpr const char* buildFile = "CMakeLists.txt";
    // The entry as it is now, held: a link is judged as the link, never followed, and nothing is
    // looked up by its name again.
    const wb::platform::Descriptor entry(::openat(project.descriptor(), buildFile, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.valid() && errno == ENOENT)
        return BuildFile::missing;
    struct stat status = {};
    struct stat holder = {};
    if (!entry.valid() || ::fstat(entry.get(), &status) != 0 || !project.status(holder))
    {
        session.error(L"Can't look at " + session.shown(project, buildFile) + L" : " +
                      utf8ToWide(std::strerror(errno)));
        return BuildFile::refused;
    }
    if (wb::platform::strangersEntry(project.descriptor(), holder, status))
    {
        session.error(
            L"Can't export the JUCE project: " +
            utf8ToWide(wb::platform::strangersEntryProblem(project.pathOf(buildFile), holder, status).describe()));
        return BuildFile::refused;
    }
    // No stranger's: the user's, root's, the folder owner's, or in a folder not every user may write
    // a teammate's, whose build file is the team's to keep. A link there is the build file as its
    // maker set it up: cmake follows it, and the template never goes over what it leads to.
    return S_ISREG(status.st_mode) || S_ISLNK(status.st_mode) ? BuildFile::complete : BuildFile::notComplete;
}

// Whether nothing at `name` of the folder open as `folder` (status `holder`), nor below it, is a
// stranger's: what the project's build compiles or runs from Source and pipelines is the user's.
// Each entry is judged as it is, held without following a link; a stranger's is an error naming
// them, and nothing below it is looked at. `shown` names the entry in lines.
// Not listTreeEntries (TreeEntries.h), which leaves out a folder it may not read and stops at
// the first failure: what the build compiles is vouched for whole, every stranger named.
bool noStrangersBelow(ExportSession& session, int folder, const struct stat& holder, const std::string& name,
                      const fs::path& shown, int depth)
{
    struct stat status = {};
    const wb::platform::Descriptor entry = wb::platform::holdEntry(folder, name, status);
    if (!entry.valid())
    {
        if (errno == ENOENT)
            return true; // gone meanwhile, or never there
        session.error(L"Can't look at " + displayPath(shown) + L" : " + utf8ToWide(std::strerror(errno)));
        return false;
    }
    if (wb::platform::strangersEntry(folder, holder, status))
    {
        session.error(L"Can't export the JUCE project: " +
                      utf8ToWide(wb::platform::strangersEntryProblem(shown, holder, status).describe()));
        return false;
    }
    if (!S_ISDIR(status.st_mode))
        return true;
    if (depth >= wb::platform::deepestCopy)
    {
        session.error(L"Can't look at " + displayPath(shown) + L" : " +
                      utf8ToWide(wb::platform::describe(wb::platform::PassedOver::tooDeep)));
        return false;
    }
    const wb::platform::Descriptor inside(::openat(entry.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> names;
    const int error = inside.valid() ? wb::platform::listFolder(inside.get(), names) : errno;
    if (error != 0)
    {
        session.error(L"Can't read the folder " + displayPath(shown) + L" : " + utf8ToWide(std::strerror(error)));
        return false;
    }
    bool clean = true;
    for (const std::string& below : names)
        clean = noStrangersBelow(session, inside.get(), status, below, shown / below, depth + 1) && clean;
    return clean;
}

// A template filled and written into the folder; false, with an error, when it could not be.
bool writeTemplate(ExportSession& session, const fs::path& relative, const wb::platform::Folder& folder,
                   const fs::path& name, const SubstitutionList& values, SubstitutionEscape escape)
{
    std::string text;
    wb::platform::PathProblem problem;
    const std::wstring error = fillTemplate(session.openTemplate(relative, problem), session.templates / relative,
                                            folder.pathOf(name), values, escape, text);
    if (!error.empty())
    {
        session.error(error);
        return false;
    }
    return session.writeFile(folder, name, text);
}
} // namespace

bool writeJuceProjectFiles(ExportSession& session)
{
    const wb::platform::Folder& project = session.juceProject;
    struct stat holder = {};
    if (!project.status(holder))
    {
        session.error(L"Can't look at " + displayPath(project.path()) + L" : " + utf8ToWide(std::strerror(errno)));
        return false;
    }
    // What the build takes from beside the resources, written now or kept from an earlier export.
    bool clean = true;
    for (const char* name : {"Source", "pipelines"})
        clean = noStrangersBelow(session, project.descriptor(), holder, name, project.pathOf(name), 0) && clean;
    if (!clean)
        return false;

    std::vector<std::string> names = session.binaryDataList;
    std::vector<std::string> presets = presetsInResources(session.juceResources);
    // The listing's order differs between file systems; sorted, the list is the same everywhere.
    std::sort(presets.begin(), presets.end());
    names.insert(names.end(), presets.begin(), presets.end());

    // What the build takes from the user's assets folder beside it, judged now.
    BuildAssets assets;
    if (!judgeBuildAssets(session, session.juceProject, assets))
        return false;
    std::string list;
    if (!makeResourcesCMakeList(names, list, assets.byPattern ? nullptr : &assets.files))
        session.error(L"A resource name holds a control character; not listed: " +
                      session.shown(session.juceResources, "CMakeLists.txt"));
    else
        session.writeFile(session.juceResources, "CMakeLists.txt", list);

    switch (judgeBuildFile(session, project))
    {
    case BuildFile::complete:
        return true;
    case BuildFile::refused:
        return false;
    case BuildFile::missing:
    case BuildFile::notComplete:
        break;
    }

    const PluginIdentity& id = session.identity;
    const std::string productName = wideToUtf8(removeSpaces(id.fileName));
    const SubstitutionList projectValues = {
        {"XX_PRODUCT_4CC_XX", id.pluginCodeText},
        {"XX_PRODUCT_NAME_XX", productName},
        {"XX_COMPANY_NAME_XX", id.vendorName},
        {"XX_COMPANY_DOMAIN_NAME_XX", id.vendorCode},
    };
    // Sources and pipelines first: the project file marks the project as complete, so a
    // later export only writes it once everything beside it is there.
    const wb::platform::Folder source = session.makeFolder(project, "Source");
    if (!source.valid())
        return false;
    session.writeFile(source, "ProcessorFactory.cpp", processorFactorySource);
    session.writeFile(source, "ExtraModules.cpp", extraModulesSource);

    const wb::platform::Folder pipelines = session.makeFolder(project, "pipelines");
    if (!pipelines.valid())
        return false;
    const SubstitutionList pipelineValues = {
        {"XX_PRODUCT_NAME_XX", productName},
        {"XX_COMPANY_NAME_XX", id.vendorName},
    };
    for (int number = 0; number <= 5; ++number)
    {
        const std::string name = "P_0" + std::to_string(number) + ".yml";
        if (!writeTemplate(session, name, pipelines, name, pipelineValues, SubstitutionEscape::yamlQuoted))
            return false;
    }
    // A source that could not be written leaves the project incomplete: the next export writes it.
    if (session.failed)
        return false;
    return writeTemplate(session, "WB2JUCE_CMakeLists.txt", project, "CMakeLists.txt", projectValues,
                         SubstitutionEscape::cmakeQuoted);
}

bool copyEarlierResources(ExportSession& session, const wb::platform::Folder& earlier,
                          const wb::platform::Folder& staging)
{
    using wb::platform::PassedOver;
    const auto named = [&](const fs::path& path)
    { return session.unstaged(utf8ToWide(wb::platform::escapeForLine(path.string()))); };
    bool lost = false;
    wb::platform::TreeCopyOptions options;
    options.copyLinks = true;
    options.passedOver = [&](const fs::path& path, PassedOver why)
    {
        const std::wstring reason = utf8ToWide(wb::platform::describe(why));
        if (why == PassedOver::specialFile)
        {
            session.say(L"Left out of the new resources folder (" + reason + L"): " + named(path));
            return;
        }
        lost = true;
        session.error(L"Can't copy " + named(path) + L" into the new resources folder (" + reason +
                      L"); rename or move it and export again.");
    };
    // What another user put in the earlier folder is never carried over as this user's: the export
    // stops, naming them, and the earlier folder stays as it is.
    options.strangers = [&](const fs::path& path, const struct stat& holder, const struct stat& entry)
    {
        lost = true;
        session.error(L"Can't export the JUCE project: " +
                      utf8ToWide(wb::platform::strangersEntryProblem(path, holder, entry).describe()));
    };
    const wb::platform::TreeCopyResult copied = wb::platform::copyTree(earlier, staging, options);
    if (!copied.ok())
    {
        session.error(L"Can't copy the resources folder " + displayPath(earlier.path()) + L" : " +
                      utf8ToWide(std::strerror(copied.error)) + L" (" + session.shown(copied.failed) + L")");
        return false;
    }
    return !lost;
}
