/*
 * Supplies the behaviour that modules, containers and wires share: saving and loading, handles,
 * selection, highlighting, help and deletion. The document is reached through the parent unless a
 * subclass overrides GetDocument, and the application and handle registry come from the document,
 * so an object without a parent gets null for them and the dependent steps are skipped. Loading
 * only stores the handle; RegisterHandles is a separate step that needs the parent to be set.
 * State changes are written to the object first and then reported to the parent. Delete destroys
 * the object itself, so callers must not touch it afterwards.
 */
#include "document/CDocOb.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/CWirebenchDocBase.h"
#include "document/ScopedDspRebuild.h"
#include "document/SerialisationContext.h"
#include "moduledb/LegacyTables.h"
#include "moduledb/ModuleRegistry.h"

#include <json/json.h>
#include <tinyxml2.h>

namespace
{
std::wstring joinPath(const std::wstring& left, const std::wstring& right)
{
    // An empty left part, one that ends in a separator and a bare drive such as "C:" are joined
    // without adding a slash. "plugins" and "help" give "plugins/help".
    if (left.empty() || isPathSeparator(left.back()) || (left.size() == 2 && left[1] == L':'))
        return left + right;
    return left + L"/" + right;
}

// Page name of a module type without its own help URL.
std::wstring helpPageName(std::wstring name)
{
    // These types share one help page, so their names are replaced before the page name is built:
    // "Feedback - Int" ends up as "mdl_Feedback_delayed.htm".
    static const wchar_t* const feedbackNames[] = {L"Feedback - Volts", L"Feedback - Float",  L"Feedback - Int",
                                                   L"Feedback - Text",  L"Feedback - Double", L"Feedback - Bool",
                                                   L"Feedback - Int64", L"Feedback - Blob",   L"Feedback - MIDI"};
    for (const auto* feedback : feedbackNames)
    {
        if (name == feedback)
        {
            name = L"Feedback delayed";
            break;
        }
    }
    std::wstring page;
    // Spaces and ">" become underscores and parentheses are dropped, so "A > B (C)" gives
    // "A___B_C".
    for (wchar_t c : name)
    {
        if (c == L' ' || c == L'>')
            page += L'_';
        else if (c != L'(' && c != L')')
            page += c;
    }
    return L"mdl_" + page + L".htm";
}
} // namespace

CDocOb::CDocOb(Module_Info* type) : type_(type) {}

CDocOb::~CDocOb() = default;

std::wstring CDocOb::GetTypeId() const
{
    return type_ ? type_->getId() : std::wstring();
}

CWirebenchDocBase* CDocOb::GetDocument()
{
    return parent_ ? parent_->GetDocument() : nullptr;
}

HandleRegistry* CDocOb::GetHandleRegistry()
{
    auto* document = GetDocument();
    return document ? &document->GetHandles() : nullptr;
}

ApplicationBase* CDocOb::GetApplication()
{
    auto* document = GetDocument();
    return document ? document->GetApplication() : nullptr;
}

void CDocOb::SetModified()
{
    if (auto* document = GetDocument())
        document->SetModified(true);
}

void CDocOb::RegisterHandles()
{
    if (auto* registry = GetHandleRegistry())
        registry->Register(this);
}

void CDocOb::Initialise(bool loading)
{
    if (!loading)
    {
        if (auto* registry = GetHandleRegistry())
        {
            // A negative handle means that none has been assigned yet. Zero and above are kept and
            // registered as they are.
            if (GetHandle() < 0)
                registry->RegisterWithNewHandle(this, false);
            else
                registry->Register(this);
        }
        return;
    }
    // On loading, a module whose type is flagged as mismatched is queued in the document for
    // replacement, not replaced here. Objects that are not CUG modules are passed over.
    if (type_ && type_->descriptionMismatch)
    {
        auto* module = dynamic_cast<CUG*>(this);
        auto* document = GetDocument();
        if (module && document)
            document->ModulesToReplace().push_back(module);
    }
}

