#pragma once
// The GUI of "PatchAutomator": an invisible hub between the GUI pins of
// modules and the container's patch parameters. The views ask it for one
// virtual pin per bound parameter field; values set on a pin go to the
// parameter host, and field changes from the host come back to every pin
// bound to that field. Main thread only.

#include "core/IGuiHost2.h"
#include "guimodules/GuiModuleBase.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class GuiPatchAutomator3 final : public wbgui::Counted<MpGuiBase2>,
                                 public gmpi::api::IParameterObserver,
                                 public IPatchAutomatorGui
{
public:
    GuiPatchAutomator3();
    ~GuiPatchAutomator3() override;
    static void* CreateInstance();

    // IPatchAutomatorGui
    void setParameterHost(IGuiHost2* host) override;
    int32_t getOrAddParameterPin(int32_t moduleHandle, int32_t parameterId, int32_t fieldId) override;

    int32_t initialize() override;
    int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) override;
    // IParameterObserver
    int32_t setParameter(int32_t parameterHandle, int32_t field, int32_t voice, int32_t size,
                         const void* data) override;

    int32_t pinCount() const { return static_cast<int32_t>(bindings_.size()); }

private:
    struct Binding
    {
        int32_t parameterHandle;
        int32_t fieldId;
    };
    // 64-bit FNV-1a over the key's eight bytes.
    struct KeyHash
    {
        size_t operator()(uint64_t key) const;
    };
    static uint64_t keyOf(int32_t parameterHandle, int32_t fieldId);

    // Every pin of a key, in the order they were bound.
    std::unordered_map<uint64_t, std::vector<int32_t>, KeyHash> pinMap_;
    std::vector<Binding> bindings_;
    IGuiHost2* parameterHost_ = nullptr;
    int32_t cachedModuleHandle_ = -1;
    int32_t cachedParameterId_ = 0;
    int32_t cachedParameterHandle_ = -1;
};
