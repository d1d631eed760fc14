/*
 * Walks depth first over an explicit stack, where each frame holds a pin and a position among its
 * wires. First pushes the start pin and Next steps past the current result; both then call Settle,
 * which runs on until the top frame has a final pin or the stack is empty.
 */
#include "document/it_plug_destinations.h"

#include "document/CLine2.h"
#include "document/CPlugIO4.h"

void it_plug_destinations::First()
{
    stack_.clear();
    entered_.clear();
    if (start_)
        PushFrame(start_);
    Settle();
}

void it_plug_destinations::Next()
{
    if (stack_.empty())
        return;
    Advance(stack_.back());
    Settle();
}

IPlug* it_plug_destinations::Current() const
{
    return stack_.empty() ? nullptr : stack_.back().farEnd;
}

void it_plug_destinations::PushFrame(IPlug* plug)
{
    entered_.insert(plug);
    stack_.push_back({plug, plug->GetConnections().begin(), nullptr});
}

void it_plug_destinations::Advance(Frame& frame)
{
    if (frame.position != frame.plug->GetConnections().end())
        ++frame.position;
    frame.farEnd = nullptr;
}

void it_plug_destinations::Settle()
{
    while (!stack_.empty())
    {
        Frame& top = stack_.back();
        if (top.position == top.plug->GetConnections().end())
        {
            stack_.pop_back();
            // The frame below still stands on the wire that led here, so it moves on to its next
            // one.
            if (!stack_.empty())
                Advance(stack_.back());
            continue;
        }
        IPlug* far = (*top.position)->FarEnd(top.plug);
        if (!far)
        {
            Advance(top);
            continue;
        }
        auto* io = dynamic_cast<CPlugIO4*>(far);
        if (!io)
        {
            top.farEnd = far;
            return;
        }
        CPlugIO4* partner = io->GetPartner();
        // Follow the signal across the boundary, once per pin.
        if (partner && entered_.count(partner) == 0)
        {
            // PushFrame marks the partner and this line the pin itself, so neither is entered
            // later.
            entered_.insert(io);
            // Pushing can reallocate the stack, so top must not be used after this call.
            PushFrame(partner);
            continue;
        }
        Advance(top);
    }
}
