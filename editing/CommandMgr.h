#pragma once
// The application's undo history: fast steps (two functions over the
// document) and full steps (whole-document snapshots), newest first. Undoing a
// full step restores the nearest older snapshot and replays the fast steps
// recorded after it. The history keeps its 40 newest steps plus the steps back
// to the first snapshot among the older ones, so an undo always finds a base.
// Main thread only.

#include "document/IUndoHistory.h"
#include "editing/CheckpointFast.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

class ApplicationBase;
class CContainer;

class CommandMgr : public IUndoHistory
{
public:
    // Steps kept beyond the newest full snapshot among the older ones.
    static constexpr std::size_t keptSteps = 40;
    // Told to the application's listeners with a wide text naming what changed:
    // "UndoEnabled", "RedoEnabled", "UndoDescription", "RedoDescription".
    static constexpr int undoStateChanged = 22;

    explicit CommandMgr(ApplicationBase* application);
    ~CommandMgr() override;
    CommandMgr(const CommandMgr&) = delete;
    CommandMgr& operator=(const CommandMgr&) = delete;

    // The application's history, or null when it has none (or another kind).
    static CommandMgr* Of(ApplicationBase* application);

    // IUndoHistory
    void ResetHistory() override;
    void PushFullCheckpoint(const std::wstring& description) override;

    void PushFastCheckpoint(const std::wstring& description, CheckpointFunction undo, CheckpointFunction redo);
    void Undo();
    void Redo();

    // While disabled nothing is recorded and there is nothing to undo.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }
    const std::wstring& GetUndoLabel() const { return undoLabel_; }
    const std::wstring& GetRedoLabel() const { return redoLabel_; }

    // Newest first.
    std::size_t GetStepCount() const { return history_.size(); }
    const Checkpoint* GetStep(std::size_t index) const;
    // Index of the step whose state the document is in; GetStepCount() when empty.
    std::size_t GetCurrentIndex() const { return current_; }

private:
    void Record(std::unique_ptr<Checkpoint> step);
    void Trim();
    void Clear();
    // The index of the newest full step at `index` or older; GetStepCount() when there is none.
    std::size_t FullStepAtOrAfter(std::size_t index) const;
    void UpdateLabels();
    void Tell(const wchar_t* what);
    CWirebenchDocBase* Document() const;

    ApplicationBase* application_;
    bool enabled_ = true;
    std::wstring undoLabel_;
    std::wstring redoLabel_;
    std::deque<std::unique_ptr<Checkpoint>> history_;
    std::size_t current_ = 0;
    // Steps are numbered as recorded: the step at index i has number frontNumber_ - i. The numbers
    // of the full steps let trimming and undoing find a snapshot without a walk over the history.
    int64_t frontNumber_ = 0;
    std::set<int64_t> fullSteps_;
};

// A container command followed by a full step with the description (none when
// the description is empty): cut and paste of the presenter.
void RunMenuCommandWithCheckpoint(CommandMgr* history, CContainer* container, int viewType, int x, int y, int command,
                                  const std::wstring& description);
