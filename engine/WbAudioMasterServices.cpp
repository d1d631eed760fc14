// The engine master's services to modules: shared tables, constant outputs and audio buffers,
// message boxes, latency, special I/O, feedback delays, host time, the patch automators with the
// presets carried across a rebuild, and snapshots.

#include "engine/WbAudioMaster.h"

#include "core/TextEncoding.h"
#include "engine/ConsoleLineMessage.h"
#include "engine/EngineMessages.h"
#include "engine/GraphRemoval.h"
#include "engine/HostTimeInfo.h"
#include "engine/IDspPatchManager.h"
#include "engine/ISpecialIoModule.h"
#include "engine/IWbShellDsp.h"
#include "engine/SharedTableAllocation.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ProgramFolders.h"
#include "platform/Folder.h"
#include "platform/Folders.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Values compare as floats: +0 and -0 are one value, and every NaN is the same NaN.
uint32_t constantKey(float value)
{
    if (std::isnan(value))
        return 0x7fc00000u;
    if (value == 0.0f)
        return 0;
    return std::bit_cast<uint32_t>(value);
}
} // namespace

void WbAudioMaster::AllocateSharedMemory(const std::wstring& id, LookupTable** out, int32_t key, int32_t entryCount,
                                         bool integerTable, bool create, bool processWide)
{
    SharedTableAllocation result =
        allocateSharedTable(id, key, entryCount, integerTable, create, processWide ? nullptr : shell);
    if (!result.error.empty())
        SendMessageBox(result.error, 0);
    *out = result.table;
}

void WbAudioMaster::ServiceQueFromGui()
{
    if (shell)
        shell->ServiceQueFromGui();
}

void WbAudioMaster::RequestEngineRestart()
{
    if (shell)
        shell->RequestEngineRestart();
}

void WbAudioMaster::SetModuleLatency(int32_t moduleHandle, int32_t samples)
{
    LatencyMap* latencies = shell ? shell->GetLatencyMap() : nullptr;
    if (!latencies)
        return;
    const auto it = latencies->find(moduleHandle);
    if (it == latencies->end())
    {
        if (samples == 0)
            return;
        latencies->emplace(moduleHandle, samples);
    }
    else
    {
        if (it->second == samples)
            return;
        it->second = samples;
    }
    latencyChanged_.exchange(true);
    requestsPending_.store(true);
}

void WbAudioMaster::RegisterSpecialIoModule(ug_base* module, ISpecialIoModule* io)
{
    if (auto* out = dynamic_cast<ISpecialIoModuleAudioOut*>(io))
        specialAudioOut = out;
    if (auto* in = dynamic_cast<ISpecialIoModuleAudioIn*>(io))
        specialAudioIn = in;
    if (shell)
        shell->RegisterIoModule(module, io);
}

void WbAudioMaster::SetMpeMode(int32_t mode)
{
    if (specialAudioIn)
        specialAudioIn->SetMpeMode(mode);
}

// ---------------------------------------------------------------------------------------------
// Constant outputs and audio buffers

WbAudioMaster::ConstantValue* WbAudioMaster::FindConstantValue(float value)
{
    const auto it = constantIndex_.find(constantKey(value));
    return it == constantIndex_.end() ? nullptr : &constantValues[it->second];
}

void WbAudioMaster::AddConstantOutput(UPlug* plug, float value)
{
    if (std::isnan(value))
        value = std::numeric_limits<float>::quiet_NaN();
    else if (value == 0.0f)
        value = 0.0f;
    // A plug carries one value: a new one replaces the value it had.
    if (const auto had = constantOfPlug_.find(plug); had != constantOfPlug_.end())
    {
        std::vector<UPlug*>& plugs = constantValues[had->second].plugs;
        plugs.erase(std::remove(plugs.begin(), plugs.end(), plug), plugs.end());
    }
    ConstantValue* constant = FindConstantValue(value);
    if (!constant)
    {
        constantIndex_.emplace(constantKey(value), constantValues.size());
        constantValues.push_back({value, {}});
        constant = &constantValues.back();
    }
    constant->plugs.push_back(plug);
    constantOfPlug_[plug] = static_cast<size_t>(constant - constantValues.data());
}

float WbAudioMaster::GetConstantOutputValue(UPlug* plug)
{
    const auto it = constantOfPlug_.find(plug);
    return it == constantOfPlug_.end() ? 0.0f : constantValues[it->second].value;
}

void WbAudioMaster::AddAudioOutput(UPlug* plug)
{
    audioOutputs.push_back(plug);
}

void WbAudioMaster::UnregisterAudioOutput(UPlug* plug)
{
    audioOutputs.erase(std::remove(audioOutputs.begin(), audioOutputs.end(), plug), audioOutputs.end());
}

void WbAudioMaster::SendMessageBox(const std::wstring& text, int32_t style)
{
    if (auto* queue = QueToGui())
        writeMessageBox(*queue, text, style);
}

// ---------------------------------------------------------------------------------------------
// Feedback delays, host time, automators and presets