void CDocOb::ExportXml(tinyxml2::XMLElement* element, int saveMode)
{
    element->SetAttribute("type", wideToUtf8(GetTypeId()).c_str());
    // Zero is left out because ImportXml reads a missing attribute as zero.
    if (GetHandle() != 0)
        element->SetAttribute("handle", GetHandle());
    if (saveMode == savemode::structureJson || saveMode == savemode::panelJson)
        element->SetAttribute("selected", selected_);
}

void CDocOb::ExportJson(Json::Value& value, int saveMode)
{
    value["type"] = wideToUtf8(GetTypeId());
    value["handle"] = GetHandle();
    if (saveMode == savemode::structureJson || saveMode == savemode::panelJson)
        value["selected"] = selected_;
}

void CDocOb::Serialise(DocArchive& archive)
{
    if (archive.storing)
    {
        ExportXml(archive.element, archive.saveMode);
        return;
    }
    // ImportXml takes a map by reference, so an empty local one stands in when the archive has
    // none. Lookups in it then find nothing.
    DocHandleMap unused;
    ImportXml(archive.handles ? *archive.handles : unused, archive.source, archive.saveMode);
}

void CDocOb::ImportXml(DocHandleMap&, const tinyxml2::XMLElement* element, int)
{
    int handle = 0;
    // A missing or unreadable handle becomes 0, so loading goes on.
    if (element->QueryIntAttribute("handle", &handle) != tinyxml2::XML_SUCCESS)
        handle = 0;
    SetHandle(handle);
    // A type set by the constructor wins over the file. An unknown name leaves the type null,
    // which the other methods allow for.
    if (!type_)
        type_ = ModuleRegistry::instance().findModule(utf8ToWide(emptyIfNull(element->Attribute("type"))));
}

void CDocOb::ShowAbout()
{
    auto* application = GetApplication();
    if (!application || !type_)
        return;
    std::wstring text = L"Type: " + type_->getId() + L"\nHandle: " + std::to_wstring(GetHandle()) + L"\n";
    if (type_->isPluginFile())
        text += L"SDK3 / GMPI\nFile: " + type_->getFilename();
    else if (type_->getSdkVersion() >= 2)
        text += L"SDK V3 (internal)";
    else
        text += L"Internal SDK";
    application->ShowMessageBox(text, L"", msgbox::iconWarning);
}

void CDocOb::ShowHelp()
{
    auto* application = GetApplication();
    if (!application || !type_)
        return;

    // Plug-in files and types of SDK version 2 or later name their own help, and an empty URL ends
    // the call silently. Older internal types use the page built from their display name.
    if (type_->isPluginFile() || type_->getSdkVersion() >= 2)
    {
        const std::wstring url = type_->getHelpUrl();
        if (url.empty())
            return;
        // Comparing four letters in lower case accepts "https" as well as "http".
        if (toLower(std::wstring_view(url).substr(0, 4)) == L"http")
        {
            application->OpenWithShell(url);
            return;
        }
        // The part from "::" or, failing that, "#" onwards is a place inside the file.
        // "guide.chm::/intro.htm" splits into "guide.chm" and "::/intro.htm", and the separator
        // stays with the second part.
        auto split = url.find(L"::");
        if (split == std::wstring::npos)
            split = url.find(L'#');
        const std::wstring fileName = url.substr(0, split);
        const std::wstring anchor = split == std::wstring::npos ? std::wstring() : url.substr(split);

        std::wstring file;
        if (fileName == L"wirebench.chm")
        {
            file = application->GetApplicationFolder() + fileName;
        }
        else
        {
            file = joinPath(joinPath(application->GetPluginsFolder(), L"help"), fileName);
            // The help folder under the plug-ins folder is tried first, and the application's file
            // lookup only when nothing is there.
            if (!fileExists(file))
                file = application->ResolveFilename(L"help/" + fileName, L"wbm");
        }
        if (!fileExists(file))
        {
            application->ShowMessageBox(L"No Help Available.", L"", msgbox::iconWarning);
            return;
        }
        // The existence check above uses the bare file name, since no file on disk carries the
        // anchor. It is added back only for opening.
        application->OpenWithShell(file + anchor);
        return;
    }

    application->ShowHelp(helpPageName(moduleDisplayName(*type_)), 1);
}

