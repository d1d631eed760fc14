#pragma once
// The document: owns the master container "Main" and the handle registry of
// every object in it, the project settings that the project file carries, the
// path and the modified flag. It is created new, opened from a file, saved,
// cleared and snapshotted for undo. Main thread only.

#include "core/HandleRegistry.h"
#include "platform/Folder.h"

#include <filesystem>
#include <list>
#include <string>
#include <utility>

class ApplicationBase;
class CContainer;
class CUG;
namespace tinyxml2
{
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

class CWirebenchDocBase
{
public:
    CWirebenchDocBase();
    virtual ~CWirebenchDocBase();
    CWirebenchDocBase(const CWirebenchDocBase&) = delete;
    CWirebenchDocBase& operator=(const CWirebenchDocBase&) = delete;

    // Stops the engine and deletes the master container (and so the whole tree).
    // Settings, path and the ready flag stay.
    virtual void Clear();
    // Builds the master container of a new patch, on a freshly constructed
    // document. False when the module database has no "Container" type.
    virtual bool NewDocument();
    // Saves under the path; the base class cannot.
    virtual bool SaveDocument(const std::wstring& path);
    virtual bool UpdateViews();
    virtual void SetModified(bool /*modified*/) {}
    virtual void SetPath(const std::wstring& path) = 0;
    virtual void OpenView(CContainer* container, int viewType);

    // Opens a project or prefab file. Files of other kinds (older editions)
    // are refused with a message and leave the document as it was.
    bool OpenByExtension(const std::wstring& path);
    bool AfterLoad();
    // Save, then adopt the path. On failure (GetLastError says why) the path
    // and the modified flag stay as they were.
    bool SaveAs(const std::wstring& path);
    bool Save();
    // Save without adopting the path.
    bool SaveCopyAs(const std::wstring& path);
    bool IsEmpty() const { return masterContainer_ == nullptr; }
    // The first exportable container directly in the master container; null when none.
    CContainer* GetExportContainer();
    // Rebuilds each module whose installed type differs from the document's description.
    void ReplacePendingModules();
    void NotifyStateChanged();

    // The project file.
    // Parses first: a file that cannot be read, is malformed or holds no patch
    // leaves the current document untouched; false, and GetLastError says why.
    bool Load(const std::wstring& path);
    // Builds the master container from a document element (also undo snapshots).
    bool LoadMasterContainer(const tinyxml2::XMLElement* element, int saveMode);
    // A prefab for the extension "wirebenchprefab", else a project file. With `folder`, the file
    // goes into that folder (walked to already, named as the path writes it) under the path's
    // last component; else the path is walked.
    bool WriteFile(const std::wstring& path, const wb::platform::Folder* folder = nullptr);
    bool WriteProjectFile(const std::wstring& path, const wb::platform::Folder* folder = nullptr);
    void WriteDocumentAttributes(tinyxml2::XMLElement* element);
    void WriteSettings(tinyxml2::XMLElement* element);
    void ReadSettings(const tinyxml2::XMLElement* element);
    // The project file's tree in a caller's document (undo snapshots). False
    // without a master container.
    bool SerialiseToXml(tinyxml2::XMLDocument& document);

    // Why the last open or save failed.
    const std::wstring& GetLastError() const { return lastError_; }

    CContainer* GetMasterContainer() const { return masterContainer_; }
    HandleRegistry& GetHandles() { return handles_; }
    ApplicationBase* GetApplication() const { return application_; }
    void SetApplication(ApplicationBase* application) { application_ = application; }
    bool IsReady() const { return ready_; }
    bool IsModified() const { return modified_; }
    const std::wstring& GetPath() const { return path_; }
    // The folder the document was read from or saved into: the folder the walk of its path
    // reached (a ".." after a link climbing from where the link leads, as the system's own walk
    // does), opened then and held since, named by the path made absolute as written. A save under
    // the document's own name goes into it, and the files an export takes from beside the
    // document come from it, wherever its path leads meanwhile. One reached through another user's
    // link followed for reading only keeps that link's terms (Folder::forAllLink): only what
    // everyone may read is read from it, and a save walks the path as any writer does. Invalid for
    // a document never saved.
    const wb::platform::Folder& GetFolder() const { return folder_; }
    void SetFolder(wb::platform::Folder folder) { folder_ = std::move(folder); }
    // Modules whose installed type differs from the document's description.
    std::list<CUG*>& ModulesToReplace() { return modulesToReplace_; }

    // Project settings, named as the project file stores them.
    bool AutoPlay = false;
    bool reverseGuiPins = false;
    std::wstring vst_4char_id;
    std::wstring vst_dll_name;
    bool vst_mono_use_ok = false;
    bool emulate_ignore_pc = true;
    int32_t vst_latencyCompensation = 1;
    std::wstring vst_about_text;
    std::wstring vst_product;
    std::wstring vst_embedded_file_list;
    std::wstring vst_version = L"1.0.0";
    std::wstring vst_website;
    std::wstring vst_copyright;
    std::string vst_processor_id;
    std::string vst_controller_id;
    int32_t vst_flags = 0;
    int32_t vst_preset_count = 64;
    int32_t vst_panel_size_w = 0;
    int32_t vst_panel_size_h = 0;
    int32_t SelectedViewHandle = -1;
    int32_t SelectedViewType = 0;
    std::wstring OpenComment;

    // The format number the document passes to legacy conversion after a load.
    static constexpr int currentFormatNumber = 130041;
    // The number written into project files.
    static constexpr int fileFormatNumber = 150000;

protected:
    bool Fail(std::wstring message);
    void AdoptPathForResources(const std::wstring& path);
    // The folder of the document file at `path`, walked to now as the system walks the path, named
    // as the path writes it; invalid, with `problem` set, when it cannot be.
    static wb::platform::Folder openFolderOf(const std::wstring& path, wb::platform::PathProblem& problem);
    // Another handle of the folder, named `name` in messages (invalid when the folder is).
    static wb::platform::Folder sameFolderNamed(const wb::platform::Folder& folder, std::filesystem::path name);
    // The last component of a document's path, its file's name in the folder; empty when the path
    // names no file there ("", ".", "..", a trailing separator).
    static std::string documentFileName(const std::wstring& path);
    // The file's bytes to the path, or into `folder` under the path's last component; false with
    // the reason.
    bool WriteDocumentBytes(const std::wstring& path, const wb::platform::Folder* folder, const std::string& bytes);

    CContainer* masterContainer_ = nullptr;
    HandleRegistry handles_;
    std::list<CUG*> modulesToReplace_;
    ApplicationBase* application_ = nullptr;
    int formatNumber_ = currentFormatNumber;
    bool ready_ = false;
    bool modified_ = false;
    std::wstring path_;
    wb::platform::Folder folder_;
    std::wstring lastError_;
};
