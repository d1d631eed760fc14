// The presenter's right-click menus: what each entry is for a wire, a module,
// a container or the background of a panel or structure view, and what
// choosing it does.

#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/CWirebenchDocBase.h"
#include "document/Notifier.h"
#include "editing/CommandMgr.h"
#include "editing/MfcDocPresenter.h"
#include "editing/ShellFolder.h"
#include "editing/SkinChoices.h"
#include "moduledb/ProgramFolders.h"
#include "platform/FloatToInt.h"
#include "platform/Folder.h"
#include "sdk/PopupMenuCallback.h"

#include <cmath>
#include <filesystem>
#include <list>

namespace
{
// Menu commands sent to the container or to the clicked module, beside the
// module's own (menucmd, document/CUG.h).
namespace command
{
// The value is passed unchanged to OnMenuCommand of the shown container or the clicked module, so
// these numbers must stay equal to the ones handled there.
inline constexpr int containerise = 32795;
inline constexpr int uncontainerise = 32803;
inline constexpr int selectionToPrefab = 34908;
inline constexpr int panelEdit = 34917;
inline constexpr int paste = 34919;
inline constexpr int help = 34921;
inline constexpr int about = 34923;
inline constexpr int toggleLock = 34924;
inline constexpr int structure = 35061;
} // namespace command

// Ids of the wire menu (onContextMenuLine) and of the skin submenu.
namespace lineid
{
// The chosen id comes back as the last argument of onContextMenuLine and selects the case of its
// switch.
inline constexpr int32_t deleteNode = 1;
inline constexpr int32_t straighten = 2;
inline constexpr int32_t deleteLine = 3;
inline constexpr int32_t curvey = 4;
inline constexpr int32_t straight = 5;
inline constexpr int32_t refresh = 6;
} // namespace lineid

namespace skinid
{
// Skins take 100 plus their index, so the two folder entries sit below 100, where no index can
// reach them. OnSkinChosen relies on this order for its range check.
inline constexpr int32_t first = 100;
inline constexpr int32_t openProjectSkin = 97;
inline constexpr int32_t openGlobalSkins = 98;
} // namespace skinid

ContextMenuEntry separator()
{
    return {"", 0, contextflag::separator, {}};
}

// Opens a nested level: the entries pushed after it belong to the submenu until a submenuEnd
// entry, so each one needs its closing partner.
ContextMenuEntry submenu(const char* title)
{
    return {title, 0, contextflag::submenu, {}};
}

ContextMenuEntry submenuEnd()
{
    return {"", 0, contextflag::submenuEnd, {}};
}

// The undo and redo functions of the wire menu use this because they receive only a document and
// have no presenter to ask for a refresh. A wire without a parent has nobody to tell.
void notifyMoved(CLine2* wire)
{
    if (CContainer* parent = wire->GetParent())
        parent->Notify(notify::rectChanged, wire);
}

// Ignores case, so a container whose skin is stored as "Blue" still gets its check mark on an
// entry named "blue".
bool sameSkinName(const std::wstring& a, const std::wstring& b)
{
    return toLower(a) == toLower(b);
}
} // namespace

// Wraps what an entry does so that it is dropped when the presenter or its container has gone by
// the time the user chooses. The actions passed in can therefore use container_ without testing it
// for null.
std::function<void(int32_t)> MfcDocPresenter::MenuAction(std::function<void(MfcDocPresenter&, int32_t)> action)
{
    // A menu may outlive its presenter and the presenter its container.
    std::weak_ptr<char> alive = alive_;
    return [this, alive, action = std::move(action)](int32_t id)
    {
        // The order matters: container_ is read through this, which is valid only once the weak
        // pointer has shown that the presenter still exists.
        if (!alive.expired() && container_)
            action(*this, id);
    };
}

