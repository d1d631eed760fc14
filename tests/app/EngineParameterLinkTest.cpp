// Patch parameters and the running engine, through the application: the queue towards the engine
// exists only while an engine runs, a value changed while it runs reaches it, and engine messages
// reach the document object of their handle.

#include "AppTestSupport.h"

#include "app/WirebenchApp.h"
#include "core/IGuiHost2.h"
#include "core/NumberUtils.h"
#include "core/ParameterFieldType.h"
#include "document/CContainer.h"
#include "document/CPlug4.h"
#include "document/CUG.h"
#include "document/IPatchManager.h"
#include "document/IPatchParameter.h"
#include "document/IPlug.h"
#include "document/WirebenchDoc.h"
#include "engine/IO_None.h"
#include "support/FileBytes.h"
#include "support/MemoryInputStream.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <cstring>
#include <string>

using namespace apptest;
using namespace wbtest;

namespace
{
// Members are built top to bottom and destroyed in reverse, so the application is gone before the
// folders it was set up in. Google Test allows one stdout capture at a time, so a test that holds
// a Patch can't hold a second one or capture stdout itself.
struct Patch
{
    Patch()
    {
        application.dialogsToConsole = true;
        application.GetEngine().AddDevice(std::make_unique<IO_None>());
        application.NewDocument();
        EXPECT_TRUE(application.GetDocument()->NewDocument());
        testing::internal::CaptureStdout();
    }
    ~Patch()
    {
        // Stopping comes before the capture ends, so whatever is printed while the engine stops is
        // swallowed too.
        application.StopSoundEngine();
        testing::internal::GetCapturedStdout();
    }
    CContainer* Master() { return application.GetDocument()->GetMasterContainer(); }
    CUG* Add(const std::wstring& type)
    {
        CUG* module = Master()->AddModule(256, type, -1, {100, 100});
        EXPECT_NE(module, nullptr);
        return module;
    }

    AppFolders folders;
    WirebenchApp application;
};

// Builds a 13 byte message body in the machine's own byte order: 1 byte flag, 4 bytes voice, 4
// bytes float and a closing 4 byte -1. The literal 13 passed with the unknown handle below is this
// same length.
std::string payload(uint8_t flag, int32_t voice, float value)
{
    std::string bytes(1, static_cast<char>(flag));
    bytes.append(reinterpret_cast<const char*>(&voice), 4);
    bytes.append(reinterpret_cast<const char*>(&value), 4);
    const int32_t end = -1;
    bytes.append(reinterpret_cast<const char*>(&end), 4);
    return bytes;
}
} // namespace

TEST(EngineParameterLink, EngineMessagesReachTheObjectOfTheirHandle)
{
    Patch p;
    CUG* slider = p.Add(L"Slider");
    IPatchParameter* parameter = slider->GetModuleParameter();
    ASSERT_NE(parameter, nullptr);
    MemoryInputStream stream(payload(0, 0, 2.5f));
    EXPECT_TRUE(p.application.GetEngine().onQueMessage(parameter->getHandle(), 0x70706300, stream,
                                                       static_cast<int32_t>(stream.bytes.size())));
    // 2.5 is exact in both float and double, so the equality needs no tolerance.
    EXPECT_EQ(parameter->getNumericValue(FT_VALUE, 0, -1), 2.5);

    // A stream of its own, so that the refusal comes from the handle and not from a stream that
    // was already read to its end.
    MemoryInputStream nobody(payload(0, 0, 1.0f));
    EXPECT_FALSE(p.application.GetEngine().onQueMessage(0x7ffffff0, 0x70706300, nobody, 13));
}

TEST(EngineParameterLink, TheQueueTowardsTheEngineExistsOnlyWhileItRuns)
{
    Patch p;
    EXPECT_EQ(p.application.GetQueToDsp(), nullptr);
    EXPECT_EQ(p.application.GetDspQueWaitingList(), nullptr);
    EXPECT_EQ(p.application.SendMessageToGui(1, 2, 0, nullptr), -1);
}

