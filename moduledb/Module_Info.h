#pragma once
// One module type in the module database: names, category, flags, pins in three
// sections (DSP, GUI, controller), parameters, patch points, and how to make the
// type's objects. Base of the module-SDK record kinds.

#include "moduledb/DspFactory.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/ParameterDescription.h"
#include "moduledb/PatchPointInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}
class InterfaceObjectArray;

class Module_Info
{
public:
    using PinMap = std::map<int32_t, std::unique_ptr<InterfaceObject>>;
    using ParameterMap = std::map<int32_t, std::unique_ptr<ParameterDescription>>;

    // Empty record, not current (the SDK record kinds start here).
    Module_Info();
    // Plain record of an id, current.
    explicit Module_Info(std::wstring id);
    // Built-in type by name (registerModuleNamed): flags get 0x1000, hasDsp is set.
    Module_Info(std::wstring id, std::wstring name, std::wstring category, DspFactory factory, int32_t flags);
    // Built-in type by legacy ids (registerModuleLegacy); names come from the legacy tables.
    Module_Info(std::wstring id, int32_t legacyNameId, int32_t legacyGroupId, DspFactory factory, int32_t flags);
    virtual ~Module_Info();
    Module_Info(const Module_Info&) = delete;
    Module_Info& operator=(const Module_Info&) = delete;

    // 1 legacy built-in, 2 built-in SDK type, 0 plug-in file (the "class" of module lists).
    virtual int getClassType() const;
    // Whether a document's description (this) lays the module out as the installed
    // type does: the same GUI pins, DSP pins and parameters by id, with the same
    // defaults where they matter. Names, datatypes and controller pins are not compared.
    bool hasSameDescription(const Module_Info& installed) const;
    // Reads a "Plugin" element into the record; reading adds to what is there.
    virtual void scanXml(const tinyxml2::XMLElement* plugin);
    virtual std::wstring getFilename() const;
    // A module-SDK object of the sub-type (one reference), or null.
    virtual void* createInstance(int subType, bool quiet);
    // A new engine module of the type, finished by the engine (EngineHooks), or null.
    virtual ug_base* createDspModule();
    virtual std::wstring getExtraText() const;
    virtual int getSdkVersion() const;
    virtual int getGraphicsApi() const;
    virtual bool ensureLoaded();
    virtual bool isPluginFile() const;
    virtual bool isDescriptionEmpty() const;

    // Writes the record's "Plugin" element under the list element (null when the form leaves it out).
    tinyxml2::XMLElement* writePluginXml(tinyxml2::XMLElement* pluginList, int form) const;

    // Legacy pin listing: takes the pins a DSP instance listed, numbering them from 0;
    // GUI pins (0x400) go to the GUI map, the rest to the DSP map.
    void addListedPins(InterfaceObjectArray& pins);

    const std::wstring& getId() const { return id_; }
    void setId(std::wstring id) { id_ = std::move(id); }
    const std::wstring& getName() const { return name_; }
    void setName(std::wstring name) { name_ = std::move(name); }
    const std::wstring& getCategory() const { return category_; }
    void setCategory(std::wstring category) { category_ = std::move(category); }
    std::wstring getHelpUrl() const { return helpUrl_; }
    void setHelpUrl(std::wstring url) { helpUrl_ = std::move(url); }
    int32_t getLegacyNameId() const { return legacyNameId_; }
    int32_t getLegacyGroupId() const { return legacyGroupId_; }
    void setLegacyIds(int32_t nameId, int32_t groupId);

    int32_t getFlags() const { return flags_; }
    void setFlags(int32_t flags) { flags_ = flags; }
    void addFlags(int32_t bits) { flags_ |= bits; }
    void clearFlags(int32_t bits) { flags_ &= ~bits; }
    bool isShellPlugin() const { return (flags_ & 0x10000) != 0; }
    void setShellPlugin(bool on);

    DspFactory getDspFactory() const { return factory_; }
    // Attaches the engine class of a type registered before its class existed.
    void setDspFactory(DspFactory factory) { factory_ = factory; }
    int32_t getLatency() const { return latency_; }
    void setLatency(int32_t samples) { latency_ = samples; }

    const PinMap& getDspPins() const { return dspPins_; }
    const PinMap& getGuiPins() const { return guiPins_; }
    const PinMap& getControllerPins() const { return controllerPins_; }
    const ParameterMap& getParameters() const { return parameters_; }
    const std::vector<PatchPointInfo>& getPatchPoints() const { return patchPoints_; }

    InterfaceObject* getGuiPin(int32_t id) const;
    InterfaceObject* getDspPin(int32_t id) const;
    ParameterDescription* getParameter(int32_t id) const;
    InterfaceObject* getGuiPinByIndex(std::size_t n) const;
    InterfaceObject* getDspPinByIndex(std::size_t n) const;
    ParameterDescription* getParameterByIndex(std::size_t n) const;

    // Inserts under the pin's id; false (pin discarded) when the id is taken.
    bool insertDspPin(std::unique_ptr<InterfaceObject> pin);
    bool insertGuiPin(std::unique_ptr<InterfaceObject> pin);
    bool insertControllerPin(std::unique_ptr<InterfaceObject> pin);
    // Inserts under the description's id; false (description discarded) when the id is taken.
    bool insertParameter(std::unique_ptr<ParameterDescription> parameter);
    void addPatchPoint(const PatchPointInfo& point) { patchPoints_.push_back(point); }

    ParameterDescription* getOrCreateParameter(int32_t id);
    void addParameterFromPin(const InterfaceObject& pin);

    bool isInUse() const { return inUse; }
    bool isAvailable() const { return available; }
    bool hasDspPart() const;
    bool hasVisiblePins() const;
    bool hasNonGmpiGraphics() const { return getGraphicsApi() != 6; }

    // Flags of the reader and of the document and cache code.
    bool hasAudioSection = false;
    bool hasGuiSection = false;
    bool parametersRead = false;
    bool guiPinsKnown = false;
    bool hasDsp = false;
    bool descriptionMismatch = false;
    bool available = true;
    bool inUse = false;
    bool current = false;

protected:
    PinMap& dspPinMap() { return dspPins_; }
    PinMap& guiPinMap() { return guiPins_; }
    PinMap& controllerPinMap() { return controllerPins_; }

private:
    friend class ModuleDescriptionReader;

    DspFactory factory_ = nullptr;
    std::wstring id_;
    int32_t legacyNameId_ = 0;
    int32_t legacyGroupId_ = 0;
    int32_t flags_ = 0;
    std::wstring name_;
    std::wstring category_;
    std::wstring helpUrl_;
    PinMap controllerPins_;
    PinMap guiPins_;
    PinMap dspPins_;
    ParameterMap parameters_;
    std::vector<PatchPointInfo> patchPoints_;
    int32_t latency_ = 0;
};
