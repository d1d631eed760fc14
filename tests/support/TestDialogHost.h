/*
 * Each successful create call makes an object with two references: one for the caller, one that
 * the host keeps in a list until its own destructor. The control sets the object up through its
 * interface, which only records values and the callback. The test then finds the object in the
 * host's list and calls finish or choose, which runs the callback synchronously, before returning.
 * The lists hold plain pointers, so the test must be done with these objects before the host goes,
 * unless it took a reference itself.
 */
#pragma once
// A dialog host for tests: it makes text edits, popup menus and file dialogs
// that record what the control asked for and finish only when the test says
// so, with the answer the test chooses. Each dialog object answers its own
// interface only. The host can also refuse to make anything.

#include "interfaces/GmpiGuiApi.h"

#include <memory>
#include <string>
#include <vector>

namespace dialogtest
{
namespace api = gmpi::api;

// Counted; the test keeps its own reference while it looks at the object.
template <class Interface> class Counted : public Interface
{
public:
    int32_t addRef() override { return ++count; }
    int32_t release() override
    {
        // The result is kept in a local because the count is gone once the object deletes itself.
        const int32_t left = --count;
        if (left == 0)
            delete this;
        return left;
    }
    // Starts at 1, the reference of whoever made the object, so a maker must not add one for
    // itself.
    int32_t count = 1;

protected:
    // Virtual so that deleting from release also runs the derived destructor, where menus and file
    // dialogs drop their callbacks.
    virtual ~Counted() = default;
    // The shared body of queryInterface: a match on the object's own interface or IUnknown hands
    // it out with a reference added, which the caller must release. Otherwise the result is -2 and
    // the pointer stays null.
    int32_t answer(const api::Guid* iid, const api::Guid& own, void** out)
    {
        *out = nullptr;
        if (!iid || (!(*iid == own) && !(*iid == api::IUnknown_iid)))
            return -2;
        *out = static_cast<Interface*>(this);
        addRef();
        return 0;
    }
};

class TextEdit final : public Counted<api::ITextEdit>
{
public:
    int32_t queryInterface(const api::Guid* iid, void** out) override { return answer(iid, api::ITextEdit_iid, out); }
    int32_t setText(const char* t) override
    {
        text = t ? t : "";
        return 0;
    }
    int32_t setAlignment(int32_t a, int32_t, int32_t) override
    {
        alignment = a;
        return 0;
    }
    int32_t setTextSize(int32_t, int32_t, int32_t) override { return 0; }
    int32_t showAsync(api::ITextEditCallback* c) override
    {
        // No reference is taken, so the callback must stay alive until finish has run.
        callback = c;
        return 0;
    }
    // The user typed `typed` and confirmed (result 0) or cancelled.
    void finish(const std::string& typed, int32_t result = 0)
    {
        if (!callback)
            return;
        // The typed text is delivered before the result, also when the result stands for a cancel.
        callback->onChanged(typed.c_str());
        callback->onComplete(result);
        // Cleared so that a second finish does nothing until the edit is shown again.
        callback = nullptr;
    }

    api::Rect rect{};
    std::string text;
    // -1 until the control sets an alignment.
    int32_t alignment = -1;
    api::ITextEditCallback* callback = nullptr;
};

class PopupMenu final : public Counted<api::IPopupMenu>
{
public:
    ~PopupMenu() override
    {
        if (callback)
            callback->release();
    }
    int32_t queryInterface(const api::Guid* iid, void** out) override { return answer(iid, api::IPopupMenu_iid, out); }
    int32_t addItem(const char* text, int32_t id, int32_t flags, api::IUnknown* c) override
    {
        items.push_back({text ? text : "", id, flags});
        // The first item whose object offers the callback interface supplies the callback for the
        // whole menu. queryInterface is expected to add the reference that the destructor
        // releases, so three items with the same callback still hold one reference.
        if (c && !callback)
        {
            void* found = nullptr;
            if (c->queryInterface(&api::IPopupMenuCallback_iid, &found) == 0)
                callback = static_cast<api::IPopupMenuCallback*>(found);
        }
        return 0;
    }
    int32_t setAlignment(int32_t, int32_t, int32_t) override { return 0; }
    int32_t showAsync() override
    {
        shown = true;
        return 0;
    }
    // The user picked the item of that id (result 0) or closed the menu.
    void choose(int32_t id, int32_t result = 0)
    {
        // The id is passed on without a look at the items or at shown, and the callback is kept,
        // so a test can choose more than once.
        if (callback)
            callback->onComplete(result, id);
    }

