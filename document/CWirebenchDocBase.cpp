#include "document/CWirebenchDocBase.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/WrittenPath.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/DocumentResources.h"
#include "document/IUndoHistory.h"
#include "document/LegacyDocumentUpgrade.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/SerialisationMode.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

namespace
{
void resetUndoHistory(ApplicationBase* application)
{
    if (!application)
        return;
    if (auto* history = application->GetUndoHistory())
        history->ResetHistory();
}

// The first four bytes of the UTF-8 id, padded with blanks, first byte highest.
int32_t fourCharCode(const std::wstring& id)
{
    const std::string text = wideToUtf8(id) + "    ";
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    return static_cast<int32_t>(code);
}

bool isSaveRefused(const std::wstring& path)
{
    return getFileExtensionLower(std::wstring_view(path)) == L"wb1";
}

const wchar_t* const wb1Refusal = L"Can't save in the .wb1 format of older editions; save as a .wirebench file.";
} // namespace

CWirebenchDocBase::CWirebenchDocBase() = default;

CWirebenchDocBase::~CWirebenchDocBase()
{
    // The application is gone or going: delete the tree without telling it.
    application_ = nullptr;
    Clear();
}

bool CWirebenchDocBase::Fail(std::wstring message)
{
    lastError_ = std::move(message);
    return false;
}

wb::platform::Folder CWirebenchDocBase::openFolderOf(const std::wstring& path, wb::platform::PathProblem& problem)
{
    problem = {};
    if (path.empty())
    {
        problem.error = ENOENT;
        return {};
    }
    // Walked as the writer walks the path ("" is the working folder): the folder reached is the one
    // the system names, and messages name it as the user did.
    return wb::platform::Folder::open(toFileSystemPath(path).parent_path(), problem);
}

wb::platform::Folder CWirebenchDocBase::sameFolderNamed(const wb::platform::Folder& folder, std::filesystem::path name)
{
    return folder.valid() ? folder.duplicate(std::move(name)) : wb::platform::Folder();
}

std::string CWirebenchDocBase::documentFileName(const std::wstring& path)
{
    const std::string name = toFileSystemPath(path).filename().string();
    return name == "." || name == ".." ? std::string() : name;
}

void CWirebenchDocBase::AdoptPathForResources(const std::wstring& path)
{
    if (auto* resources = documentResources())
    {
        resources->SetDocumentBasePath(documentBasePath(path));
        resources->SetDocumentFolder(folder_);
    }
}

void CWirebenchDocBase::Clear()
{
    if (application_)
    {
        if (auto* resources = documentResources())
        {
            resources->SetDocumentBasePath({});
            resources->SetDocumentFolder({});
        }
        application_->Notify(notify::currentObject, nullptr);
        application_->UpdateViews();
        application_->StopSoundEngine();
    }
    if (masterContainer_)
    {
        if (application_)
            application_->Notify(notify::documentClosing, nullptr);
        CContainer* master = masterContainer_;
        masterContainer_ = nullptr;
        const int32_t handle = master->GetHandle();
        const bool registered = handles_.Find(handle) == master;
        delete master;
        if (registered)
            handles_.Erase(handle);
    }
    modulesToReplace_.clear();
    if (application_)
        application_->Notify(notify::documentStateChanged, nullptr);
    SetModified(false);
}

bool CWirebenchDocBase::NewDocument()
{
    Module_Info* type = ModuleRegistry::instance().findModule(L"Container");
    if (!type || masterContainer_)
        return false;
    masterContainer_ = CreateContainer(type);
    masterContainer_->SetTitle(L"Main");
    masterContainer_->SetDocument(this);
    masterContainer_->SetHandle(handles_.NewHandle());
    masterContainer_->Initialise(false);
    // A new document shows its top container's structure view, as a loaded one does; so its file
    // records that view as open from the first save on, and loading it changes nothing.
    masterContainer_->ReopenViews();

    ready_ = true;
    SetModified(false);
    if (application_)
        application_->Notify(notify::currentObject, nullptr);
    resetUndoHistory(application_);
    if (auto* resources = documentResources())
        resources->ClearAllResourceUris();
    if (application_)
        application_->Notify(notify::documentOpened, nullptr);
    return true;
}

bool CWirebenchDocBase::SaveDocument(const std::wstring&)
{
    return false;
}

bool CWirebenchDocBase::UpdateViews()
{
    return false;
}

