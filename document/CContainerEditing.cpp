// The editing operations a container performs on its own children: inserting
// modules and prefabs, deleting, reordering, picking up wires, its menu
// commands, the upkeep of its own patch manager and its plug-in id.

#include "core/NumberUtils.h"
#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CWirebenchDocBase.h"
#include "document/DocIterators.h"
#include "document/DocObFactory.h"
#include "document/DocumentFileReader.h"
#include "document/EditingGeometry.h"
#include "document/IPatchManager.h"
#include "document/IPlug.h"
#include "document/IUndoHistory.h"
#include "document/ScopedDspRebuild.h"
#include "moduledb/LegacyTables.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "platform/Random.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

using namespace editgeom;

namespace
{
// Carries out edits on a container's child list and keeps its patch manager in step. AddModule
// either builds one module from the registry or hands a "*P=" name to InsertPrefab, which reads
// and checks a file before passing it to PasteXml. OnMenuCommand dispatches menu numbers to such
// operations, once through a file dialog whose callback finds the container again by handle.
// UpdatePatchManager and EnsurePatchManagers decide whether patchManager_ exists, and
// NotifyUpToPatchManager tells the containers affected. Loops whose body may reorder or replace
// children walk a copy of the selection or of children_.
const wchar_t* const prefabExtension = L"wirebenchprefab";

void showMessage(ApplicationBase* application, const std::wstring& text, const std::wstring& caption, int type)
{
    if (application)
        application->ShowMessageBox(text, caption, type);
}

// A "*P=" name is looked for in the prefab folders only: no absolute path, no
// drive, no step up.
bool staysInPrefabFolders(const std::wstring& name)
{
    if (name.empty() || name.front() == L'/' || name.front() == L'\\' || name.find(L':') != std::wstring::npos)
        return false;
    // Splits the name at either kind of slash and refuses it when a whole part is "..".
    // "Synths/../Lead" fails at its second part, while "Lead..2" passes because the dots belong to
    // a longer name.
    std::size_t start = 0;
    while (start <= name.size())
    {
        const std::size_t end = name.find_first_of(L"/\\", start);
        const std::wstring part = name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (part == L"..")
            return false;
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return true;
}

// Expects a hex digit and does not check for one. GetPluginUniqueId tests the text with
// isRegistryGuid before any of it gets here.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Reads the most significant digit first: "1F" gives 1 * 16 + 15 = 31. Eight digits fill the 32
// bits, so count must not exceed 8, and the range must lie inside the text.
uint32_t readHex(const std::string& text, std::size_t first, std::size_t count)
{
    uint32_t value = 0;
    for (std::size_t i = first; i < first + count; ++i)
        value = value * 16u + static_cast<uint32_t>(hexValue(text[i]));
    return value;
}

} // namespace

// Returns the new module, or null when there is none to return. A negative point.x asks for a
// place near the middle of the view; point.y alone does not. The handle is not passed on in the
// prefab case.
CUG* CContainer::AddModule(int viewType, const std::wstring& typeId, int32_t handle, DocPoint point)
{
    ApplicationBase* application = GetApplication();
    ScopedDspRebuild rebuild(application);

    static const std::wstring prefabPrefix = L"*P=";
    if (typeId.compare(0, prefabPrefix.size(), prefabPrefix) == 0)
    {
        std::wstring name = typeId.substr(prefabPrefix.size());
        // One leading slash is dropped, so "*P=\Synths\Lead.wirebench" becomes a relative name. A
        // second slash stays and gets the name refused, as an empty name is.
        if (!name.empty() && (name.front() == L'\\' || name.front() == L'/'))
            name.erase(0, 1);
        if (!staysInPrefabFolders(name))
        {
            showMessage(application,
                        L"Can't insert prefab \"" + name + L"\": the name must lie inside the prefab folders.", L"",
                        msgbox::ok);
            return nullptr;
        }
        // The cast gives null when the first pasted object is not a CUG, although the paste has
        // then taken place.
        return dynamic_cast<CUG*>(InsertPrefab(viewType, name, point));
    }

    Module_Info* type = ModuleRegistry::instance().findModule(typeId);
    if (!type)
    {
        showMessage(application, L"Module not found in factory: " + typeId, L"AddModule failed", msgbox::ok);
        return nullptr;
    }
    if (!parent_ && (type->getFlags() & moduleflag::ioModule))
    {
        showMessage(application, L"IO Modules only go inside a Container", L"", msgbox::ok);
        return nullptr;
    }
    CDocOb* object = createDocOb(type);
    auto* module = dynamic_cast<CUG*>(object);
    if (!module)
    {
        // The object belongs to this method until AdoptChild, so one of another kind is deleted
        // here. Deleting null does nothing.
        delete object;
        return nullptr;
    }

    if (point.x < 0)
    {
        const DocPointF centre = GetViewCenter(viewType == viewtype::panel ? viewtype::panel : viewtype::structure);
        // wbRand() & 63 lies between 0 and 63, so the shift runs from -31 to +32 on each axis and
        // modules added in a row are spread out. A centre of 400 and a draw of 10 give 379. The
        // sum is made in 64 bits, so it cannot overflow before it is clamped.
        const int64_t x = static_cast<int64_t>(truncateCoordinate(centre.x)) + (wbRand() & 63) - 31;
        const int64_t y = static_cast<int64_t>(truncateCoordinate(centre.y)) + (wbRand() & 63) - 31;
        point = {clampToInt32(x), clampToInt32(y)};
    }
    const int rectView = viewType == viewtype::structure ? viewtype::structure : viewtype::panel;
    module->MoveTo({snapToGrid(point.x, viewType), snapToGrid(point.y, viewType)}, rectView);

    module->SetHandle(handle);
    AdoptChild(module);
    SetAllSelected(false, module);
    module->SetSelected(true);
    Notify(notify::objectToFront, module);
    SetModified();
    return module;
}

CDocOb* CContainer::InsertPrefab(int viewType, const std::wstring& fileName, DocPoint point)
{
    ApplicationBase* application = GetApplication();
    const std::wstring extension = getFileExtensionLower(std::wstring_view(fileName));
    if (extension != L"wirebench" && extension != prefabExtension)
    {
        showMessage(application, L"Unsupported prefab file format: ." + extension, L"", msgbox::ok);
        return nullptr;
    }
    // Prefab ids keep the "\" of the scan that listed them; the folders here take "/".
    std::wstring relative = fileName;
    std::replace(relative.begin(), relative.end(), L'\\', L'/');
    const std::wstring path = application ? application->ResolveFilename(relative, prefabExtension) : relative;
    // The document lives in this call alone while PasteXml works from a pointer to it, so nothing
    // pasted may keep pointers into it.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const DocumentRead read = readDocumentXml(wideToUtf8(path), document);
    // A file that was opened and not read (one larger than a document may be) says why.
    if (read.result == tinyxml2::XML_ERROR_FILE_READ_ERROR && !read.unread.empty())
    {
        showMessage(application, L"Can't open file " + fileName + L": " + read.unread + L".", L"", msgbox::iconError);
        return nullptr;
    }
    // Read, parse and reference errors each return before PasteXml, so a file that fails here
    // leaves the container unchanged.
    if (read.result != tinyxml2::XML_SUCCESS)
    {
        showMessage(application,
                    L"Can't open file " + fileName + L", error = " +
                        utf8ToWide(tinyxml2::XMLDocument::ErrorIDToName(read.result)) + L"\n",
                    L"", msgbox::iconError);
        return nullptr;
    }
    if (!read.badReference.empty())
    {
        showMessage(application, L"Can't open file " + fileName + L": " + read.badReference + L".", L"",
                    msgbox::iconError);
        return nullptr;
    }
    CDocOb* first = PasteXml(point, viewType, &document);
    if (first)
        SetModified();
    return first;
}

// The checkpoint is pushed after the deletion and only when DeleteSelectedObjects reports success,
// so a call that deletes nothing adds no undo step.
bool CContainer::DeleteSelection()
{
    ApplicationBase* application = GetApplication();
    ScopedDspRebuild rebuild(application);
    if (!DeleteSelectedObjects())
        return false;
    if (IUndoHistory* history = application ? application->GetUndoHistory() : nullptr)
        history->PushFullCheckpoint(L"Delete");
    return true;
}

// A failed copy stops the cut, so objects are not removed without a copy of them. No undo
// checkpoint is pushed here; menu command 57635 goes through DeleteSelection, which does push one.
bool CContainer::CutSelection()
{
    if (!CopySelection())
        return false;
    ScopedDspRebuild rebuild(GetApplication());
    return DeleteSelectedObjects();
}

// Relies on wires standing after the other children, with the back of either group at its end. For
// A, B, C and wires w1, w2, moving A gives B, C, A, w1, w2, and moving w1 gives A, B, C, w2, w1.
void CContainer::MoveToBack(CDocOb* object)
{
    if (!IsChild(object))
        return;
    // Removal must come first: push_back and insert leave an object that is already in the list
    // where it is.
    children_.remove(object);
    if (dynamic_cast<CLine2*>(object))
    {
        children_.push_back(object);
    }
    else
    {
        // Without a wire the search gives end(), and the object becomes the last child.
        const auto firstWire = std::find_if(children_.begin(), children_.end(),
                                            [](CDocOb* child) { return dynamic_cast<CLine2*>(child) != nullptr; });
        children_.insert(firstWire, object);
    }
    Notify(notify::objectToBack, object);
}

void CContainer::MoveSelectionToBack()
{
    // MoveToBack reorders children_, so the loop runs over a separate list of the selected
    // objects.
    std::list<CDocOb*> selection;
    GetSelection(selection);
    for (auto* object : selection)
        MoveToBack(object);
}

void CContainer::MoveSelectionToFront()
{
    std::list<CDocOb*> selection;
    GetSelection(selection);
    for (auto* object : selection)
    {
        children_.remove(object);
        AddChild(object);
        Notify(notify::objectToFront, object);
    }
}

void CContainer::OffsetAllObjects(int viewType, DocPoint offset)
{
    for (auto* child : children_)
    {
        DocRect r = child->GetRect(viewType);
        if (r.isEmpty())
            continue;
        // Added in 64 bits because a left edge of 2147483640 moved by 10 would overflow an int32
        // before it could be clamped.
        r.left = clampToInt32(static_cast<int64_t>(r.left) + offset.x);
        r.right = clampToInt32(static_cast<int64_t>(r.right) + offset.x);
        r.top = clampToInt32(static_cast<int64_t>(r.top) + offset.y);
        r.bottom = clampToInt32(static_cast<int64_t>(r.bottom) + offset.y);
        child->SetRect(viewType, r);
    }
}

// Turns an existing wire back into one being dragged. An end of 0 picks up the From plug and 1 the
// To plug. The plug that stays becomes the start of the drag whatever its old direction: with end
// 0, fromModule and fromPin describe the old To plug.
void CContainer::PickUpLine(int32_t wireHandle, int end)
{
    HandleRegistry* registry = GetHandleRegistry();
    auto* wire = registry ? dynamic_cast<CLine2*>(registry->Find(wireHandle)) : nullptr;
    // The wire must be valid before its plugs are read, since both are dereferenced below, and end
    // indexes an array of two.
    if (!wire || wire->GetParent() != this || !wire->IsValid() || (end != 0 && end != 1))
        return;
    const std::array<IPlug*, 2> ends{wire->GetFrom(), wire->GetTo()};
    IPlug* kept = ends[static_cast<std::size_t>(1 - end)];
    IPlug* picked = ends[static_cast<std::size_t>(end)];
    // The drag keeps handles and pin indexes instead of pointers, and they are read before Delete,
    // while the wire can still be used.
    draggingLine_.fromModule = kept->GetModule()->GetHandle();
    draggingLine_.fromPin = kept->GetModule()->GetPlugIndex(kept);
    draggingLine_.toModule = picked->GetModule()->GetHandle();
    draggingLine_.toPin = picked->GetModule()->GetPlugIndex(picked);
    wire->Delete();
}

void CContainer::OnMenuCommand(int viewType, int command, int x, int y)
{
    const DocPoint point{x, y};
    CWirebenchDocBase* document = GetDocument();
    switch (command)
    {
    case 32789:
    {
        ApplicationBase* application = GetApplication();
        if (!application)
            return;
        // The callback holds the handle, not this, because the container may be deleted or the
        // document changed before the dialog is answered. When the lookup finds no container,
        // nothing is inserted.
        const int32_t handle = GetHandle();
        application->FileDialogForExtension(
            true, prefabExtension, L"",
            [application, handle, viewType, point](int code, const std::wstring& path)
            {
                if (code != 1)
                    return;
                CWirebenchDocBase* current = application->GetCurrentDocument();
                auto* container = current ? dynamic_cast<CContainer*>(current->GetHandles().Find(handle)) : nullptr;
                if (container)
                    container->InsertPrefab(viewType, path, point);
            });
        return;
    }
    case 32794:
        DeleteSelection();
        return;
    case 32795:
        ContainerizeSelection();
        return;
    case 32803:
        UnContainerize();
        return;
    case 34917:
        if (document)
            document->OpenView(this, viewtype::panel);
        return;
    case 34919:
        PasteXml(point, viewType, nullptr);
        return;
    case 34922:
        rackModule_ = !rackModule_;
        return;
    case 34924:
        locked_ = !locked_;
        SetModified();
        Notify(notify::lockChanged, &locked_);
        return;
    case 34926:
        Notify(notify::containerMenu34926, nullptr);
        return;
    case 35061:
        if (document)
            document->OpenView(this, viewtype::structure);
        return;
    case 35298:
        MoveSelectionToFront();
        return;
    case 35299:
        MoveSelectionToBack();
        return;
    case 57634:
        CopySelection();
        return;
    case 57635:
        if (CopySelection())
            DeleteSelection();
        return;
    case 57637:
        PasteXml({-1, -1}, viewType, nullptr);
        return;
    case 57642:
        SelectAll();
        return;
    default:
        CUG_with_patches::OnMenuCommand(viewType, command, x, y);
        return;
    }
}

void CContainer::SetViewZoom(int viewType, float zoom)
{
    (viewType == viewtype::panel ? panelZoom_ : structZoom_) = zoom;
    Notify(notify::viewCentreSet, nullptr);
}

// Notifies the object, then its ancestors up to and including the nearest container with its own
// patch manager. A container that owns one ends the walk at itself; with no owner on the way, the
// walk runs to the outermost container.
void NotifyUpToPatchManager(CDocOb* object, int code, void* data)
{
    if (!object)
        return;
    object->Notify(code, data);
    auto* container = dynamic_cast<CContainer*>(object);
    if (container && container->GetOwnPatchManager())
        return;
    for (CContainer* c = object->GetParent(); c; c = c->GetParent())
    {
        c->Notify(code, data);
        if (c->GetOwnPatchManager())
            return;
    }
}

// Keeps the rule that the outermost container owns a patch manager, and an inner one owns it
// exactly while it has a patch automator. Both branches look at patchManager_ first or last, so a
// repeated call with nothing changed has no effect.
void CContainer::UpdatePatchManager()
{
    bool changed = false;
    IPatchManager* dropped = nullptr;
    if ((!parent_ || HasPatchAutomator()) && !patchManager_)
    {
        patchManager_ = createPatchManager(this);
        if (patchManager_)
        {
            changed = true;
            if (parent_)
            {
                if (IPatchManager* outer = parent_->GetPatchManager())
                    outer->ReconcileHostControls(nullptr);
                // The outer containers need this call of their own: the next one starts at this
                // container, which now owns a manager, and stops there.
                NotifyUpToPatchManager(parent_, notify::patchParametersChanged, nullptr);
            }
            NotifyUpToPatchManager(this, notify::patchParametersChanged, nullptr);
        }
    }
    else if (parent_ && !HasPatchAutomator() && patchManager_)
    {
        dropped = patchManager_;
        // Cleared before the notifications, so that NotifyUpToPatchManager passes through this
        // container and reaches the outer owner.
        patchManager_ = nullptr;
        changed = true;
        dropped->ReconcileHostControls(nullptr);
        dropped->DetachPatchAutomators();
        NotifyUpToPatchManager(this, notify::patchParametersChanged, nullptr);
    }
    CWirebenchDocBase* document = GetDocument();
    if (changed && document && document->IsReady() && parent_)
        parent_->Notify(notify::objectChanged, this);
    // Deleted last, when the calls on it and the notifications are over. It is null unless a
    // manager was dropped above.
    delete dropped;
}

bool CContainer::HasPatchAutomatorInChain() const
{
    for (const CContainer* c = this; c; c = c->GetParent())
    {
        if (c->HasPatchAutomator())
            return true;
    }
    return false;
}

// A default of exactly "1" on pin 3 settles it. Otherwise, or without that pin, the parent is
// asked, so a setting further out holds for the containers inside it.
bool CContainer::IgnoresProgramChange() const
{
    if (const IPlug* pin = GetPlug(3); pin && pin->GetDefault() == L"1")
        return true;
    return parent_ ? parent_->IgnoresProgramChange() : false;
}

int32_t CContainer::GetPluginUniqueId(bool fromProcessorId)
{
    CWirebenchDocBase* document = GetDocument();
    if (!document)
        return 0;
    if (!fromProcessorId)
        return fourCharCode(std::string_view(wideToUtf8(document->vst_4char_id)));
    // A processor id from a file that is not a GUID gives no id rather than garbage.
    const std::string& id = document->vst_processor_id;
    if (!isRegistryGuid(id))
        return 0;
    // Positions count from the opening brace at 0 and step over the hyphens at 9, 14, 19 and 24.
    const uint32_t d1 = readHex(id, 1, 8);
    const uint32_t d2 = readHex(id, 10, 4);
    const uint32_t d3 = readHex(id, 15, 4);
    // The first three fields are split low byte first, so a first field of 12345678 gives 78, 56,
    // 34, 12. The last eight bytes are taken in text order.
    std::array<uint32_t, 8> b{d1 & 0xFF, (d1 >> 8) & 0xFF, (d1 >> 16) & 0xFF, (d1 >> 24) & 0xFF,
                              d2 & 0xFF, (d2 >> 8) & 0xFF, d3 & 0xFF,         (d3 >> 8) & 0xFF};
    static constexpr std::array<std::size_t, 8> bytePositions{20, 22, 25, 27, 29, 31, 33, 35};
    std::array<uint32_t, 8> e{};
    for (std::size_t i = 0; i < 8; ++i)
        e[i] = readHex(id, bytePositions[i], 2);
    uint32_t result = 0;
    // Each result byte is the sum of four GUID bytes and 65, cut to eight bits. For k = 0, bytes
    // 0x78, 0xCD, 0x01 and 0x02 give 120 + 205 + 1 + 2 + 65 = 393, which leaves 137 in the lowest
    // byte.
    for (std::size_t k = 0; k < 4; ++k)
        result |= ((b[k] + b[k + 4] + e[k] + e[k + 4] + 65u) & 0xFFu) << (8 * k);
    return static_cast<int32_t>(result);
}

// Gives a container directly inside the outermost one its own manager without asking for a patch
// automator, unlike UpdatePatchManager, then passes the call down to the children.
void CContainer::EnsurePatchManagers()
{
    if (parent_ && !parent_->GetParent() && !patchManager_)
    {
        patchManager_ = createPatchManager(this);
        if (patchManager_)
        {
            if (IPatchManager* outer = parent_->GetPatchManager())
                outer->ReconcileHostControls(patchManager_);
        }
    }
    const std::vector<CDocOb*> children(children_.begin(), children_.end());
    for (auto* child : children)
        child->EnsurePatchManagers();
}

void CContainer::ConvertLegacy(int formatNumber)
{
    // A container type with a successor is replaced like any module, and gone.
    if (moduleSuccessorIds().count(GetTypeId()))
    {
        CUG::ConvertLegacy(formatNumber);
        return;
    }
    CUG::ConvertLegacy(formatNumber);
    UpdatePatchManager();
    if (IPlug* polyphony = GetPlugByName(L"Polyphony"))
        polyphony->SetDefault(L"6");
    // Children may replace themselves: walk a copy, and only those still here.
    const std::vector<CDocOb*> children(children_.rbegin(), children_.rend());
    for (auto* child : children)
    {
        // Converting one child may take others out, so membership is checked before the copied
        // pointer is used. Children added by a replacement are not in the copy and are not visited
        // here.
        if (IsChild(child))
            child->ConvertLegacy(formatNumber);
    }
}
