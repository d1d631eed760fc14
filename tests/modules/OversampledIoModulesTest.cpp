// The driver's I/O modules work only at the engine's own rate: placed under an oversampler they say
// so once, naming themselves, and take no part in the driver's I/O.

#include "ModuleRig.h"
#include "engine/ug_oversampler.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
// Stands in for an oversampling container's inner master: all the modules see of it is its type
// and the shell their messages go to.
class InnerMaster : public ug_oversampler
{
public:
    explicit InnerMaster(IWbShellDsp* outerShell) : outer(outerShell) {}
    ug_base* Create() override { return nullptr; }
    UPlug* addBoundaryPin(UPlug*) override { return nullptr; }
    UPlug* InsidePlugFor(UPlug*) override { return nullptr; }
    IWbShellDsp* GetShell() override { return outer; }
    float GetSampleRate() override { return 88200.0f; }
    int32_t GetBlockSize() override { return 64; }
    void AllocateSharedMemory(const std::wstring&, LookupTable** out, int32_t, int32_t, bool, bool, bool) override
    {
        *out = nullptr;
    }
    void ServiceQueFromGui() override {}
    void RequestEngineRestart() override {}
    void SetModuleLatency(int32_t, int32_t) override {}
    void RegisterSpecialIoModule(ug_base* module, ISpecialIoModule*) override { registered.push_back(module); }

    IWbShellDsp* outer;
    std::vector<ug_base*> registered;
};
} // namespace

TEST(OversampledIoModules, EachNamesItselfAndStaysOutOfTheDriversIo)
{
    const std::wstring message = L" : This module can't be oversampled. Please move it out of oversampler Container.";
    for (const wchar_t* type : {L"Sound In", L"Sound Out", L"MIDI Out", L"MIDI In"})
    {
        SCOPED_TRACE(std::string(type, type + std::wcslen(type)));
        ModuleRig rig(type, 64, 88200.0f, 0, 1);
        InnerMaster inner(&rig.master.shell);
        rig.module->audioMaster = &inner;
        rig.module->Open();

        const auto boxes = messageBoxes(rig.master.shell.queue);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, std::wstring(type) + message);
        EXPECT_TRUE(inner.registered.empty());
        EXPECT_TRUE(rig.master.shell.ioModules.empty());
        rig.module->audioMaster = &rig.master; // the rig takes the module down on its own master
    }
}
