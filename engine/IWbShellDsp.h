#pragma once
// The runtime bridge that owns an engine, as the engine master and its modules see it. The runtime
// adds the services that only its own modules need.

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace gmpi::hosting
{
class IWriteableQue;
class QueClient;
} // namespace gmpi::hosting
class ug_base;
class ISpecialIoModule;

// Key: module handle in the upper 32 bits, plug index in the lower 32 bits.
using PinDefaultMap = std::unordered_map<int64_t, std::string>;
// Module handle -> latency in samples, as the modules reported it.
using LatencyMap = std::unordered_map<int32_t, int32_t>;

inline int64_t pinDefaultKey(int32_t moduleHandle, int32_t plugIndex)
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(moduleHandle)) << 32 |
                                static_cast<uint32_t>(plugIndex));
}

class IWbShellDsp
{
public:
    virtual ~IWbShellDsp() = default;
    // [audio thread] The queue towards the editor (single writer: the engine's thread).
    virtual gmpi::hosting::IWriteableQue* GetQueToGui() = 0;
    // [audio thread] Delivers the editor's messages to the engine master.
    virtual void ServiceQueFromGui() = 0;
    // [audio thread] Lets waiting engine-side writers write within the byte budget; true when
    // something was written.
    virtual bool ServiceQueToGui(int32_t byteBudget) = 0;
    // [any thread] Asks the running engine to be rebuilt from the description.
    virtual void RequestEngineRebuild() = 0;
    // [audio thread] The engine master asks to be rebuilt or stopped (its state says which).
    virtual void RequestEngineRestart() = 0;
    // [audio thread] Latencies reported by modules, kept across rebuilds of one description.
    virtual LatencyMap* GetLatencyMap() = 0;
    // [audio thread] Pin values set from the editor while running, re-applied after a rebuild; null
    // when the shell keeps none.
    virtual PinDefaultMap* GetPinDefaultMap() = 0;
    // [build thread] A module that talks to the audio or MIDI driver; the answer is the I/O manager's.
    virtual int32_t RegisterIoModule(ug_base* module, ISpecialIoModule* io) = 0;
    // [build thread] Runs are to be reproducible (a snapshot configuration was found).
    virtual void SetDeterministic() = 0;
    // [audio thread] The client has a message for the editor: written now when `immediate`, else
    // when the writer service next runs. A shell without a writers' list writes every message now,
    // when the queue has room for it (else the client stays asking).
    virtual void RequestQue(gmpi::hosting::QueClient* client, bool immediate);
    // [audio thread] A parameter reports a value it sent; nothing in this program acts on it.
    virtual void NotifyParameterValue(int32_t /*handle*/, int32_t /*field*/, const void* /*data*/, int32_t /*size*/,
                                      int32_t /*voice*/)
    {
    }
    // [audio thread] A file name as the application resolves it (folder for the extension); a
    // shell without an application answers the name as given.
    virtual std::wstring ResolveFilename(const std::wstring& name, const std::wstring& /*extension*/) { return name; }
    // [audio thread] The application's vendor name; empty without an application.
    virtual std::wstring GetVendorName() { return {}; }
    // [audio thread] The run under way failed, and why: the application is told ("fail") and, in
    // a shell that keeps runs, the run is marked so that none of its recordings replaces an
    // earlier file. Whatever fails a run while it runs says so here, then asks the engine to stop.
    virtual void ReportRunFailure(const std::wstring& reason);
    // [any thread] Whether the run under way has failed; a shell that keeps no runs answers false.
    virtual bool HasRunFailed() { return false; }
    // [audio thread] Whether the Wave Recorder of that handle records in this run: a render of one
    // take records through its own recorder alone. A shell that renders no take answers true.
    virtual bool RecordsInThisRun(int32_t /*recorderHandle*/) { return true; }
    // [audio thread] The recorders of the run have all started; `limited` when one of them records
    // up to a time limit, and so will end the run. Without one nothing of theirs ever ends it: a
    // shell that refuses such a run (a render) fails it here (HasRunFailed), before a recorder
    // writes, and the recorder then asks the engine to stop.
    virtual void ReportRecordingLimit(bool /*limited*/) {}
    // [audio thread] The Wave Recorder of that handle put its recording in place at `file`, whole
    // and synced with its folder: what a render wrote is known from this, never by looking at its
    // path again. A shell that keeps no runs forgets it.
    virtual void ReportRecordingPlaced(int32_t /*recorderHandle*/, const std::filesystem::path& /*file*/) {}
};
