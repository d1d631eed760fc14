#pragma once
// The base of every editor-side GUI object that speaks the GMPI editor
// interfaces: one object with one reference count answering IEditor,
// IDrawingClient and IInputClient, keeping the host interfaces it is attached
// to and a numbered list of editor pins. Pins find their editor without being
// told: an editor registers itself as the current editor of the constructing
// thread, and each pin constructed afterwards on that thread joins its list.
// Whoever constructs an editor clears the registration once the object is
// complete (makeEditor does both). Main thread only.

#include "interfaces/GmpiGuiApi.h"
#include "interfaces/RefCounted.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace gmpi::editor
{
class PinBase;

class PluginEditorBase
{
public:
    virtual ~PluginEditorBase() = default;
};

class PluginEditor : public PluginEditorBase,
                     public wb::RefCounted<gmpi::api::IEditor, gmpi::api::IDrawingClient, gmpi::api::IInputClient>
{
public:
    // Becomes the current editor of this thread.
    PluginEditor();
    ~PluginEditor() override;
    PluginEditor(const PluginEditor&) = delete;
    PluginEditor& operator=(const PluginEditor&) = delete;

    // The current editor of the calling thread; null once cleared.
    static PluginEditor* currentEditor();
    static void clearCurrentEditor();

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;

    // IEditor
    int32_t setHost(gmpi::api::IUnknown* host) override;
    int32_t initialize() override { return 0; }
    // -1 for an index that names no pin.
    int32_t setPin(int32_t pinIndex, int32_t voice, int32_t size, const void* data) override;
    int32_t notifyPin(int32_t, int32_t) override { return 0; }

    // IDrawingClient
    int32_t open(gmpi::api::IUnknown* host) override { return setHost(host); }
    // The available size; 100 x 100 when a side is not positive.
    int32_t measure(const gmpi::api::Size* availableSize, gmpi::api::Size* returnDesiredSize) override;
    int32_t arrange(const gmpi::api::Rect* finalRect) override;
    int32_t render(gmpi::api::IUnknown*) override { return -1; }
    int32_t getClipArea(gmpi::api::Rect* returnRect) override;

    // IInputClient
    int32_t attach(gmpi::api::IUnknown* host) override { return setHost(host); }
    int32_t setHover(bool) override { return 0; }
    int32_t hitTest(gmpi::api::Point, int32_t) override { return 0; }
    int32_t onPointerDown(gmpi::api::Point, int32_t) override { return -1; }
    int32_t onPointerMove(gmpi::api::Point, int32_t) override { return -1; }
    int32_t onPointerUp(gmpi::api::Point, int32_t) override { return -1; }
    int32_t onMouseWheel(gmpi::api::Point, int32_t, int32_t) override { return 0; }
    int32_t populateContextMenu(gmpi::api::Point, gmpi::api::IUnknown*) override { return -1; }
    int32_t onKeyPress(wchar_t) override { return -1; }

    // Pins add themselves while the editor is the current one.
    void registerPin(PinBase* pin);
    std::size_t pinCount() const { return pins_.size(); }

    gmpi::api::IEditorHost* editorHost() const { return editorHost_; }
    gmpi::api::IDialogHost* dialogHost() const { return dialogHost_; }
    gmpi::api::IInputHost* inputHost() const { return inputHost_; }
    gmpi::api::IDrawingHost* drawingHost() const { return drawingHost_; }

protected:
    gmpi::api::IEditorHost* editorHost_ = nullptr;
    gmpi::api::IDialogHost* dialogHost_ = nullptr;
    std::vector<PinBase*> pins_; // not owned: the pins are members of the subclass
    gmpi::api::Rect bounds_;
    gmpi::api::IInputHost* inputHost_ = nullptr;
    gmpi::api::IDrawingHost* drawingHost_ = nullptr;
};

// Constructs an editor and ends its registration as the current editor.
template <class Editor, class... Args> Editor* makeEditor(Args&&... args)
{
    auto* editor = new Editor(std::forward<Args>(args)...);
    PluginEditor::clearCurrentEditor();
    return editor;
}

// A pin of an editor, set by index through setPin.
class PinBase
{
public:
    using Callback = std::function<void(PinBase*)>;

    PinBase();
    virtual ~PinBase() = default;
    PinBase(const PinBase&) = delete;
    PinBase& operator=(const PinBase&) = delete;

    // Takes the bytes into the value, then runs the change callback.
    virtual void setValueRaw(int32_t voice, const void* data, int32_t size) = 0;

    int32_t index() const { return index_; }
    gmpi::api::IEditorHost* host() const { return host_; }
    void setHost(gmpi::api::IEditorHost* host) { host_ = host; }
    void onChanged(Callback callback) { callback_ = std::move(callback); }

protected:
    void changed();

private:
    int32_t index_ = 0;
    gmpi::api::IEditorHost* host_ = nullptr; // not counted
    Callback callback_;
};

template <class T> class Pin;

template <> class Pin<bool> final : public PinBase
{
public:
    // One byte; any non-zero byte is true.
    void setValueRaw(int32_t voice, const void* data, int32_t size) override;
    bool value() const { return value_; }

private:
    bool value_ = false;
};
} // namespace gmpi::editor
