#include "document/CUG2.h"

#include "core/CableList.h"
#include "core/HostControls.h"
#include "core/IGuiHost2.h"
#include "core/NumberUtils.h"
#include "core/PinDatatype.h"
#include "core/TextEncoding.h"
#include "core/my_input_stream.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CPlug4.h"
#include "document/CWirebenchDocBase.h"
#include "document/ControllerIterator_WB.h"
#include "document/DspDescription.h"
#include "document/IPatchManager.h"
#include "document/IPlug.h"
#include "document/PanelRectForm.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PinFlags.h"
#include "moduledb/PluginPtr.h"

#include <tinyxml.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int subtypeController = 4;
constexpr int32_t hostControlPatchCables = 49;
constexpr int32_t idSdk = 0x73646B00; // "sdk" and a zero byte

// The pin's description id (the number controllers know it by).
int32_t pinIdOf(IPlug* pin)
{
    auto* plug = dynamic_cast<CPlug4*>(pin);
    const InterfaceObject* description = plug ? plug->GetDescription() : nullptr;
    return description ? description->getPinId() : -1;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Host-control parameters of pins (asked of a module's container)

IPatchParameter* CUG::GetHostControlParameterForPin(const InterfaceObject& pin)
{
    if (!pin.hasFlag(pinflag::hostControlBound))
        return nullptr;
    IPatchManager* manager = GetPatchManager();
    IGuiHost2* host = manager ? manager->GetGuiHost() : nullptr;
    if (!host)
        return nullptr;
    const int32_t hostControl = pin.getHostControl();
    int32_t owner = -1;
    auto* self = dynamic_cast<CContainer*>(this);
    if (isContainerScopedHostControl(hostControl))
    {
        if (CContainer* voices = self ? CContainer::FindVoiceContainer(self) : nullptr)
            owner = voices->GetHandle();
    }
    else if (isModuleScopedHostControl(hostControl))
    {
        owner = GetHandle();
    }
    return manager->GetParameterByHandle(host->getParameterHandle(owner, ~hostControl));
}

// ---------------------------------------------------------------------------------------------
// Life

CUG2::CUG2(Module_Info* type) : CUG(type) {}

CUG2::~CUG2()
{
    // Parameters that outlive the module must not call it any more.
    for (int32_t handle : observed_)
        if (IPatchParameter* parameter = ParameterByHandle(handle))
            parameter->removeObserver(this);
    pinBindings_.clear();
    ReleaseControllers();
}

void CUG2::ReleaseControllers()
{
    if (gmpiController_)
        std::exchange(gmpiController_, nullptr)->release();
    if (sdk3Controller_)
        std::exchange(sdk3Controller_, nullptr)->release();
}

IGuiHost2* CUG2::GuiHost()
{
    IPatchManager* manager = GetPatchManager();
    return manager ? manager->GetGuiHost() : nullptr;
}

IPatchParameter* CUG2::ParameterByHandle(int32_t parameterHandle)
{
    IPatchManager* manager = parent_ ? GetPatchManager() : nullptr;
    return manager && parameterHandle != -1 ? manager->GetParameterByHandle(parameterHandle) : nullptr;
}

void CUG2::Observe(IPatchParameter* parameter)
{
    if (!parameter || !observed_.insert(parameter->getHandle()).second)
        return;
    parameter->addObserver(this);
}

void CUG2::Initialise(bool loading)
{
    CUG::Initialise(loading);
    if (!type_ || !type_->isAvailable())
        return;
    gmpi_sdk::PluginPtr<gmpi::IMpUnknown> object(
        static_cast<gmpi::IMpUnknown*>(type_->createInstance(subtypeController, true)));
    if (!object)
        return;
    ReleaseControllers();
    IPatchManager* manager = GetPatchManager();

    if (auto controller =
            gmpi_sdk::queryPluginInterface<gmpi::api::IController>(object.get(), gmpi::api::IControllerIid))
    {
        gmpiController_ = controller.detach();
        gmpiController_->initialize(&controllerHost_, GetHandle());
        for (const auto& [id, description] : type_->getParameters())
        {
            IPatchParameter* parameter = manager ? manager->GetModuleParameter(this, id) : nullptr;
            if (!parameter)
                continue;
            Observe(parameter);
            const std::string value = parameter->getFieldBytes(paramfield::value, 0, -1);
            gmpiController_->setParameter(id, paramfield::value, 0, static_cast<int32_t>(value.size()), value.data());
        }
    }

    if (auto controller = gmpi_sdk::queryPluginInterface<gmpi::IMpController>(object.get(), gmpi::iid::IMpController))
    {
        sdk3Controller_ = controller.detach();
        sdk3Controller_->setHost(this);
        for (const auto& [pinId, description] : type_->getControllerPins())
        {
            if (description->hasFlag(pinflag::parameterBound))
            {
                IPatchParameter* parameter =
                    manager ? manager->GetModuleParameter(this, description->getParameterId()) : nullptr;
                if (parameter)
                    pinBindings_.try_emplace(parameter->getHandle(), pinId);
            }
            else if (description->hasFlag(pinflag::hostControlBound) && parent_)
            {
                if (IPatchParameter* parameter = parent_->GetHostControlParameterForPin(*description))
                {
                    Observe(parameter);
                    pinBindings_.try_emplace(parameter->getHandle(), pinId);
                }
            }
        }
        for (const auto& [id, description] : type_->getParameters())
            Observe(manager ? manager->GetModuleParameter(this, id) : nullptr);
        for (IPlug* pin : plugs_)
            sdk3Controller_->setPinDefault(pin->IsGuiPlug() ? 1 : 0, pinIdOf(pin),
                                           wideToUtf8(pin->GetDefault()).c_str());
        sdk3Controller_->open();
    }
}

bool CUG2::GetHostedController(gmpi::IMpUnknown*& controller)
{
    controller = sdk3Controller_ ? static_cast<gmpi::IMpUnknown*>(sdk3Controller_)
                                 : static_cast<gmpi::IMpUnknown*>(gmpiController_);
    return true;
}

void CUG2::Delete()
{
    if (type_ && parent_)
        for (const auto& [pinId, description] : type_->getControllerPins())
            if (description->hasFlag(pinflag::hostControlBound))
                if (IPatchParameter* parameter = parent_->GetHostControlParameterForPin(*description))
                {
                    parameter->removeObserver(this);
                    observed_.erase(parameter->getHandle());
                }
    if (type_ && !type_->getPatchPoints().empty())
        RemovePatchCables();
    if (sdk3Controller_)
        sdk3Controller_->onDelete();
    CUG::Delete();
}

void CUG2::RemovePatchCables()
{
    IGuiHost2* host = GuiHost();
    if (!host)
        return;
    const int32_t cablesHandle = host->getParameterHandle(-1, ~hostControlPatchCables);
    IPatchParameter* cables = ParameterByHandle(cablesHandle);
    if (!cables)
        return;
    std::vector<CableListXml::Cable> list = CableListXml::parse(cables->getFieldBytes(paramfield::value, 0, -1));
    const int32_t handle = GetHandle();
    const auto before = list.size();
    std::erase_if(list,
                  [handle](const CableListXml::Cable& c) { return c.fromModule == handle || c.toModule == handle; });
    if (list.size() == before)
        return;
    const std::string text = CableListXml::serialise(list);
    host->setParameterField(text.data(), static_cast<int32_t>(text.size()), cablesHandle, paramfield::value, 0);
}

// ---------------------------------------------------------------------------------------------
// Forms and the panel

void CUG2::Serialise(DocArchive& archive)
{
    CUG::Serialise(archive);
    // Always written; a file without one, or with some attributes missing, reads zeros.
    serialisePanelRect(archive, panelRect_);
}

DocRect CUG2::GetRect(int viewType)
{
    if (viewType != viewtype::panel)
        return CUG::GetRect(viewType);
    return GetTypeFlags() & moduleflag::showOnPanel ? panelRect_ : DocRect{};
}

void CUG2::SetRect(int viewType, const DocRect& rect)
{
    if (viewType != viewtype::panel)
    {
        CUG::SetRect(viewType, rect);
        return;
    }
    if (rect == panelRect_ || !(GetTypeFlags() & moduleflag::showOnPanel))
        return;
    panelRect_ = rect;
    SetModified();
    if (parent_)
        parent_->Notify(notify::panelRectChanged, this);
}

void CUG2::ResetViewState()
{
    if (sdk3Controller_)
        sdk3Controller_->preSaveState();
    if (gmpiController_)
        gmpiController_->preSaveState();
}

TiXmlElement* CUG2::ExportDspXml(TiXmlElement* parent, int mode)
{
    if (!IsIncludedInExport())
        return nullptr;
    if (mode == dspmode::childControllers && sdk3Controller_)
    {
        auto* element = new TiXmlElement("ChildController");
        element->SetAttribute("Type", wideToUtf8(GetTypeId()));
        element->SetAttribute("Handle", GetHandle());
        auto* pins = new TiXmlElement("Pins");
        // Inputs only; "idx" where a pin's index is not the one that follows the last written.
        int expected = 0;
        for (int index = 0; index < static_cast<int>(plugs_.size()); ++index)
        {
            IPlug* pin = plugs_[static_cast<size_t>(index)];
            if (pin->GetDirection() != DR_IN)
                continue;
            auto* entry = new TiXmlElement("Pin");
            if (index != expected)
            {
                entry->SetAttribute("idx", index);
                expected = index + 1;
            }
            if (pin->IsGuiPlug())
                entry->SetAttribute("type", 1);
            if (const std::wstring text = pin->GetDefault(); !text.empty())
                entry->SetAttribute("default", wideToUtf8(text));
            pins->LinkEndChild(entry);
        }
        element->LinkEndChild(pins);
        parent->LinkEndChild(element);
    }
    return CUG::ExportDspXml(parent, mode);
}

// ---------------------------------------------------------------------------------------------
// Messages

void CUG2::SendPinValueToDsp(IPlug* pin)
{
    CUG::SendPinValueToDsp(pin);
    if (sdk3Controller_)
        sdk3Controller_->setPinDefault(pin->IsGuiPlug() ? 1 : 0, pinIdOf(pin), wideToUtf8(pin->GetDefault()).c_str());
}

void CUG2::OnUiMsg(int32_t id, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    if (id != idSdk)
    {
        CUG::OnUiMsg(id, stream, length);
        return;
    }
    // int32 message id, int32 byte count, the bytes; a count that is negative or runs past the
    // payload drops the message.
    int32_t remaining = length;
    int32_t header[2] = {0, -1};
    if (!gmpi::hosting::readInt32(stream, remaining, header[0]) ||
        !gmpi::hosting::readInt32(stream, remaining, header[1]) || header[1] < 0 || header[1] > remaining)
        return;
    std::string bytes(static_cast<size_t>(header[1]), '\0');
    if (header[1] > 0)
        stream.read(bytes.data(), header[1]);
    ModuleGuiMessage message{header[0], header[1], bytes.data(), GetHandle()};
    if (parent_)
        parent_->Notify(notify::moduleGuiMessage, &message);
}

int32_t CUG2::parameterChanged(int32_t parameterHandle, int32_t field, int32_t voice, const void* data, int32_t size)
{
    if (field == paramfield::value && sdk3Controller_)
        if (const auto binding = pinBindings_.find(parameterHandle); binding != pinBindings_.end())
        {
            sdk3Controller_->setPin(binding->second, voice, size, data);
            sdk3Controller_->notifyPin(binding->second, voice);
        }
    if (gmpiController_)
    {
        // The GMPI-API controller knows parameters by module parameter id.
        int32_t moduleHandle = -1;
        int32_t parameterId = -1;
        IGuiHost2* host = GuiHost();
        if (!host || host->getParameterModuleAndId(parameterHandle, moduleHandle, parameterId) != 0)
            return 0;
        return gmpiController_->setParameter(parameterId, field, voice, size, data);
    }
    if (sdk3Controller_)
        return sdk3Controller_->setParameter(parameterHandle, field, voice, data, size);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The SDK3 controller's host

int32_t CUG2::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (iid == gmpi::iid::IMpControllerHost || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<gmpi::IMpControllerHost*>(this);
        return 0;
    }
    *returnInterface = nullptr;
    return -2;
}

int32_t CUG2::getHandle(int32_t* handle)
{
    if (!handle)
        return -1;
    *handle = GetHandle();
    return 0;
}

int32_t CUG2::setParameter(int32_t parameterHandle, int32_t field, int32_t voice, const void* data, int32_t size)
{
    IPatchParameter* parameter = ParameterByHandle(parameterHandle);
    if (!parameter)
        return -1;
    parameter->setField(field, data, size, voice, -1);
    return 0;
}

int32_t CUG2::getParameter(int32_t parameterHandle, int32_t field, int32_t voice)
{
    IPatchParameter* parameter = ParameterByHandle(parameterHandle);
    if (!parameter || !sdk3Controller_)
        return 0;
    const std::string bytes = parameter->getFieldBytes(field, voice, -1);
    return sdk3Controller_->setParameter(parameterHandle, field, voice, bytes.data(),
                                         static_cast<int32_t>(bytes.size()));
}

int32_t CUG2::getParameterHandle(int32_t moduleHandle, int32_t moduleParameterId)
{
    IGuiHost2* host = GuiHost();
    return host ? host->getParameterHandle(moduleHandle, moduleParameterId) : -1;
}

int32_t CUG2::getParameterModuleAndParamId(int32_t parameterHandle, int32_t* moduleHandle, int32_t* moduleParameterId)
{
    IGuiHost2* host = GuiHost();
    if (!host || !moduleHandle || !moduleParameterId)
        return -1;
    return host->getParameterModuleAndId(parameterHandle, *moduleHandle, *moduleParameterId);
}

int32_t CUG2::setControllerValue(int32_t value)
{
    controllerValue_ = value;
    if (ApplicationBase* application = GetApplication())
        application->RequestDspRebuild();
    return 0;
}

int32_t CUG2::createControllerIterator(gmpi::IMpControllerIterator** iterator)
{
    if (!iterator)
        return -1;
    CWirebenchDocBase* document = GetDocument();
    *iterator = new ControllerIterator_WB(document ? document->GetMasterContainer() : nullptr);
    return 0;
}

int32_t CUG2::setPinValue(int32_t pinId, int32_t voice, int32_t size, const void* data)
{
    for (const auto& [parameterHandle, boundPin] : pinBindings_)
        if (boundPin == pinId)
        {
            if (IGuiHost2* host = GuiHost())
                host->setParameterField(data, size, parameterHandle, paramfield::value, voice);
            return 0;
        }
    return -1;
}

int32_t CUG2::ControllerHostHelper::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (iid == gmpi::api::IControllerHostIid || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<gmpi::api::IControllerHost*>(this);
        return 0;
    }
    *returnInterface = nullptr;
    return -2;
}

int32_t CUG2::ControllerHostHelper::setParameter(int32_t moduleParameterId, int32_t field, int32_t voice, int32_t size,
                                                 const void* data)
{
    IGuiHost2* host = owner_.GuiHost();
    IPatchParameter* parameter =
        host ? owner_.ParameterByHandle(host->getParameterHandle(owner_.GetHandle(), moduleParameterId)) : nullptr;
    if (!parameter)
        return -1;
    parameter->setField(field, data, size, voice, -1);
    return 0;
}
