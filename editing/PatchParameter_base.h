#pragma once
// The document-side half of an automatable value: a module's parameter, or a host control that a
// container exposes. It keeps one value per program (128, or 1 when it ignores program changes)
// and, when polyphonic, one such set per voice (128 voices); every reader and writer goes through
// fields addressed by a field code. Changes are stored, told to observers and queued for the
// engine's twin of the same handle; the engine's changes come back as messages.
//
// The value type, its default and its metadata come with PatchParameter<T, MetaData>; the host
// controls computed from the patch manager's state with PatchParameter_host. Owned by the patch
// manager of its container. Main thread only.

#include "core/FormsState.h"
#include "core/ParameterMetadata.h"
#include "core/PatchStorage.h"
#include "core/PersistanceRegistry.h"
#include "core/QueClient.h"
#include "core/TimerService.h"
#include "document/CDocOb.h"
#include "document/IPatchParameter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ApplicationBase;
class CPatchManager;
class CUG;
class TiXmlElement;
struct ParameterDescription;
namespace gmpi::hosting
{
class IWriteableQue;
class QueClientList;
} // namespace gmpi::hosting

class PatchParameter_base : public IPatchParameter,
                            public ui_msg_target,
                            public gmpi::hosting::QueClient,
                            public gmpi::TimerClient,
                            public PersistentObject
{
public:
    static constexpr int32_t programCount = 128;
    static constexpr int32_t polyphonicVoiceCount = 128;
    // The MIDI-learn menu: items 1 "Learn", 2 "UnLearn" and 3 "Edit...".
    static constexpr const wchar_t* learnMenu = L"Learn=1, UnLearn, Edit...";

    // Read back from a file: stateful, not private, ignoring program changes, no module.
    PatchParameter_base();
    // From a module type's parameter description.
    PatchParameter_base(const ParameterDescription& description, CUG* module);
    ~PatchParameter_base() override;
    PatchParameter_base(const PatchParameter_base&) = delete;
    PatchParameter_base& operator=(const PatchParameter_base&) = delete;

    // Engine messages: "lern", "ppc" and "ppca".
    void OnUiMsg(int32_t id, gmpi::hosting::my_input_stream& stream, int32_t length) override;

    // IPatchParameter
    double getNumericValue(int field, int voice, int program) const override;
    void setField(int field, const void* data, int32_t size, int voice, int program) override;
    int32_t getHandle() const override { return GetHandle(); }
    const void* getFieldData(int field, int voice, int program) const override;
    int32_t getFieldSize(int field, int voice, int program) const override;
    std::string getFieldBytes(int field, int voice, int program) const override;
    // Data and size in one read (two reads of a computed field would each replace the bytes).
    FieldData readField(int field, int voice, int program) const { return fieldData(field, voice, program); }
    int32_t getFieldDatatype(int field) const override;
    void notifyFieldChanged(int field, int voice) override;
    void setIgnoreProgramChange(bool ignore) override { ignoreProgramChange.set(ignore); }
    void createValueStores(bool initialise, int32_t count) override;
    // The program count of the first value store (0 without stores).
    int32_t getProgramCount() const override;
    int32_t getVoiceCount() const override { return static_cast<int32_t>(valueStores.size()); }
    void addObserver(IPluginGui* observer) override { observers.push_back(observer); }
    void removeObserver(IPluginGui* observer) override;

    // setField with the current program; answers 0.
    int32_t setParameter(int field, int voice, const void* data, int32_t size);

    // The computed host-control parameters answer false (except the program name).
    virtual bool isRegular() const { return true; }
    virtual bool isExportable() const { return true; }
    virtual bool isGateParameter() const { return false; }
    // False for the host controls computed from the patch manager's state: they have no value stores.
    virtual bool keepsValues() const { return true; }
    bool isAutomatable() const { return isExportable() && !privateState.value; }

    // The three XML forms (PatchParameterXml.cpp): the project file's "param" (null when the
    // parameter is not written), its reader, and the engine description's "Parameter".
    virtual tinyxml2::XMLElement* exportXml(tinyxml2::XMLElement* parent, int mode);
    virtual void importXml(const tinyxml2::XMLElement* element, int mode);
    virtual void exportDspXml(TiXmlElement* parent, int mode);

    // A value message from the engine: voice entries ended by -1. `remaining` is what is left of
    // the payload; nothing is read past it.
    virtual void readValue(gmpi::hosting::my_input_stream& stream, int32_t& remaining);
    // Unless program changes are ignored: Value and Normalized are announced for voice 0.
    virtual void onProgramChanged();

    // Stored type id (-1: not stored), the engine twin's type id, and the value datatype.
    virtual int32_t getTypeId() const = 0;
    virtual int32_t getDspTypeId() const = 0;
    virtual int32_t getValueDatatype() const = 0;
    virtual bool isVariableSize() const = 0;

    // Ranges and enumeration lists tell the engine their metadata ("meta").
    virtual void sendMetaData() {}
    // The metadata as the "meta" payload carries it; nothing for types without metadata.
    virtual std::string metaDataBytes() const { return {}; }

    virtual void setNormalized(float x, bool mirrorInverted) = 0;
    virtual float getNormalized(int /*program*/, int /*voice*/) const { return 0.0f; }
    // Voice 0, current program, as the user reads it.
    virtual std::wstring getValueText() const = 0;
    // One stored value as XML text; precision -1: six significant digits for floats.
    virtual std::string getValueString(int voice, int program, int precision) const = 0;
    // The text read by the value datatype, written with setField(Value).
    virtual void setValueFromText(const std::string& text, int voice, int program);
    // Copies voice 0's value of the current program into programs first to last (inclusive).
    virtual void copyPatch(int first, int last);

    // Program rules: one program when the parameter or its module's container ignores program changes.
    bool isIgnoringProgramChange() const;
    int32_t getCurrentProgram() const;
    int32_t getIntendedProgramCount() const { return isIgnoringProgramChange() ? 1 : programCount; }
    // Queues the current program's value of the voice for the engine (after a program change).
    void sendValuesToEngine(int program, int voice);
    void updateProgramCount();

    int32_t getIntValue(int field, int voice, int program) const;
    std::wstring getFieldText(int field, int voice, int program) const;
    std::wstring getFullName() const;
    bool isModuleIncludedInCopy() const;
    int32_t getModuleHandle() const;
    bool needsHostNumber() const;

    void setPatchManager(CPatchManager* manager) { patchManager = manager; }
    CPatchManager* getPatchManager() const { return patchManager; }

    // QueClient: the "ppc" value message of the current program's pending values.
    int32_t queryMessageLength(int32_t availableBytes) override;
    void writeMessage(gmpi::hosting::my_output_stream& stream, int32_t payloadLength) override;
    // The grab indicator's tick.
    bool onTimer() override;

    // Fields, in their published order.
    bool inUse = false;
    gmpi_forms::State<bool> stateful{true};
    gmpi_forms::State<bool> privateState{false};
    gmpi_forms::State<bool> ignoreProgramChange{true};
    int32_t hostControl = -1;
    int32_t automation = -1;
    std::wstring name;
    std::string hint;
    uint8_t incomingFlag = 0;
    std::vector<IPluginGui*> observers;
    CPatchManager* patchManager = nullptr;
    std::wstring sysex;
    bool grabbed = false;
    int32_t grabCountdown = 0;
    bool suppressEngineSend = false;
    std::vector<std::unique_ptr<PatchStorageBase>> valueStores;
    CUG* module = nullptr;
    int32_t moduleParamId = -1;
    // Kept by the patch manager that lists it: the module it is filed under in the manager's
    // index, and its place in the manager's list (larger: later).
    CUG* filedUnder = nullptr;
    uint64_t listedOrder = 0;
    bool isPolyphonic = false;
    bool isPolyphonicGate = false;
    int32_t vstParameterNumber = -1;
    int32_t vstDisplayType = 0;
    float vstDisplayMin = 0.0f;
    float vstDisplayMax = 0.0f;
    bool sdk2BackwardCompatibility = false;

protected:
    // A field's bytes for a voice and program; typed and host classes answer their own fields
    // and pass the rest here. Computed bytes live in `scratch` until the next computed read.
    virtual FieldData fieldData(int field, int voice, int program) const;
    // Fields 5 to 8 of a metadata object, copied into `scratch` (some are computed on request).
    template <class MetaData> FieldData metaDataField(const MetaData& metadata, int field) const
    {
        const FieldData d = const_cast<MetaData&>(metadata).getFieldData(field);
        if (!d.data)
            return {nullptr, d.size};
        scratch.assign(static_cast<const char*>(d.data), static_cast<size_t>(d.size));
        return {scratch.data(), d.size};
    }
    template <class MetaData> static int32_t metaDataDatatype(const MetaData& metadata, int field)
    {
        int32_t datatype = -1;
        metadata.getFieldDatatype(field, datatype);
        return datatype;
    }
    static bool isMetaDataField(int field) { return field >= 5 && field <= 8; }

    // The value datatype's default bytes (field Default).
    virtual std::string defaultValueBytes() const = 0;
    // The metadata attributes of the project file, by the class's metadata type.
    virtual void exportMetaDataXml(tinyxml2::XMLElement* /*element*/) const {}
    virtual void importMetaDataXml(const tinyxml2::XMLElement* /*element*/) {}
    // The engine description's metadata attributes, from the fields.
    void exportDspMetaData(TiXmlElement* element) const;

    // The store and program a Value access lands on; false when either is out of range.
    bool resolveValueSlot(int voice, int& program) const;
    PatchStorageBase* store(int voice) const;
    void storeValueBytes(const void* data, int32_t size, int voice, int program);

    // setField's closing steps: the manager's observers (program -1 or current) ...
    void tellManagerObservers(int field, int voice, int program, const void* data, int32_t size);
    // ... and the document marked modified.
    void markDocumentModified();

    // The engine link: both null while no engine runs.
    gmpi::hosting::IWriteableQue* queueToEngine() const;
    gmpi::hosting::QueClientList* engineWaitingList() const;
    void requestEngineSend();
    // Writes one immediate message ("CCID", "CCSX", "GRAB", "meta") when there is a queue.
    void sendImmediate(int32_t messageId, const std::string& payload);
    ApplicationBase* getApplication() const;

    void startGrabIndicator();
    void onStateChanged(bool reprogram);

    mutable std::string scratch;

private:
    void initStates();
    // Reads one voice entry of a value message; false when the payload is malformed.
    bool readVoiceEntry(gmpi::hosting::my_input_stream& stream, int32_t& remaining, int32_t voice);

    gmpi::hosting::QueClientList* waitingList_ = nullptr; // the list this parameter joined last
};

// A handle's parameter when the object registered under it is one.
PatchParameter_base* asPatchParameter(UniqueSnowflake* object);