TEST(EngineParameterLink, AValueChangedWhileTheEngineRunsReachesIt)
{
    Patch p;
    const auto path = p.folders.temp / "slider.wav";
    CUG* slider = p.Add(L"Slider");
    CUG* recorder = p.Add(L"Wave Recorder");
    recorder->GetPlugByName(L"File Name")->SetDefault(path.wstring());
    recorder->GetPlugByName(L"Time Limit")->SetDefault(L"0"); // runs until stopped
    auto* out = dynamic_cast<CPlug4*>(slider->GetPlugByName(L"Signal Out"));
    std::wstring message;
    // The connection is made only once the plugs agree to it; the assertion ends the test before
    // Connect otherwise.
    ASSERT_TRUE(out->CanConnect(recorder->GetPlugByName(L"Left (Mono)"), message));
    out->Connect(recorder->GetPlugByName(L"Left (Mono)"), -1);

    // The slider still has its starting value here. The 5.0 is set only after the engine runs, so
    // it can get into the recording only by travelling to the running engine.
    p.application.RestartEngine();
    ASSERT_TRUE(p.application.IsEngineRunning());
    EXPECT_NE(p.application.GetQueToDsp(), nullptr);
    IGuiHost2* host = p.Master()->GetPatchManager()->GetGuiHost();
    // The parameter is looked up by its module's handle and index 0; -1 means that there is none,
    // and nothing could be set through it.
    const int32_t handle = host->getParameterHandle(slider->GetHandle(), 0);
    ASSERT_NE(handle, -1);
    const float five = 5.0f;
    // The value goes over as raw bytes, so the 4 has to match the size of the float.
    host->setParameterField(&five, 4, handle, FT_VALUE, 0);
    // The value travels while the engine runs; then the engine is stopped as the editor stops it,
    // which keeps the recording (a render cut short by its time limit would throw it away).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    // No user interface runs here to drive the application's timer, so the loop calls OnTimer
    // itself about every 10 ms, which makes some 50 calls at most in the half second.
    while (std::chrono::steady_clock::now() < until)
    {
        p.application.OnTimer();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(p.application.IsEngineRunning());
    p.application.StopSoundEngine();

    const std::string bytes = fileBytes(path);
    // More than 48 bytes means a 44 byte header and more than two 16 bit samples, so the first and
    // last sample read below are different ones.
    ASSERT_GT(bytes.size(), 48u);
    EXPECT_EQ(static_cast<int16_t>(u16(bytes, 44)), 0);
    // The file starts at 0, from before the change, and ends on the new value: 5.0 is recorded as
    // 16383, the whole part of half of 32767.
    EXPECT_EQ(static_cast<int16_t>(u16(bytes, bytes.size() - 2)), 16383);
}

TEST(EngineParameterLink, ProcessorOfflineFollowsTheEngineSilence)
{
    Patch p;
    IPatchParameter* offline = p.Master()->GetPatchManager()->GetHostControlParameter(59, true, nullptr, L"");
    ASSERT_NE(offline, nullptr);
    // Reads the value afresh at each call, as its raw bytes: a single byte, 1 for offline and 0
    // for not.
    auto value = [offline] { return offline->getFieldBytes(FT_VALUE, 0, -1); };
    EXPECT_EQ(value(), std::string(1, '\1'));
    MemoryInputStream empty("");
    // The engine is never started in this test, so the value is moved by this message and the
    // timer ticks alone. The message has no body, hence the size 0.
    p.application.GetEngine().onQueMessage(-4, fourCharCode("refr"), empty, 0);
    EXPECT_EQ(value(), std::string(1, '\0'));
    // Pins the limit from both sides: after 40 ticks without another message the value is still 0,
    // and the 41st turns it back to 1.
    for (int tick = 0; tick < 40; ++tick)
        p.application.OnTimer();
    EXPECT_EQ(value(), std::string(1, '\0'));
    p.application.OnTimer();
    EXPECT_EQ(value(), std::string(1, '\1'));
}