// Builds the menu from the state at the moment it opens. Check marks and graying are fixed then,
// while the actions carry handles instead of pointers and look their object up again when chosen,
// since it may have been deleted meanwhile. A wire gets its own short menu; everything else starts
// with the editing entries and continues by view type and by what was clicked.
std::vector<ContextMenuEntry> MfcDocPresenter::ContextMenuEntries(DocPointF point, int32_t handle, int32_t part)
{
    std::vector<ContextMenuEntry> entries;
    if (!container_)
        return entries;

    if (auto* wire = Find<CLine2>(handle))
    {
        auto onLine =
            MenuAction([handle, part](MfcDocPresenter& p, int32_t id) { p.onContextMenuLine(handle, part, id); });
        // Line type 0 is the curved one and 1 the straight one, as onContextMenuLine sets them;
        // exactly one of the two entries below is checked.
        const bool curved = wire->GetLineType() == 0;
        // part is the zero-based index of the bend point under the pointer; a negative value means
        // the wire was hit elsewhere, so there is no node to delete.
        if (part >= 0)
            entries.push_back({"Delete Node", lineid::deleteNode, contextflag::plain, onLine});
        entries.push_back({"Straighten Line", lineid::straighten, contextflag::plain, onLine});
        entries.push_back({"Delete Line", lineid::deleteLine, contextflag::plain, onLine});
        entries.push_back({"Curvey", lineid::curvey, curved ? contextflag::checked : contextflag::plain, onLine});
        entries.push_back({"Straight", lineid::straight, curved ? contextflag::plain : contextflag::checked, onLine});
        return entries;
    }

    const int viewType = viewType_;
    // Graying applies only to a locked panel; in a structure view this is always 0, whatever the
    // lock says.
    const int32_t grayed = viewType == viewtype::panel && !container_->IsUnlocked() ? contextflag::grayed : 0;
    auto* clicked = Find<CUG>(handle);

    entries.push_back({"Cut", 0, grayed,
                       MenuAction(
                           [](MfcDocPresenter& p, int32_t)
                           {
                               // Deletes only when the copy reports success, otherwise a failed
                               // copy would lose the selection.
                               if (p.container_->CopySelection())
                                   p.container_->DeleteSelection();
                           })});
    entries.push_back(
        {"Copy", 0, grayed, MenuAction([](MfcDocPresenter& p, int32_t) { p.container_->CopySelection(); })});
    // Captures the point where the menu was opened, so the paste lands there and not where the
    // pointer is when the entry is chosen.
    entries.push_back({"Paste", 0, grayed, MenuAction([point](MfcDocPresenter& p, int32_t) { p.PasteAt(point); })});
    entries.push_back(
        {"Delete", 0, grayed, MenuAction([](MfcDocPresenter& p, int32_t) { p.container_->DeleteSelection(); })});
    if (clicked)
        entries.push_back(
            {"Delete (keep wires)", 0, contextflag::plain, ModuleCommand(handle, menucmd::deleteKeepWires)});
    entries.push_back(separator());
    entries.push_back(submenu("&Arrange"));
    entries.push_back({"Move to Front", 0, grayed,
                       MenuAction([](MfcDocPresenter& p, int32_t) { p.container_->MoveSelectionToFront(); })});
    entries.push_back({"Move to Back", 0, grayed,
                       MenuAction([](MfcDocPresenter& p, int32_t) { p.container_->MoveSelectionToBack(); })});
    entries.push_back(submenuEnd());

    if (viewType == viewtype::panel)
    {
        AppendSkinEntries(entries, grayed);
        entries.push_back({"Locked", 0, container_->IsUnlocked() ? contextflag::plain : contextflag::checked,
                           MenuAction([](MfcDocPresenter& p, int32_t)
                                      { p.container_->OnMenuCommand(p.viewType_, command::toggleLock, -1, -1); })});
        entries.push_back(separator());
        entries.push_back({"Goto Structure...", 0, contextflag::plain,
                           MenuAction([](MfcDocPresenter& p, int32_t)
                                      { p.container_->OnMenuCommand(p.viewType_, command::structure, -1, -1); })});
        // The panel menu ends here; everything below is for the structure view only.
        return entries;
    }

    // A negative handle stands for the background, so these commands go to the container being
    // shown.
    if (handle < 0)
    {
        entries.push_back(separator());
        entries.push_back(
            {"Panel Edit...", 0, contextflag::plain,
             MenuAction([](MfcDocPresenter& p, int32_t)
                        { p.container_->OnMenuCommand(viewtype::structure, command::panelEdit, 0, 0); })});
        entries.push_back(
            {"Goto Parent...", 0, container_->GetParent() ? contextflag::plain : contextflag::grayed,
             MenuAction([](MfcDocPresenter& p, int32_t)
                        { p.container_->OnMenuCommand(viewtype::structure, menucmd::gotoParent, 0, 0); })});
        return entries;
    }
    // A handle that names neither a wire nor a module keeps just the editing entries pushed so
    // far.
    if (!clicked)
        return entries;

    auto* clickedContainer = dynamic_cast<CContainer*>(clicked);
    if (clickedContainer)
    {
        entries.push_back(separator());
        entries.push_back({"Pa&nel Edit...", 0, contextflag::plain, ModuleCommand(handle, command::panelEdit)});
        entries.push_back({"&Structure...", 0, contextflag::plain, ModuleCommand(handle, command::structure)});
        entries.push_back(separator());
    }
    entries.push_back(submenu("More"));
    entries.push_back({"Help...", 0, contextflag::plain, ModuleCommand(handle, command::help)});
    entries.push_back({"About...", 0, contextflag::plain, ModuleCommand(handle, command::about)});
    entries.push_back({"D&ebug...", 0, contextflag::plain, ModuleCommand(handle, menucmd::toggleCpuMeter)});
    entries.push_back({"Mute", 0, clicked->IsMuted() ? contextflag::checked : contextflag::plain,
                       MenuAction([handle](MfcDocPresenter& p, int32_t) { p.MuteFromMenu(handle); })});
    if (clickedContainer)
        entries.push_back({"Panel Locked", 0, clickedContainer->IsLocked() ? contextflag::checked : contextflag::plain,
                           ModuleCommand(handle, command::toggleLock)});
    // Sent to the shown container and not to the clicked module, because the selection belongs to
    // the container.
    entries.push_back({"Containerize Selection", 0, contextflag::plain,
                       MenuAction([](MfcDocPresenter& p, int32_t)
                                  { p.container_->OnMenuCommand(viewtype::structure, command::containerise, 0, 0); })});
    // Does not go through ModuleCommand like its neighbours, since UncontainerizeFromMenu must
    // also record an undo step after the command.
    if (clickedContainer)
        entries.push_back({"Un-Containerize", 0, contextflag::plain,
                           MenuAction([handle](MfcDocPresenter& p, int32_t) { p.UncontainerizeFromMenu(handle); })});
    entries.push_back({"Parameters...", 0, contextflag::plain, ModuleCommand(handle, menucmd::parameters)});
    entries.push_back(
        {"Selection to Prefab", 0, contextflag::plain, ModuleCommand(handle, command::selectionToPrefab)});
    entries.push_back({"Replace...", 0, contextflag::plain, ModuleCommand(handle, menucmd::replace)});
    entries.push_back({"Connect...", 0, contextflag::plain, ModuleCommand(handle, menucmd::connect)});
    entries.push_back({"Goto Parent Container", 0, clicked->GetParent() ? contextflag::plain : contextflag::grayed,
                       ModuleCommand(handle, menucmd::gotoParent)});
    entries.push_back(
        {"Build Code Skeleton...", 0, contextflag::plain, ModuleCommand(handle, menucmd::buildCodeSkeleton)});
    entries.push_back({"Don't Export", 0, clicked->excludeFromVst ? contextflag::checked : contextflag::plain,
                       ModuleCommand(handle, menucmd::dontExport)});
    entries.push_back({"Don't Export JUCE", 0, clicked->excludeFromJUCE ? contextflag::checked : contextflag::plain,
                       ModuleCommand(handle, menucmd::dontExportJuce)});
    entries.push_back(submenuEnd());
    return entries;
}

