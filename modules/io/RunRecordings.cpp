#include "modules/io/RunRecordings.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace
{
// The runs under way, by engine. Engines are built and closed on their own threads, so the map is
// shared; it is touched only when recorders open and when a run ends.
std::mutex runsLock;
std::unordered_map<const void*, std::weak_ptr<RunRecordings>>& runs()
{
    static std::unordered_map<const void*, std::weak_ptr<RunRecordings>> map;
    return map;
}
} // namespace

std::shared_ptr<RunRecordings> RunRecordings::Join(const void* engine)
{
    std::shared_ptr<RunRecordings> run;
    if (engine)
    {
        std::lock_guard lock(runsLock);
        auto& map = runs();
        std::erase_if(map, [](const auto& entry) { return entry.second.expired(); });
        std::weak_ptr<RunRecordings>& slot = map[engine];
        run = slot.lock();
        if (!run)
        {
            run = std::make_shared<RunRecordings>();
            run->engine_ = engine;
            slot = run;
        }
    }
    else
    {
        run = std::make_shared<RunRecordings>();
    }
    ++run->open_;
    return run;
}

RunRecordings::~RunRecordings() = default;

void RunRecordings::Keep(std::unique_ptr<wb::platform::ReplacingFile> file, int32_t recorder)
{
    if (failed_)
        return; // thrown away as it goes
    finished_.push_back(std::move(file));
    recorders_.push_back(recorder);
}

void RunRecordings::Expect()
{
    ++undecided_;
}

int32_t RunRecordings::Hold()
{
    if (undecided_ > 0)
        --undecided_;
    ++holding_;
    ++held_;
    return News();
}

int32_t RunRecordings::Pass()
{
    if (undecided_ > 0)
        --undecided_;
    return News();
}

int32_t RunRecordings::LimitReached()
{
    if (holding_ > 0)
        --holding_;
    return News();
}

int32_t RunRecordings::News()
{
    // A recorder that reaches a short limit before another has opened its file does not end the
    // run: the other one may hold it longer.
    if (undecided_ > 0)
        return nothingNew;
    int32_t news = nothingNew;
    if (!decidedTold_)
    {
        decidedTold_ = true;
        news |= allDecided;
    }
    if (held_ > 0 && holding_ == 0 && !reachedTold_)
    {
        reachedTold_ = true;
        news |= limitsReached;
    }
    return news;
}

void RunRecordings::Fail()
{
    failed_ = true;
    finished_.clear();
    recorders_.clear();
}

bool RunRecordings::Leave(wb::platform::ReplaceFailure& failure)
{
    failure = {};
    if (--open_ > 0)
        return true;
    if (engine_)
    {
        // A later run of an engine at the same address starts afresh.
        std::lock_guard lock(runsLock);
        auto found = runs().find(engine_);
        if (found != runs().end() && found->second.lock().get() == this)
            runs().erase(found);
    }
    if (failed_)
    {
        finished_.clear();
        recorders_.clear();
        return true; // whoever failed the run has said why
    }
    std::vector<std::unique_ptr<wb::platform::ReplacingFile>> files = std::move(finished_);
    const std::vector<int32_t> recorders = std::move(recorders_);
    finished_.clear();
    recorders_.clear();
    if (files.empty())
        return true;
    std::vector<wb::platform::ReplacingFile*> group;
    for (const auto& file : files)
        group.push_back(file.get());
    const wb::platform::ReplaceOutcome outcome = wb::platform::replaceTogether(group, failure);
    if (outcome == wb::platform::ReplaceOutcome::replaced)
    {
        // Known from the placing itself: the files are in place, synced, folders and all.
        for (size_t i = 0; i < files.size(); ++i)
            placed_.push_back({recorders[i], files[i]->target()});
        return true;
    }
    failed_ = true;
    // A stop is the render's to report.
    return outcome == wb::platform::ReplaceOutcome::stopped;
}
