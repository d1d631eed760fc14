/*
 * Walks a container's child list in place, one level at a time or through the whole tree. The
 * recursive walk keeps a stack of one-level iterators whose top stands on the current object, and
 * an empty stack means done. Call First before use, since a new iterator starts out finished.
 */
#include "document/DocIterators.h"

#include "document/CContainer.h"

it_doc_ob::it_doc_ob(CContainer* container) : container_(container), position_(container->GetChildren().end()) {}

void it_doc_ob::First()
{
    position_ = container_->GetChildren().begin();
}

void it_doc_ob::Next()
{
    if (position_ != container_->GetChildren().end())
        ++position_;
}

bool it_doc_ob::IsDone() const
{
    return position_ == container_->GetChildren().end();
}

CDocOb* it_doc_ob::CurrentItem() const
{
    return IsDone() ? nullptr : *position_;
}

void it_doc_ob_recursive::First()
{
    ClearStack();
    if (!root_)
        return;
    stack_.push_back(std::make_unique<it_doc_ob>(root_));
    stack_.back()->First();
    PopFinished();
}

void it_doc_ob_recursive::Next()
{
    if (stack_.empty())
        return;
    // The parent level stays on this container while its contents are walked.
    if (auto* container = dynamic_cast<CContainer*>(CurrentItem()))
    {
        stack_.push_back(std::make_unique<it_doc_ob>(container));
        stack_.back()->First();
    }
    else
    {
        stack_.back()->Next();
    }
    PopFinished();
}

void it_doc_ob_recursive::PopFinished()
{
    while (!stack_.empty() && stack_.back()->IsDone())
    {
        // Leaving a level moves its parent past the container just finished. With root [A[x], B],
        // Next from x pops A's level and lands on B.
        stack_.pop_back();
        if (!stack_.empty())
            stack_.back()->Next();
    }
}

CDocOb* it_doc_ob_recursive::CurrentItem() const
{
    return stack_.empty() ? nullptr : stack_.back()->CurrentItem();
}
