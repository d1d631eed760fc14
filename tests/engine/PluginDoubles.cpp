/*
 * Registers three test module types whose factory functions hand out recording objects, and holds
 * the longer methods of those recorders. setHost and open ask the given host object for the
 * interfaces they need and keep them, while process turns the linked event chain into one
 * ProcessCall. A test registers the types, lets a host module be built from one, and then gets at
 * the recorder inside through recordingPluginOf or recordingProcessorOf to read what arrived.
 */
#include "PluginDoubles.h"

#include "engine/ug_gmpi.h"
#include "engine/ug_plugin3.h"
#include "moduledb/ModuleRegistration.h"

#include <mutex>

namespace wbtest
{
namespace
{
// The pins carry no ids, so their order here has to match RecorderPin: In is 0, Value is 5.
const char* const sdk3RecorderXml = R"(<PluginList><Plugin id="Test SDK3 Recorder" name="SDK3 Recorder">
  <Audio>
    <Pin name="In" datatype="float" rate="audio"/>
    <Pin name="Level" datatype="float"/>
    <Pin name="Flag" datatype="bool"/>
    <Pin name="Name" datatype="string"/>
    <Pin name="Out" datatype="float" rate="audio" direction="out"/>
    <Pin name="Value" datatype="float" direction="out"/>
  </Audio>
</Plugin></PluginList>)";

const char* const processorRecorderXml = R"(<PluginList><Plugin id="Test Processor Recorder" name="Processor Recorder">
  <Audio>
    <Pin name="In" datatype="float" rate="audio"/>
    <Pin name="Level" datatype="float"/>
    <Pin name="Flag" datatype="bool"/>
    <Pin name="Name" datatype="string"/>
    <Pin name="Out" datatype="float" rate="audio" direction="out"/>
    <Pin name="Value" datatype="float" direction="out"/>
    <Pin name="More" datatype="float" rate="audio" autoDuplicate="true"/>
  </Audio>
</Plugin></PluginList>)";

// RecorderPin does not fit this type: index 0 is MIDI In, 1 is Channel and 2 is Out.
const char* const clonedRecorderXml =
    R"(<PluginList><Plugin id="Test Cloned Recorder" name="Cloned Recorder" cloned="true">
  <Audio>
    <Pin name="MIDI In" datatype="midi"/>
    <Pin name="Channel" datatype="enum" metadata="All=-1,1,2"/>
    <Pin name="Out" datatype="float" rate="audio" direction="out"/>
  </Audio>
</Plugin></PluginList>)";

void* makeRecordingPlugin()
{
    // A void* may only be cast back to the type it was made from, so the object becomes its
    // interface first. It starts with one reference, which passes to the caller.
    return static_cast<gmpi::IMpPlugin2*>(new RecordingPlugin());
}

void* makeRecordingProcessor()
{
    return static_cast<gmpi::api::IProcessor*>(new RecordingProcessor());
}
} // namespace

void registerPluginDoubleTypes()
{
    static std::once_flag once;
    // Tests may call this repeatedly; the types are registered on the first call alone.
    std::call_once(once,
                   []
                   {
                       registerPluginXmlAndFactory(0, sdk3RecorderXml, &makeRecordingPlugin);
                       registerPluginXmlAndFactory(0, processorRecorderXml, &makeRecordingProcessor);
                       registerPluginXmlAndFactory(0, clonedRecorderXml, &makeRecordingPlugin);
                   });
}

int32_t RecordingPlugin::setHost(gmpi::IMpUnknown* hostObject)
{
    void* found = nullptr;
    hostObject->queryInterface(gmpi::iid::IMpHost, &found);
    host = static_cast<gmpi::IMpHost*>(found);
    hostObject->queryInterface(gmpi::iid::IGmpiHost, &found);
    gmpiHost = static_cast<gmpi::IGmpiHost*>(found);
    // Success depends on IMpHost alone.
    return host ? 0 : -1;
}

void RecordingPlugin::process(int32_t count, const gmpi::MpEvent* events)
{
    ProcessCall call{count, {}};
    // The payload is copied, so the record stays readable after the event is gone. A negative size
    // gives an empty string, and a size of 8 counts as inline while 9 does not.
    for (const gmpi::MpEvent* e = events; e; e = e->next)
        call.events.push_back({e->timeDelta, e->eventType, e->parm1, e->parm2,
                               std::string(static_cast<const char*>(e->data()), std::max(e->parm2, 0)), e->parm2 <= 8});
    calls.push_back(std::move(call));
}

int32_t RecordingProcessor::open(gmpi::IMpUnknown* hostObject_)
{
    hostObject = hostObject_;
    void* found = nullptr;
    hostObject->queryInterface(gmpi::api::IProcessorHostIid, &found);
    host = static_cast<gmpi::api::IProcessorHost*>(found);
    return host ? 0 : -1;
}

void RecordingProcessor::process(int32_t frames, const gmpi::api::Event* events)
{
    ProcessCall call{frames, {}};
    for (const gmpi::api::Event* e = events; e; e = e->next)
        call.events.push_back({e->timeDelta, e->eventType, e->pinIndex, e->size,
                               std::string(static_cast<const char*>(e->data()), std::max(e->size, 0)), e->size <= 8});
    calls.push_back(std::move(call));
}

RecordingPlugin* recordingPluginOf(ug_base* module)
{
    // A module of another kind gives null here, but the cast of the plugin itself is unchecked:
    // the module must have been made around a RecordingPlugin.
    auto* host = dynamic_cast<ug_plugin3<gmpi::IMpPlugin2>*>(module);
    return host ? static_cast<RecordingPlugin*>(host->plugin) : nullptr;
}

RecordingProcessor* recordingProcessorOf(ug_base* module)
{
    auto* host = dynamic_cast<ug_gmpi*>(module);
    return host ? static_cast<RecordingProcessor*>(host->processor()) : nullptr;
}
} // namespace wbtest
