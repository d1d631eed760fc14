#pragma once
// Fixtures of the patch-parameter tests: a document whose application hands out a queue towards
// the engine (bytes kept in memory) with its real list of waiting writers, a recorder of the
// manager's observers, and module types with parameters.

#include "EditingTestSupport.h"

#include "core/IGuiHost2.h"
#include "core/IWriteableQue.h"
#include "core/QueClientList.h"
#include "editing/CPatchManager.h"
#include "moduledb/ParameterDescription.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace paramtest
{
// The writer's side of a queue; what is pushed stays in `bytes` until the test drains it.
struct MemoryQueue : gmpi::hosting::IWriteableQue
{
    explicit MemoryQueue(int32_t capacity_ = 1 << 20) : capacity(capacity_) {}
    int32_t getCapacity() override { return capacity - 1; }
    int32_t freeSpace() override { return capacity - 1 - static_cast<int32_t>(bytes.size()); }
    void pushData(int32_t count, const void* data) override
    {
        bytes.append(static_cast<const char*>(data), static_cast<size_t>(count));
    }
    void publish() override { published = bytes.size(); }

    int32_t capacity;
    std::string bytes;
    size_t published = 0;
};

struct Message
{
    int32_t handle;
    int32_t id;
    std::string payload;
};
// The published messages in order.
std::vector<Message> messagesOf(const MemoryQueue& queue);

struct EngineApplication : edittest::EditingApplication
{
    gmpi::hosting::IWriteableQue* GetQueToDsp() override { return engineRuns ? &queue : nullptr; }
    gmpi::hosting::QueClientList* GetDspQueWaitingList() override { return engineRuns ? &waiting : nullptr; }
    // What the application's timer does for the queue towards the engine.
    void service() { waiting.sendWaitingClients(queue, 100000); }

    bool engineRuns = true;
    MemoryQueue queue;
    gmpi::hosting::QueClientList waiting;
};

struct ParameterFixture
{
    // The application may be one of the tests' own kinds.
    explicit ParameterFixture(std::unique_ptr<EngineApplication> made = std::make_unique<EngineApplication>());
    ~ParameterFixture();
    CContainer* master() const { return document->GetMasterContainer(); }
    CPatchManager& manager() const;
    CUG* add(Module_Info* type, CContainer* into = nullptr);
    CContainer* addContainer(CContainer* into = nullptr);

    std::unique_ptr<EngineApplication> ownedApplication;
    EngineApplication& application;
    std::unique_ptr<WirebenchDoc> document;
};

// Records what the manager tells its observers.
struct RecordingObserver : gmpi::api::IParameterObserver
{
    int32_t setParameter(int32_t handle, int32_t field, int32_t voice, int32_t size, const void* data) override
    {
        calls.push_back(
            {handle, field, voice,
             std::string(static_cast<const char*>(data ? data : ""), static_cast<size_t>(data ? size : 0))});
        return 0;
    }
    struct Call
    {
        int32_t handle;
        int32_t field;
        int32_t voice;
        std::string bytes;
    };
    std::vector<Call> calls;
};

struct ParameterSpec
{
    int32_t id;
    std::wstring name;
    uint8_t datatype;
    std::wstring defaultText;
    int32_t flags = paramflag::persistent;
    std::wstring metadata;
};
// A module type (registered once per id) with one float output and these parameters.
Module_Info* parameterType(const std::wstring& id, const std::vector<ParameterSpec>& parameters);

template <class T> std::string bytesOf(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}
} // namespace paramtest
