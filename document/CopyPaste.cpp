// Copy, paste and prefabs: the selection document that the clipboard, prefab
// files and containerise share, read back into any container.

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CWirebenchDocBase.h"
#include "document/DocObFactory.h"
#include "document/DocumentFileWriter.h"
#include "document/DocumentModuleList.h"
#include "document/EditingGeometry.h"
#include "document/IPatchManager.h"
#include "document/IPlug.h"
#include "document/ScopedDspRebuild.h"
#include "document/SerialisationContext.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/RetiredModules.h"
#include "moduledb/SerialisationMode.h"
#include "platform/Random.h"

#include <tinyxml2.h>

#include <algorithm>
#include <vector>

using namespace editgeom;

namespace
{
const wchar_t* const prefabExtension = L"wirebenchprefab";

// Adds up the top left corners of pasted objects. The sums are 64 bits wide, so adding many large
// 32-bit coordinates does not overflow before the division.
struct AnchorSum
{
    int64_t left = 0;
    int64_t top = 0;
    int64_t count = 0;
    DocPoint average() const
    {
        // With a count of 0 the division is by 1 and gives {0, 0}. Fractions are dropped: lefts of
        // 10 and 25 sum to 35 and average to 17.
        return {clampToInt32(left / std::max<int64_t>(count, 1)), clampToInt32(top / std::max<int64_t>(count, 1))};
    }
};

// Where an automatic paste lands relative to the copied objects: a little
// below right of them, inside the visible area, with a random step of the grid.
DocPoint automaticOffset(DocPoint anchor, DocPointF centre, float zoom)
{
    const VisibleArea area = visibleArea(centre, zoom);
    int64_t x = static_cast<int64_t>(anchor.x) + 36;
    int64_t y = static_cast<int64_t>(anchor.y) + 36;
    x = std::max<int64_t>(x, area.left);
    y = std::max<int64_t>(y, area.top);
    x = std::min<int64_t>(x, area.right);
    y = std::min<int64_t>(y, area.bottom);
    // The random step is 0 to 56 in eights and comes after the clamp, so the target can pass the
    // right or bottom edge by that much. With anchor.x 100 and an area from 0 to 800, x becomes
    // 136; a random 3 makes it 160, and the returned offset is 60.
    x += (wbRand() & 7) * 8;
    y += (wbRand() & 7) * 8;
    return {clampToInt32(x - anchor.x), clampToInt32(y - anchor.y)};
}

// Keeps only the last spare pin of a pasted module: copying left one behind
// for every wire that was not copied.
void releaseExtraSparePins(CUG* module)
{
    bool released = true;
    // Each pass reads a fresh copy of the pin list from the back and ends at the first removal,
    // because after that the copy may name a pin that is gone. The loop finishes when a whole pass
    // removes nothing.
    while (released)
    {
        released = false;
        bool spareSeen = false;
        const std::vector<IPlug*> pins = module->GetPlugs();
        for (auto it = pins.rbegin(); it != pins.rend() && !released; ++it)
        {
            if (!(*it)->IsSpare())
                continue;
            if (!spareSeen)
            {
                spareSeen = true;
                continue;
            }
            if (!(*it)->RemoveWhenUnconnected())
                continue;
            (*it)->OnConnectionRemoved(nullptr);
            // A changed pin count is the only sign that the pin really went; if it stayed, the
            // pass goes on to the next one.
            released = module->GetPlugCount() != static_cast<int>(pins.size());
        }
    }
}
} // namespace

// One document for the whole program, built on the first call. CopySelection fills it, and
// PasteXml reads it when the caller passes no document.
tinyxml2::XMLDocument& clipboardDocument()
{
    static tinyxml2::XMLDocument clipboard(true, tinyxml2::PRESERVE_WHITESPACE);
    return clipboard;
}

std::string stripFileNameChars(const std::string& text)
{
    // All these characters are ASCII, while the bytes of a multi-byte UTF-8 character are 0x80 or
    // above, so testing byte by byte cannot split one. "Bass/Lead" becomes "BassLead".
    static const std::string forbidden = "<>:\"/\\|?*^";
    std::string result;
    for (char c : text)
    {
        if (forbidden.find(c) == std::string::npos)
            result += c;
    }
    return result;
}

bool CContainer::CopySelection()
{
    // The whole selection is checked before anything is written, so a refused copy leaves the
    // earlier clipboard contents in place.
    for (auto* child : children_)
    {
        if (child->IsSelected() && (child->GetTypeFlags() & moduleflag::ioModule))
        {
            if (auto* application = GetApplication())
                application->ShowMessageBox(L"Can't Copy (or Cut) an 'IO Module'. Please un-select it and try again",
                                            L"", msgbox::iconWarning);
            return false;
        }
    }
    SelectionToXml(clipboardDocument(), false);
    return true;
}

