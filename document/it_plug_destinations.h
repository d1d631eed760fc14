#pragma once
// Walks the wires from a pin through container I/O pins to the pins that
// finally receive its signal. A pin already passed is not entered again, so
// pass-through containers wired into each other end the walk.

#include <list>
#include <set>
#include <vector>

class CLine2;
class IPlug;

class it_plug_destinations
{
public:
    explicit it_plug_destinations(IPlug* start) : start_(start) {}
    virtual ~it_plug_destinations() = default;

    virtual void First();
    virtual void Next();
    virtual bool IsDone() const { return stack_.empty(); }
    virtual IPlug* Current() const;

private:
    struct Frame
    {
        IPlug* plug;
        std::list<CLine2*>::const_iterator position;
        IPlug* farEnd;
    };
    void Settle();
    void PushFrame(IPlug* plug);
    void Advance(Frame& frame);

    IPlug* start_;
    std::vector<Frame> stack_;
    std::set<const IPlug*> entered_;
};
