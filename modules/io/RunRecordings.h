#pragma once
// The recordings of one engine run. A recorder's finished file waits here; once every recorder of
// the run has closed, the files replace their earlier ones together, and only when nothing failed
// the run and no stop was asked first. A failed or stopped run throws all of them away, so it
// never costs a file that was already there.
//
// The run also learns when its recorders are done: each one that records in it is expected at the
// start and says whether it holds the run up to its time limit. The run is over once every one
// that held it has reached its limit, so each file holds the length it was given, whichever
// recorder finishes first.

#include "platform/ReplacingFile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class RunRecordings
{
public:
    // A file the run put in place, and the recorder (its handle) that wrote it.
    struct Placed
    {
        int32_t recorder = -1;
        std::filesystem::path file;
    };

    // [audio thread] The run of `engine` (its top master), with one recorder more in it. Recorders
    // of another engine, or of none (null), are runs of their own.
    static std::shared_ptr<RunRecordings> Join(const void* engine);

    // [audio thread] A finished file of the recorder `recorder` waits for the end of the run.
    void Keep(std::unique_ptr<wb::platform::ReplacingFile> file, int32_t recorder);
    // [audio thread] The run failed: no file of it replaces an earlier one.
    void Fail();
    bool Failed() const { return failed_; } // [audio thread]
    // [audio thread] A recorder of the run has closed. The last one replaces the earlier files
    // when the run did not fail, all or none (platform/ReplacingFile.h: replaceTogether); false,
    // with which file and why, when they could not all be put in place.
    bool Leave(wb::platform::ReplaceFailure& failure);
    // [audio thread] The files the last Leave put in place, in the order they were kept; empty
    // until then, and when they were not all put in place.
    const std::vector<Placed>& PlacedFiles() const { return placed_; }

    // What a step told the recorder that took it (bits).
    enum News : int32_t
    {
        nothingNew = 0,
        // Every expected recorder has said whether it holds the run (Limited tells); told once.
        allDecided = 1,
        // Every recorder that held the run has reached its limit: the engine is to stop; told once.
        limitsReached = 2,
    };
    // [audio thread] A recorder will record in this run and is to say whether it holds it.
    void Expect();
    // [audio thread] An expected recorder records up to its time limit.
    int32_t Hold();
    // [audio thread] An expected recorder records until the engine stops, or records nothing.
    int32_t Pass();
    // [audio thread] A recorder that held the run has reached its limit.
    int32_t LimitReached();
    // [audio thread] Whether some recorder holds, or held, the run up to a time limit.
    bool Limited() const { return held_ > 0; }

    RunRecordings() = default;
    ~RunRecordings(); // files never committed are thrown away
    RunRecordings(const RunRecordings&) = delete;
    RunRecordings& operator=(const RunRecordings&) = delete;

private:
    const void* engine_ = nullptr;
    int32_t open_ = 0; // recorders that joined and have not left
    bool failed_ = false;
    int32_t undecided_ = 0; // expected recorders that have not said whether they hold the run
    int32_t holding_ = 0;   // recorders that hold it and have not reached their limit
    int32_t held_ = 0;      // recorders that held it, finished or not
    bool decidedTold_ = false;
    bool reachedTold_ = false;
    int32_t News();
    std::vector<std::unique_ptr<wb::platform::ReplacingFile>> finished_;
    std::vector<int32_t> recorders_; // whose each finished file is
    std::vector<Placed> placed_;
};