// Reads the XML into a temporary holder, lets the objects claim their handles, then adds them to
// this container and shifts them as a group in both views. Returns the front of this container's
// child list, or null when the source cannot be read or no object is left to paste.
CDocOb* CContainer::PasteXml(DocPoint position, int viewType, const tinyxml2::XMLDocument* document)
{
    const tinyxml2::XMLDocument& source = document ? *document : clipboardDocument();
    const tinyxml2::XMLElement* root = source.FirstChildElement("Document");
    CWirebenchDocBase* ownDocument = GetDocument();
    if (!root || !ownDocument)
        return nullptr;
    ApplicationBase* application = GetApplication();
    ScopedDspRebuild rebuild(application);
    const int fileFormat = root->IntAttribute("file_format", CWirebenchDocBase::fileFormatNumber);

    // The old selection is cleared first so that the pasted objects end up as the selected ones.
    // This also happens when the paste fails further down.
    for (auto* child : children_)
    {
        child->SetSelected(false);
        child->SetHighlightFlags(-5);
    }

    // {-1, -1} means that no position was given. Only the view named by viewType takes the
    // caller's position; the other is placed by automaticOffset, and so are both when the caller
    // itself passes {-1, -1}.
    DocPoint panelPosition{-1, -1};
    DocPoint structurePosition{-1, -1};
    (viewType == viewtype::structure ? structurePosition : panelPosition) = position;

    // The pasted objects are built inside a temporary container first.
    auto* holder = dynamic_cast<CContainer*>(createDocObById(L"Container"));
    if (!holder)
        return nullptr;
    {
        ScopedSerialisationMode mode(serialisation::documentFile);
        // This flag is shared state that no scope object resets, so both ways out of the block
        // have to clear it.
        doccontext::clipboardMode = true;
        std::wstring error;
        if (!readDocumentModuleList(root, fileFormat, error))
        {
            doccontext::clipboardMode = false;
            doccontext::missingModuleIds.clear();
            delete holder;
            if (application)
                application->ShowMessageBox(error, L"", msgbox::iconError);
            return nullptr;
        }
        doccontext::missingModuleIds.clear();
        holder->SetDocument(ownDocument);
        DocHandleMap handles;
        // Without a master_container element the objects are read straight from the root.
        const tinyxml2::XMLElement* contents = root->FirstChildElement("master_container");
        holder->ImportXml(handles, contents ? contents : root, savemode::projectFile);
        // The root's own number is no object's: the holder takes a fresh one,
        // but only after the pasted objects have claimed theirs, so that a
        // free handle always stays with the object that brought it.
        holder->SetHandle(-1);
        holder->RefreshModuleInfo();
        if (holder->patchManager_)
            holder->patchManager_->RegisterParameterHandles(ownDocument->GetHandles(), false);
        for (auto it = holder->children_.rbegin(); it != holder->children_.rend(); ++it)
            (*it)->RegisterHandles();
        holder->CDocOb::RegisterHandles();
        // ConvertLegacy may change the child list, so the loop runs over a copy and IsChild
        // confirms that an object is still there before it is used.
        const std::vector<CDocOb*> imported(holder->children_.rbegin(), holder->children_.rend());
        for (auto* child : imported)
        {
            if (holder->IsChild(child))
                child->ConvertLegacy(doccontext::loadingFileFormat);
        }
        holder->Initialise(true);
        doccontext::clipboardMode = false;
        doccontext::loadingFileFormat = doccontext::notLoading;
    }

    auto dropHolder = [&]()
    {
        // The pasted objects belong to this container by now, so the list is emptied before the
        // holder is deleted. The handle is read while the holder still exists, and its entry is
        // erased only if it was the holder's; otherwise another object would lose its
        // registration.
        holder->children_.clear();
        const int32_t handle = holder->GetHandle();
        const bool registered = ownDocument->GetHandles().Find(handle) == holder;
        delete holder;
        if (registered)
            ownDocument->GetHandles().Erase(handle);
    };

    // The top container never holds I/O modules, whatever the file says.
    if (!parent_)
    {
        // Delete changes the holder's child list, hence the copy and the IsChild test before each
        // object is touched.
        const std::vector<CDocOb*> pasted(holder->children_.begin(), holder->children_.end());
        bool dropped = false;
        for (auto* child : pasted)
        {
            if (holder->IsChild(child) && (child->GetTypeFlags() & moduleflag::ioModule))
            {
                child->Delete();
                dropped = true;
            }
        }
        if (dropped && application)
            application->ShowMessageBox(L"IO Modules only go inside a Container", L"", msgbox::ok);
    }

    if (holder->children_.empty())
    {
        dropHolder();
        return nullptr;
    }

    AnchorSum structureSum;
    AnchorSum panelSum;
    for (auto* object : holder->children_)
    {
        const int32_t flags = object->GetTypeFlags();
        const DocRect structure = object->GetRect(viewtype::structure);
        // An object with an empty structure rectangle would pull the average off, so it is left
        // out of the anchor. It is still added and moved with the rest.
        if ((flags & moduleflag::showOnStructure) && !structure.isEmpty())
        {
            structureSum.left += structure.left;
            structureSum.top += structure.top;
            ++structureSum.count;
        }
        if (flags & moduleflag::showOnPanel)
        {
            const DocRect panel = object->GetRect(viewtype::panel);
            panelSum.left += panel.left;
            panelSum.top += panel.top;
            ++panelSum.count;
        }
        // The object stays in the holder's list as well, which later serves as the record of what
        // was pasted. dropHolder clears that list.
        AddChild(object);
    }
    SetParent(parent_);
    holder->RegisterHandles();

    // With no usable structure rectangle the anchor is {100, 100}. The panel has no such default,
    // so its average is then {0, 0}.
    if (structureSum.count < 1)
        structureSum = {100, 100, 1};
    const DocPoint panelAnchor = panelSum.average();
    const DocPoint structureAnchor = structureSum.average();

    // A given position becomes a shift from the anchor: position 300 with an average left of 120
    // moves every object by 180. The subtraction is done in 64 bits and clamped to the 32-bit
    // range.
    DocPoint panelOffset =
        panelPosition == DocPoint{-1, -1}
            ? automaticOffset(panelAnchor, GetViewCenter(viewtype::panel), GetViewZoom(viewtype::panel))
            : DocPoint{clampToInt32(static_cast<int64_t>(panelPosition.x) - panelAnchor.x),
                       clampToInt32(static_cast<int64_t>(panelPosition.y) - panelAnchor.y)};
    DocPoint structureOffset =
        structurePosition == DocPoint{-1, -1}
            ? automaticOffset(structureAnchor, GetViewCenter(viewtype::structure), GetViewZoom(viewtype::structure))
            : DocPoint{clampToInt32(static_cast<int64_t>(structurePosition.x) - structureAnchor.x),
                       clampToInt32(static_cast<int64_t>(structurePosition.y) - structureAnchor.y)};
    // The shared offset is snapped, not each object's position, so the pasted objects keep their
    // distances from one another.
    panelOffset = {snapToGrid(panelOffset.x, viewtype::panel), snapToGrid(panelOffset.y, viewtype::panel)};
    structureOffset = {snapToGrid(structureOffset.x, viewtype::structure),
                       snapToGrid(structureOffset.y, viewtype::structure)};

    if (IPatchManager* pastedManager = holder->patchManager_)
        pastedManager->ReconcileHostControls(GetPatchManager());
    const std::vector<CDocOb*> pasted(holder->children_.begin(), holder->children_.end());
    for (auto* object : pasted)
    {
        object->Move(viewtype::structure, structureOffset.x, structureOffset.y);
        object->Move(viewtype::panel, panelOffset.x, panelOffset.y);
        object->SetSelected(true);
        if (auto* module = dynamic_cast<CUG*>(object))
            releaseExtraSparePins(module);
    }

    ownDocument->ReplacePendingModules();
    clearRetiredModules();
    CDocOb* first = children_.empty() ? nullptr : children_.front();
    if (application)
        application->Notify(notify::currentObject, first);
    // The holder goes last, since its patch manager and child list are used up to the move loop.
    dropHolder();
    Notify(notify::childChanged, nullptr);
    return first;
}