void CWirebenchDocBase::OpenView(CContainer* container, int viewType)
{
    if (application_)
        application_->OpenView(container, viewType);
}

bool CWirebenchDocBase::OpenByExtension(const std::wstring& path)
{
    lastError_.clear();
    const std::wstring extension = splitPath(path).extension;
    if (extension != L"wirebench" && extension != L"wirebenchprefab")
        return Fail(legacyFormatRefusal(path, extension));

    setSerialisationMode(serialisation::documentFile);
    if (!Load(path) || !masterContainer_)
    {
        setSerialisationMode(serialisation::ordinary);
        return false;
    }
    resetUndoHistory(application_);
    return AfterLoad();
}

bool CWirebenchDocBase::AfterLoad()
{
    SetModified(false);
    setSerialisationMode(serialisation::ordinary);
    if (!masterContainer_)
        return false;
    AdoptPathForResources(path_);
    BundleInfo::instance().pluginId = fourCharCode(vst_4char_id);
    if (application_)
        application_->Notify(notify::documentOpened, nullptr);
    masterContainer_->ReopenViews();
    if (auto* container = dynamic_cast<CContainer*>(handles_.Find(SelectedViewHandle)))
        OpenView(container, SelectedViewType);
    NotifyStateChanged();
    SetModified(false);
    return true;
}

bool CWirebenchDocBase::SaveAs(const std::wstring& path)
{
    lastError_.clear();
    if (isSaveRefused(path))
        return Fail(wb1Refusal);
    // The document's own name goes into the folder it was read from or saved into; another name's
    // folder is walked to once, written into and held from then on. A folder reached through
    // another user's link followed only for reading is never written into: the save walks as any
    // writer does, and the link rule decides.
    const std::filesystem::path parent = toFileSystemPath(path).parent_path();
    const bool intoHeld = path == path_ && folder_.valid() && folder_.forAllLink().empty();
    wb::platform::PathProblem problem;
    wb::platform::Folder folder = intoHeld ? sameFolderNamed(folder_, parent) : openFolderOf(path, problem);
    // A folder that is not there, or a name that is no file's, is said by the writer's own walk.
    const bool intoFolder = folder.valid() && !documentFileName(path).empty();
    if (!WriteFile(path, intoFolder ? &folder : nullptr))
        return false;
    SetPath(path);
    folder_ = intoFolder ? sameFolderNamed(folder, absoluteAsWritten(parent)) : wb::platform::Folder();
    AdoptPathForResources(path);
    NotifyStateChanged();
    SetModified(false);
    return true;
}

bool CWirebenchDocBase::Save()
{
    if (path_.empty())
        return Fail(L"The document has no file name yet; save it under a name first.");
    return SaveAs(path_);
}

bool CWirebenchDocBase::SaveCopyAs(const std::wstring& path)
{
    lastError_.clear();
    if (isSaveRefused(path))
        return Fail(wb1Refusal);
    setSerialisationMode(serialisation::documentFile);
    const bool written = WriteFile(path);
    setSerialisationMode(serialisation::ordinary);
    if (!written)
        return false;
    SetModified(false);
    resetUndoHistory(application_);
    if (application_)
        application_->Notify(notify::documentStateChanged, nullptr);
    return true;
}

CContainer* CWirebenchDocBase::GetExportContainer()
{
    if (!masterContainer_)
        return nullptr;
    for (auto* child : masterContainer_->GetChildren())
    {
        auto* container = dynamic_cast<CContainer*>(child);
        if (container && container->IsIncludedInExport())
            return container;
    }
    return nullptr;
}

void CWirebenchDocBase::ReplacePendingModules()
{
    const std::list<CUG*> pending = std::move(modulesToReplace_);
    modulesToReplace_.clear();
    // Only the module being rebuilt is ever deleted here, so every entry still waits alive; one
    // listed twice is rebuilt once.
    std::set<CUG*> rebuilt;
    for (CUG* module : pending)
    {
        if (!rebuilt.insert(module).second)
            continue;
        CContainer* parent = module->GetParent();
        // A container takes the installed type where it stands: rebuilding it would delete
        // everything it holds, modules still waiting in this list among them.
        if (!parent || dynamic_cast<CContainer*>(module))
            module->AdoptInstalledType();
        else
            parent->ReplaceModule(module, module->GetTypeId());
    }
}

void CWirebenchDocBase::NotifyStateChanged()
{
    if (application_)
        application_->Notify(notify::documentStateChanged, nullptr);
}