// Hands the entries to the sink one by one in list order, which is what gives separators and
// submenu marks their meaning.
void MfcDocPresenter::populateContextMenu(gmpi::api::IContextItemSink* sink, DocPointF point, int32_t handle,
                                          int32_t part)
{
    if (!sink)
        return;
    for (ContextMenuEntry& entry : ContextMenuEntries(point, handle, part))
    {
        // Separators and submenu marks of the module menus choose nothing.
        auto* callback = new gmpi::sdk::PopupMenuCallback(std::move(entry.chosen));
        sink->addItem(entry.text.c_str(), entry.id, entry.flags, callback);
        // Gives up this function's own reference; a sink that keeps the callback until the user
        // chooses must hold one itself.
        callback->release();
    }
}

// Makes an action that sends a fixed command to one module. The id the menu reports is ignored,
// which is why these entries can all have id 0. The module is found again by handle, and nothing
// happens when it no longer exists.
std::function<void(int32_t)> MfcDocPresenter::ModuleCommand(int32_t handle, int menuCommand)
{
    return MenuAction(
        [handle, menuCommand](MfcDocPresenter& p, int32_t)
        {
            if (auto* module = p.Find<CUG>(handle))
                module->OnMenuCommand(viewtype::structure, menuCommand, 0, 0);
        });
}