void WbAudioMaster::RegisterFeedbackDelay(ug_base* module)
{
    feedbackDelays.push_back(module);
}

void WbAudioMaster::ResolveFeedbackDelays()
{
    // The pairs taken out leave their voices, the audio outputs and their sources' wire lists
    // together at the end: one by one, each would walk lists as long as the patch.
    GraphRemoval removal;
    pendingRemoval_ = &removal;
    try
    {
        std::vector<ug_base*> chain;
        for (ug_base* delay : feedbackDelays)
        {
            // Read before relinking, which takes the pair out of the chain.
            chain.clear();
            for (ug_base* copy = delay; copy; copy = copy->nextClone)
                chain.push_back(copy);
            int32_t voice = delay->IsPolyphonic() ? 1 : 0;
            for (ug_base* copy : chain)
                copy->RelinkFeedbackPlug(voice++);
        }
    }
    catch (...)
    {
        pendingRemoval_ = nullptr;
        removal.Finish(this);
        throw;
    }
    pendingRemoval_ = nullptr;
    removal.Finish(this);
    feedbackDelays.clear();
}

void WbAudioMaster::SetHostTime(HostTimeInfo info)
{
    if (!(info.flags & HostTimeInfo::tempoValid))
        info.tempo = 120.0;
    if (!(info.flags & HostTimeInfo::timeSignatureValid))
        info.timeSigNumerator = info.timeSigDenominator = 4;
    if (!(info.tempo > 0.0))
        std::cerr << "ERROR: DAW Tempo Invalid" << std::endl;
    if (info.timeSigNumerator < 1 || info.timeSigDenominator < 1)
        std::cerr << "ERROR: DAW time signature Invalid" << std::endl;
    for (ug_base* automator : patchAutomators)
        if (auto* receiver = dynamic_cast<HostTimeReceiver*>(automator))
            receiver->SetHostTime(info);
}

void WbAudioMaster::SetHostControlOnAutomators(int32_t hostControl, int32_t value)
{
    for (ug_base* automator : patchAutomators)
    {
        ug_container* owner = automator->patchManagerContainer;
        if (IDspPatchManager* manager = owner ? owner->GetPatchManager() : nullptr)
            manager->SetHostControlValue(hostControl, value);
    }
}

void WbAudioMaster::CollectContainerPresets(ContainerPresets& presets, bool includeEngineState)
{
    for (ug_base* automator : patchAutomators)
    {
        ug_container* owner = automator->patchManagerContainer;
        IDspPatchManager* manager = owner ? owner->GetPatchManager() : nullptr;
        if (!manager)
            continue;
        std::string xml;
        manager->GetPresetXml(xml, includeEngineState);
        presets.emplace_back(owner->handle, std::move(xml));
    }
}

void WbAudioMaster::RestoreContainerPresets(const ContainerPresets& presets)
{
    for (const auto& [containerHandle, xml] : presets)
    {
        auto* container = dynamic_cast<ug_container*>(FindModule(containerHandle));
        if (IDspPatchManager* manager = container ? container->GetPatchManager() : nullptr)
            manager->SetPresetFromXml(xml, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Snapshots

void WbAudioMaster::WriteSnapshot()
{
    const int32_t n = blockSize;
    const std::filesystem::path program = toFileSystemPath(BundleInfo::instance().getBundleFolder());
    const std::filesystem::path documents = toFileSystemPath(BundleInfo::instance().getUserDocumentsFolder());
    // Each folder walked to once, from the top, and made when missing in that walk; links on the
    // way judged by the one rule. "cancellation" and the program's folder in it are the program's
    // names, judged as it steps (a stranger's there is refused), and "Documents" too where no
    // setting names the documents folder.
    wb::platform::PathProblem problem;
    wb::platform::WalkOptions making;
    making.makeFolders = true;
    making.pickedNames = 2 + wb::platform::documentsFolderPickedNames();
    const wb::platform::Folder folder =
        wb::platform::Folder::open(documents / "cancellation" / program.stem(), problem, making);
    if (!folder.valid())
    {
        if (auto* queue = shell ? shell->GetQueToGui() : nullptr)
            writeConsoleLineMessage(*queue, L"The snapshot is not written: " + utf8ToWide(problem.describe()));
        return;
    }

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof(name), "snapshot_%Y%m%d_%H%M%S.raw", &local);

    std::ostringstream bytes(std::ios::binary);
    bytes.write(reinterpret_cast<const char*>(&n), sizeof(n));
    WriteSnapshotModules(bytes, n);
    const std::string data = std::move(bytes).str();
    wb::platform::ReplacingFile file;
    // The file's name is the program's pick too: a stranger's file or link put there first is refused.
    if (!file.openIn(folder, name, 0, 1))
    {
        if (file.error() == EPERM)
            if (auto* queue = shell ? shell->GetQueToGui() : nullptr)
                writeConsoleLineMessage(*queue, L"The snapshot is not written: " + utf8ToWide(file.reason()));
        return;
    }
    if (std::fwrite(data.data(), 1, data.size(), file.stream()) == data.size())
        file.commit();
}