void CDocOb::OnMenuCommand(int, int command, int, int)
{
    switch (command)
    {
    case menucmd::deleteObject:
    {
        // The application is fetched while the object still exists. The rebuild scope ends after
        // Delete has destroyed the object, so nothing after that call may use a member.
        ScopedDspRebuild rebuild(GetApplication());
        Delete();
        break;
    }
    case menucmd::editToPrefab:
        if (parent_)
            parent_->OnEditToPrefab();
        break;
    case menucmd::help:
        ShowHelp();
        break;
    case menucmd::about:
        ShowAbout();
        break;
    default:
        break;
    }
}

void CDocOb::Delete()
{
    // Taken into a local at the start because GetDocument goes through parent_, which cannot be
    // read once the object is destroyed. The handle and the registry check are saved early for the
    // same reason.
    auto* document = GetDocument();
    if (auto* application = GetApplication())
        application->Notify(notify::currentObject, nullptr);
    const int32_t handle = GetHandle();
    // Erase only our own entry: a stray handle may name another object.
    const bool registered = document && document->GetHandles().Find(handle) == this;
    if (document)
        document->SetModified(true);
    if (parent_)
        parent_->RemoveChild(this);
    delete this;
    if (registered)
        document->GetHandles().Erase(handle);
}

void CDocOb::OnRemovedFrom(CContainer* container)
{
    // A patch automator decides whether its container owns a patch manager.
    if (container && !parent_ && GetTypeId() == L"WB Patch Automator")
        container->UpdatePatchManager();
}

bool CDocOb::OnAddedTo(CContainer* container)
{
    OnRemovedFrom(container);
    return true;
}

bool CDocOb::IsUnlocked()
{
    return parent_ ? parent_->IsUnlocked() : true;
}

void CDocOb::SetSelected(bool selected, bool deselectOthers)
{
    // Runs before the check for an unchanged state, so selecting an already selected object still
    // deselects the others.
    if (deselectOthers && parent_)
        parent_->SetAllSelected(false, this);
    if (selected == selected_)
        return;
    selected_ = selected;
    if (!parent_)
        return;
    // The container notes the marked child before it hears of the change. Deselecting sends only
    // the notification.
    if (selected_)
        parent_->NoteChildMarked(this);
    parent_->Notify(notify::selectionChanged, this);
}

int32_t CDocOb::GetTypeFlags() const
{
    return type_ ? type_->getFlags() : 0;
}

bool CDocOb::IsIncludedInCopy()
{
    // The master container is never copied.
    if (!parent_)
        return false;
    if (parent_ == doccontext::copyRoot && (selected_ || doccontext::copyAll))
        return true;
    // Climbs towards the copy root, so an object deep inside a selected container is included
    // without being selected itself. The climb ends with false at an object without a parent.
    return parent_->IsIncludedInCopy();
}

void CDocOb::RefreshModuleInfo()
{
    if (!type_)
        return;
    // An id the database no longer knows keeps the record the object has.
    if (auto* current = ModuleRegistry::instance().findModule(type_->getId()))
    {
        // A placeholder's library was not found by the scan: it is never loaded.
        if (current->isAvailable())
            current->ensureLoaded();
        type_ = current;
    }
}

IPatchManager* CDocOb::GetPatchManager()
{
    return parent_ ? parent_->GetPatchManager() : nullptr;
}

void CDocOb::SetHighlightFlags(int value)
{
    const int before = highlightFlags_;
    // The sign picks the operation. With flags 7, passing -4 (all bits but the lowest two) leaves
    // 4, and passing 1 then gives 5.
    if (value >= 0)
        highlightFlags_ |= value;
    else
        highlightFlags_ &= value;
    // A call that changes no bit sends nothing, so repeated highlighting does not flood the
    // container.
    if (highlightFlags_ == before || !parent_)
        return;
    if (highlightFlags_ & 4)
        parent_->NoteChildMarked(this);
    parent_->Notify(notify::highlightChanged, this);
}