void MfcDocPresenter::AppendSkinEntries(std::vector<ContextMenuEntry>& entries, int32_t grayed)
{
    auto onSkin = MenuAction([](MfcDocPresenter& p, int32_t id) { p.OnSkinChosen(id); });
    // The submenu marks here carry onSkin too, unlike those from submenu() and submenuEnd(). Their
    // id 0 gives -100 in OnSkinChosen, which its range check rejects.
    entries.push_back({"&Skin", 0, contextflag::submenu, onSkin});
    if (SkinChoices* skins = skinChoices())
    {
        const std::vector<std::wstring> names = skins->skinNames();
        for (std::size_t index = 0; index < names.size(); ++index)
        {
            const std::wstring& name = names[index];
            // These two names are not offered as choices, but they still use up their index, so
            // the ids after them have gaps.
            if (name == L"global" || name == L"_fallback")
                continue;
            const int32_t flags = sameSkinName(name, container_->GetSkin()) ? contextflag::checked : grayed;
            // The id counts positions in the full list, because OnSkinChosen passes id - 100 to
            // skinNameAt. With the names "global", "blue", "red", blue gets 101 and red 102;
            // numbering only the shown entries would select the wrong skin.
            entries.push_back({wideToUtf8(name), skinid::first + static_cast<int32_t>(index), flags, onSkin});
        }
    }
    entries.push_back({"", 0, contextflag::separator, onSkin});
    entries.push_back({"Open Global Skins...", skinid::openGlobalSkins, contextflag::plain, onSkin});
    // Tested each time the menu is built, so the entry appears only while the folder can be
    // opened.
    if (DocumentSkinFolderExists())
        entries.push_back({"Open Project Skin...", skinid::openProjectSkin, contextflag::plain, onSkin});
    entries.push_back({"", 0, contextflag::submenuEnd, onSkin});
}

void MfcDocPresenter::OnSkinChosen(int32_t id)
{
    // Turns the id into a skin index: 100 gives 0 and 102 gives 2, while the folder entries 97 and
    // 98 give -3 and -2. The check below thus lets ids 97 to 399 through.
    const int32_t k = id - skinid::first;
    if (k < -3 || k > 299)
        return;
    SkinChoices* skins = skinChoices();
    if (id == skinid::openProjectSkin)
    {
        ShowDocumentSkinFolder();
        return;
    }
    if (id == skinid::openGlobalSkins)
    {
        // Opens the folder of the skin the container uses now and leaves the container unchanged.
        if (skins)
            skins->showSkinFolder(container_->GetSkin());
        return;
    }
    // 99 is no entry; a skin index is never negative.
    if (k < 0 || !skins)
        return;
    container_->SetModified();
    container_->SetSkin(skins->skinNameAt(k));
    // The view is rebuilt after the new skin is set, so that it picks up the new name.
    RefreshView();
}

void MfcDocPresenter::PasteAt(DocPointF point)
{
    // A point editing would refuse pastes nothing, as inserting a module does.
    if (!IsUsablePoint(point))
        return;
    // Truncation drops the fraction towards zero, so 12.9 becomes 12 and -12.9 becomes -12. The
    // check above keeps out values that an int could not hold.
    RunMenuCommandWithCheckpoint(History(), container_, viewType_, wb::platform::truncateToInt(point.x),
                                 wb::platform::truncateToInt(point.y), command::paste, L"Paste");
}

// Gives every selected module the same state, the opposite of what the clicked one had, instead of
// flipping each. If the clicked module is muted and two other selected ones are not, all three end
// up unmuted.
void MfcDocPresenter::MuteFromMenu(int32_t handle)
{
    auto* clicked = Find<CUG>(handle);
    if (!clicked)
        return;
    // Read before the loop, which may change the clicked module itself.
    const bool muted = !clicked->IsMuted();
    std::list<CDocOb*> selection;
    container_->GetSelection(selection);
    bool clickedSelected = false;
    for (CDocOb* object : selection)
    {
        // The selection can hold objects that are not modules, such as wires; those are skipped.
        if (auto* module = dynamic_cast<CUG*>(object))
        {
            module->SetMuted(muted);
            clickedSelected = clickedSelected || module == clicked;
        }
    }
    // A clicked module outside the selection is changed as well, in addition to the selected ones.
    if (!clickedSelected)
        clicked->SetMuted(muted);
}

void MfcDocPresenter::UncontainerizeFromMenu(int32_t handle)
{
    auto* dissolved = Find<CContainer>(handle);
    // A container without a parent has nowhere to move its contents to, so it is left alone.
    if (!dissolved || !dissolved->GetParent())
        return;
    // The pointer is not used after this call, as the command may remove the container.
    dissolved->OnMenuCommand(viewtype::structure, command::uncontainerise, 0, 0);
    // One full step, as the edit command records: a later undo of an older full step keeps it.
    if (CommandMgr* history = History())
        history->PushFullCheckpoint(L"Uncontainerize");
}

