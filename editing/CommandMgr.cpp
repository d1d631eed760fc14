/*
 * Keeps the undo history as a deque with the newest step in front and moves current_ along it,
 * towards older steps on undo and back towards 0 on redo. Recording drops the steps in front of
 * current_, stamps and numbers the new one, trims the old end and tells the listeners. Fast steps
 * run their own undo function, while undoing a full step needs an older snapshot, found through
 * the numbers in fullSteps_.
 */
#include "editing/CommandMgr.h"

#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CWirebenchDocBase.h"
#include "editing/CheckpointFullSerialise.h"

#include <iterator>
#include <utility>

CommandMgr::CommandMgr(ApplicationBase* application) : application_(application) {}

CommandMgr::~CommandMgr() = default;

CommandMgr* CommandMgr::Of(ApplicationBase* application)
{
    return application ? dynamic_cast<CommandMgr*>(application->GetUndoHistory()) : nullptr;
}

CWirebenchDocBase* CommandMgr::Document() const
{
    return application_ ? application_->GetCurrentDocument() : nullptr;
}

const Checkpoint* CommandMgr::GetStep(std::size_t index) const
{
    return index < history_.size() ? history_[index].get() : nullptr;
}

void CommandMgr::Clear()
{
    // frontNumber_ may keep its value: with fullSteps_ emptied as well, only differences between
    // numbers matter.
    history_.clear();
    fullSteps_.clear();
    current_ = 0;
}

std::size_t CommandMgr::FullStepAtOrAfter(std::size_t index) const
{
    if (index >= history_.size())
        return history_.size();
    // Older steps have lower numbers, so the greatest full number not above the index's own is
    // wanted. With frontNumber_ 10, full steps 3 and 8 and index 4, the limit is 6, upper_bound
    // stops at 8, the entry before it is 3, and the result is index 7.
    const auto it = fullSteps_.upper_bound(frontNumber_ - static_cast<int64_t>(index));
    if (it == fullSteps_.begin())
        return history_.size();
    return static_cast<std::size_t>(frontNumber_ - *std::prev(it));
}

void CommandMgr::ResetHistory()
{
    Clear();
    PushFullCheckpoint(L"Loaded Document");
}

void CommandMgr::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    if (!enabled_)
        Clear();
    UpdateLabels();
}

void CommandMgr::PushFullCheckpoint(const std::wstring& description)
{
    if (!enabled_)
        return;
    CWirebenchDocBase* document = Document();
    // Nothing to snapshot: without a document there is nothing to undo either.
    if (!document || document->IsEmpty())
        return;
    Record(std::make_unique<CheckpointFullSerialise>(document, description));
}

void CommandMgr::PushFastCheckpoint(const std::wstring& description, CheckpointFunction undo, CheckpointFunction redo)
{
    if (!enabled_)
        return;
    Record(std::make_unique<CheckpointFast>(description, std::move(undo), std::move(redo)));
}

void CommandMgr::Record(std::unique_ptr<Checkpoint> step)
{
    // The redo part goes.
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(current_));
    // Numbers of dropped steps are used again: with frontNumber_ 10 and current_ 2 it falls to 8,
    // full steps above 8 are forgotten, and the new step becomes 9.
    frontNumber_ -= static_cast<int64_t>(current_);
    fullSteps_.erase(fullSteps_.upper_bound(frontNumber_), fullSteps_.end());
    if (CWirebenchDocBase* document = Document())
        step->Stamp(document->SelectedViewHandle, document->SelectedViewType);
    ++frontNumber_;
    if (!step->IsFast())
        fullSteps_.insert(frontNumber_);
    history_.push_front(std::move(step));
    current_ = 0;
    Trim();
    UpdateLabels();
}

void CommandMgr::Trim()
{
    if (history_.size() <= keptSteps)
        return;
    // With 45 steps and the first full step from index 40 on at 42, steps 0 to 42 stay and two go.
    // Without such a snapshot nothing is cut and the history grows past the limit.
    const std::size_t base = FullStepAtOrAfter(keptSteps);
    if (base >= history_.size())
        return;
    history_.erase(history_.begin() + static_cast<std::ptrdiff_t>(base + 1), history_.end());
    fullSteps_.erase(fullSteps_.begin(), fullSteps_.find(frontNumber_ - static_cast<int64_t>(base)));
}

void CommandMgr::Undo()
{
    // The oldest step only serves as the state to go back to, so it is not undone itself.
    if (!enabled_ || history_.empty() || current_ + 1 >= history_.size())
        return;
    CWirebenchDocBase* document = Document();
    if (!document)
        return;
    Checkpoint* step = history_[current_].get();
    if (step->IsFast())
    {
        step->Revert(document);
    }
    else
    {
        // With full steps at 0 and 3 and fast ones at 1 and 2, undoing step 0 applies 3, 2 and 1.
        // When no older snapshot exists, current_ stays put.
        const std::size_t base = FullStepAtOrAfter(current_ + 1);
        if (base >= history_.size())
            return;
        // The snapshot first, then the fast steps after it in the order they were recorded.
        for (std::size_t i = base; i > current_; --i)
            history_[i]->Apply(document);
    }
    ++current_;
    UpdateLabels();
}

void CommandMgr::Redo()
{
    if (!enabled_ || history_.empty() || current_ == 0)
        return;
    CWirebenchDocBase* document = Document();
    if (!document)
        return;
    // current_ moves first, because the step to redo is the one just newer than the document's
    // state.
    current_ = (current_ > history_.size() ? history_.size() : current_) - 1;
    history_[current_]->Apply(document);
    UpdateLabels();
}

void CommandMgr::UpdateLabels()
{
    const std::wstring oldUndo = undoLabel_;
    const std::wstring oldRedo = redoLabel_;
    undoLabel_ = L"Undo";
    redoLabel_ = L"Redo";
    if (enabled_ && !history_.empty())
    {
        if (current_ + 1 < history_.size())
            undoLabel_ = L"Undo " + history_[current_]->GetDescription();
        if (current_ > 0)
        {
            const std::size_t newer = (current_ > history_.size() ? history_.size() : current_) - 1;
            redoLabel_ = L"Redo " + history_[newer]->GetDescription();
        }
    }
    Tell(L"UndoEnabled");
    Tell(L"RedoEnabled");
    // Descriptions are announced only when the text differs, the two enabled states on each call.
    if (undoLabel_ != oldUndo)
        Tell(L"UndoDescription");
    if (redoLabel_ != oldRedo)
        Tell(L"RedoDescription");
}

void CommandMgr::Tell(const wchar_t* what)
{
    if (!application_)
        return;
    std::wstring text(what);
    application_->Notify(undoStateChanged, &text);
}

void RunMenuCommandWithCheckpoint(CommandMgr* history, CContainer* container, int viewType, int x, int y, int command,
                                  const std::wstring& description)
{
    if (!container)
        return;
    // The command may replace the document's objects: keep nothing of the container after it.
    container->OnMenuCommand(viewType, command, x, y);
    if (history && !description.empty())
        history->PushFullCheckpoint(description);
}
