#pragma once
// The module object of module-SDK types (built in or from plug-in files): a panel rectangle of its
// own, the type's controller when it has one (sub-type 4: the SDK3 controller or the GMPI-API
// controller), hosted with the module's parameters and pins, and the "ChildController" entry of an
// exported plug-in. Main thread only.

#include "document/CUG.h"
#include "document/IPatchParameter.h"
#include "interfaces/ControllerInterfaces.h"

#include <cstdint>
#include <map>
#include <set>

class IGuiHost2;
class InterfaceObject;

// The data of notification 60: a message of the module's engine part for its GUI.
struct ModuleGuiMessage
{
    int32_t id;
    int32_t size;
    const void* data;
    int32_t handle;
};

class CUG2 : public CUG, public gmpi::IMpControllerHost, public IPluginGui
{
public:
    explicit CUG2(Module_Info* type);
    ~CUG2() override;

    // CDocOb and CUG.
    void Initialise(bool loading) override;
    void Serialise(DocArchive& archive) override;
    void Delete() override;
    DocRect GetRect(int viewType) override;
    void SetRect(int viewType, const DocRect& rect) override;
    void ResetViewState() override;
    TiXmlElement* ExportDspXml(TiXmlElement* parent, int mode) override;
    void SendPinValueToDsp(IPlug* pin) override;
    void OnUiMsg(int32_t id, gmpi::hosting::my_input_stream& stream, int32_t length) override;
    bool GetHostedController(gmpi::IMpUnknown*& controller) override;

    // Told of every field change of the parameters it watches.
    int32_t parameterChanged(int32_t parameterHandle, int32_t field, int32_t voice, const void* data,
                             int32_t size) override;

    // The SDK3 controller's host. The module owns it: references are not counted.
    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t getHandle(int32_t* handle) override;
    int32_t setParameter(int32_t parameterHandle, int32_t field, int32_t voice, const void* data,
                         int32_t size) override;
    int32_t getParameter(int32_t parameterHandle, int32_t field, int32_t voice) override;
    int32_t getParameterHandle(int32_t moduleHandle, int32_t moduleParameterId) override;
    int32_t getParameterModuleAndParamId(int32_t parameterHandle, int32_t* moduleHandle,
                                         int32_t* moduleParameterId) override;
    int32_t setControllerValue(int32_t value) override;
    int32_t createControllerIterator(gmpi::IMpControllerIterator** iterator) override;
    int32_t setPinValue(int32_t pinId, int32_t voice, int32_t size, const void* data) override;

    gmpi::IMpController* GetSdk3Controller() const { return sdk3Controller_; }
    gmpi::api::IController* GetGmpiController() const { return gmpiController_; }
    int32_t GetControllerValue() const { return controllerValue_; }

private:
    // The GMPI-API controller's host: parameters by module parameter id.
    class ControllerHostHelper final : public gmpi::api::IControllerHost
    {
    public:
        explicit ControllerHostHelper(CUG2& owner) : owner_(owner) {}
        int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
        int32_t addRef() override { return 1; }
        int32_t release() override { return 1; }
        int32_t setParameter(int32_t moduleParameterId, int32_t field, int32_t voice, int32_t size,
                             const void* data) override;

    private:
        CUG2& owner_;
    };

    IGuiHost2* GuiHost();
    IPatchParameter* ParameterByHandle(int32_t parameterHandle);
    void Observe(IPatchParameter* parameter);
    void ReleaseControllers();
    // Takes this module's cables out of the patch-cable list.
    void RemovePatchCables();

    DocRect panelRect_;
    gmpi::IMpController* sdk3Controller_ = nullptr;
    gmpi::api::IController* gmpiController_ = nullptr;
    std::map<int32_t, int32_t> pinBindings_; // parameter handle -> controller pin id
    std::set<int32_t> observed_;             // handles of the parameters this module watches
    int32_t controllerValue_ = -1;
    ControllerHostHelper controllerHost_{*this};
};
