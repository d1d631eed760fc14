#pragma once
// The recordings of one engine run. A recorder's finished file waits here; once every recorder of
// the run has closed, the files replace their earlier ones together, and only when nothing failed
// the run and no stop was asked first. A failed or stopped run throws all of them away, so it
// never costs a file that was already there.

#include "platform/ReplacingFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RunRecordings
{
public:
    // [audio thread] The run of `engine` (its top master), with one recorder more in it. Recorders
    // of another engine, or of none (null), are runs of their own.
    static std::shared_ptr<RunRecordings> Join(const void* engine);

    // [audio thread] A finished file waits for the end of the run.
    void Keep(std::unique_ptr<wb::platform::ReplacingFile> file);
    // [audio thread] The run failed: no file of it replaces an earlier one.
    void Fail();
    bool Failed() const { return failed_; } // [audio thread]
    // [audio thread] A recorder of the run has closed. The last one replaces the earlier files
    // when the run did not fail, all or none (platform/ReplacingFile.h: replaceTogether); false,
    // with which file and why, when they could not all be put in place.
    bool Leave(wb::platform::ReplaceFailure& failure);

    RunRecordings() = default;
    ~RunRecordings(); // files never committed are thrown away
    RunRecordings(const RunRecordings&) = delete;
    RunRecordings& operator=(const RunRecordings&) = delete;

private:
    const void* engine_ = nullptr;
    int32_t open_ = 0; // recorders that joined and have not left
    bool failed_ = false;
    std::vector<std::unique_ptr<wb::platform::ReplacingFile>> finished_;
};