// Carries out one entry of the wire menu. The wire is found again by handle, and an unknown id or
// a vanished wire does nothing. The undo and redo functions capture the handle and copied values
// only, because they may run long after this presenter or this wire object has gone; each looks
// the wire up in the document it is given.
int32_t MfcDocPresenter::onContextMenuLine(int32_t wireHandle, int32_t part, int32_t id)
{
    auto* wire = Find<CLine2>(wireHandle);
    if (!wire)
        return 0;
    CommandMgr* history = History();
    switch (id)
    {
    case lineid::deleteNode:
    {
        const auto& nodes = wire->GetNodes();
        if (part < 0 || static_cast<std::size_t>(part) >= nodes.size())
            return 0;
        // Copied before the deletion, because nodes may refer to the wire's own list, and undo
        // needs the position afterwards.
        const DocPoint at = nodes[static_cast<std::size_t>(part)];
        // DeleteNode and InsertNode count bend points from 1 while part counts from 0: part 0 is
        // node 1.
        const int number = part + 1;
        wire->DeleteNode(number);
        RequestRefresh();
        if (history)
        {
            history->PushFastCheckpoint(
                L"Delete Node",
                [=](CWirebenchDocBase* d)
                {
                    auto* w = FindInDocument<CLine2>(d, wireHandle);
                    // Undo puts the point back under its old number, and the view is told only if
                    // the insertion took place.
                    if (w && w->InsertNode(number, at.x, at.y))
                        notifyMoved(w);
                },
                [=](CWirebenchDocBase* d)
                {
                    auto* w = FindInDocument<CLine2>(d, wireHandle);
                    if (w && w->DeleteNode(number))
                        notifyMoved(w);
                });
        }
        return 0;
    }
    case lineid::straighten:
    {
        // A real copy, unlike the reference in the case above: the undo function needs all the
        // points after Straighten has removed them.
        const std::vector<DocPoint> nodes = wire->GetNodes();
        wire->Straighten();
        RequestRefresh();
        if (history)
        {
            history->PushFastCheckpoint(
                L"Straighten Line",
                [=](CWirebenchDocBase* d)
                {
                    auto* w = FindInDocument<CLine2>(d, wireHandle);
                    if (!w)
                        return;
                    // Clears whatever bends the wire has by then, so that the numbers below start
                    // from an empty list. Two saved points go back as nodes 1 and 2, in their old
                    // order; inserting them in another order would change the wire's shape.
                    w->Straighten();
                    for (std::size_t i = 0; i < nodes.size(); ++i)
                        w->InsertNode(static_cast<int>(i) + 1, nodes[i].x, nodes[i].y);
                    w->SetModified();
                    notifyMoved(w);
                },
                [=](CWirebenchDocBase* d)
                {
                    auto* w = FindInDocument<CLine2>(d, wireHandle);
                    if (!w)
                        return;
                    w->Straighten();
                    notifyMoved(w);
                });
        }
        return 0;
    }
    case lineid::deleteLine:
        if (ApplicationBase* application = Application())
            application->RequestDspRebuild();
        // The wire must not be touched after this call, so the rebuild is requested first and the
        // function returns at once.
        wire->Delete();
        return 0;
    case lineid::curvey:
        wire->SetLineType(0);
        RequestRefresh();
        return 0;
    case lineid::straight:
        wire->SetLineType(1);
        RequestRefresh();
        return 0;
    case lineid::refresh:
        RequestRefresh();
        return 0;
    default:
        return 0;
    }
}

// Decides whether the skin submenu offers the project folder. Without skin choices or a folder
// name the answer is no, and no attempt is made to open anything.
bool MfcDocPresenter::DocumentSkinFolderExists() const
{
    SkinChoices* skins = skinChoices();
    const std::wstring folder = skins ? skins->documentSkinFolder() : std::wstring();
    if (folder.empty())
        return false;
    // Walked to as every folder is, links judged by the one rule: what cannot be reached as a
    // folder counts as absent.
    wb::platform::PathProblem problem;
    return wb::platform::Folder::open(toFileSystemPath(folder), problem).valid();
}

void MfcDocPresenter::ShowDocumentSkinFolder() const
{
    if (SkinChoices* skins = skinChoices())
    {
        const std::wstring folder = skins->documentSkinFolder();
        // An empty name means the document has no skin folder, so there is nothing to open.
        if (!folder.empty())
            OpenFolderAndSelectFile(folder);
    }
}