    struct Item
    {
        std::string text;
        int32_t id;
        int32_t flags;
    };
    api::Rect rect{};
    std::vector<Item> items;
    bool shown = false;
    api::IPopupMenuCallback* callback = nullptr;
};

class FileDialog final : public Counted<api::IFileDialog>
{
public:
    ~FileDialog() override
    {
        if (callback)
            callback->release();
    }
    int32_t queryInterface(const api::Guid* iid, void** out) override { return answer(iid, api::IFileDialog_iid, out); }
    int32_t AddFilter(const char* extension, const char*) override
    {
        // Keeps the extension only; the description is dropped.
        filters.push_back(extension ? extension : "");
        return 0;
    }
    int32_t SetProposedName(const char* name) override
    {
        proposed = name ? name : "";
        return 0;
    }
    int32_t SetStartFolder(const char*) override { return 0; }
    int32_t RunAsync(const api::Rect*, api::IFileDialogCallback* c) override
    {
        callback = c;
        // This reference keeps the callback alive until finish, or until the destructor when the
        // dialog is never finished.
        if (c)
            c->addRef();
        return 0;
    }
    void finish(const std::string& path, int32_t result = 0)
    {
        if (!callback)
            return;
        callback->Finished(result, path.c_str());
        callback->release();
        // Cleared after the release so that the destructor does not release it a second time.
        callback = nullptr;
    }

    std::string proposed;
    std::vector<std::string> filters;
    api::IFileDialogCallback* callback = nullptr;
};

// Lives on the test's stack; its counting does nothing.
class DialogHost final : public api::IDialogHost
{
public:
    ~DialogHost()
    {
        // Gives up the host's references only; an object that the control still holds lives on
        // until its last release.
        for (auto* t : textEdits)
            t->release();
        for (auto* m : menus)
            m->release();
        for (auto* f : fileDialogs)
            f->release();
    }
    int32_t queryInterface(const api::Guid* iid, void** out) override
    {
        *out = nullptr;
        if (!iid || (!(*iid == api::IDialogHost_iid) && !(*iid == api::IUnknown_iid)))
            return -2;
        *out = static_cast<api::IDialogHost*>(this);
        return 0;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    int32_t createTextEdit(const api::Rect* rect, api::IUnknown** out) override
    {
        *out = nullptr;
        // A refusal leaves the output null and adds nothing to the lists, so their sizes count the
        // objects really made.
        if (refuse)
            return -1;
        auto* made = new TextEdit;
        made->rect = rect ? *rect : api::Rect{};
        made->addRef(); // the test's reference
        textEdits.push_back(made);
        *out = made;
        return 0;
    }
    int32_t createPopupMenu(const api::Rect* rect, api::IUnknown** out) override
    {
        *out = nullptr;
        if (refuse)
            return -1;
        auto* made = new PopupMenu;
        made->rect = rect ? *rect : api::Rect{};
        made->addRef();
        menus.push_back(made);
        *out = made;
        return 0;
    }
    int32_t createKeyListener(const api::Rect*, api::IUnknown*, api::IUnknown** out) override
    {
        *out = nullptr;
        return -2;
    }
    int32_t MakeFileChooser(int32_t dialogType, api::IUnknown** out) override
    {
        *out = nullptr;
        if (refuse)
            return -1;
        auto* made = new FileDialog;
        made->addRef();
        // Filled in step with fileDialogs: the type at an index belongs to the dialog at the same
        // index.
        fileTypes.push_back(dialogType);
        fileDialogs.push_back(made);
        *out = made;
        return 0;
    }
    int32_t createStockDialog(int32_t, const char*, const char*, api::IUnknown** out) override
    {
        *out = nullptr;
        return -2;
    }

    // Read at each create call, so a test can switch it midway; objects already made are not
    // affected.
    bool refuse = false;
    std::vector<TextEdit*> textEdits;
    std::vector<PopupMenu*> menus;
    std::vector<FileDialog*> fileDialogs;
    std::vector<int32_t> fileTypes;
};
} // namespace dialogtest