// Takes the title of the first child container that is not called plain "Container", without the
// characters a file name can't hold. If there is none, the name is "myprefab" with the prefab
// extension.
std::wstring CContainer::DefaultPrefabName() const
{
    for (auto* child : children_)
    {
        auto* container = dynamic_cast<CContainer*>(child);
        if (!container)
            continue;
        const std::string title = stripFileNameChars(wideToUtf8(container->GetTitle()));
        if (title != "Container")
            return utf8ToWide(title) + L"." + prefabExtension;
    }
    return std::wstring(L"myprefab.") + prefabExtension;
}

bool CContainer::SaveSelectionAsPrefab(const std::wstring& path)
{
    // A local document is used, so saving a prefab leaves the clipboard as it was.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    SelectionToXml(document, true);
    std::wstring error;
    if (writeDocumentFile(path, printDocumentXml(document), error))
        return true;
    if (auto* application = GetApplication())
        application->ShowMessageBox(error, L"", msgbox::iconError);
    return false;
}

void CContainer::OnEditToPrefab()
{
    ApplicationBase* application = GetApplication();
    if (!application)
        return;
    // The callback keeps the handle instead of this, because the container may be gone by the time
    // a file is chosen. It looks the handle up again in the current document and does nothing if
    // no container answers to it.
    const int32_t handle = GetHandle();
    application->FileDialogForExtension(
        false, prefabExtension, DefaultPrefabName(),
        [application, handle](int code, const std::wstring& chosen)
        {
            if (code != 1)
                return;
            CWirebenchDocBase* document = application->GetCurrentDocument();
            auto* container = document ? dynamic_cast<CContainer*>(document->GetHandles().Find(handle)) : nullptr;
            if (!container)
                return;
            const SplitPath parts = splitPath(application->ResolveFilename(chosen, prefabExtension));
            // The path is put together again from folder and title, so it ends in the prefab
            // extension whatever was typed, and then gets forward slashes throughout.
            std::wstring path = parts.folder + parts.title + L"." + prefabExtension;
            std::replace(path.begin(), path.end(), L'\\', L'/');
            if (container->SaveSelectionAsPrefab(path))
                application->Rescan(false, false, true);
        });
}
