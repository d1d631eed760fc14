#pragma once
// Time-ordered, doubly linked queue of engine events with a sentinel: the latest event at the head,
// the earliest at the tail. The list owns its events.

#include "engine/EngineEvent.h"

class EventList
{
public:
    EventList() { sentinel.next = sentinel.prev = &sentinel; }
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
    ~EventList() { clear(); }

    bool empty() const { return sentinel.next == &sentinel; }
    EngineEvent* head() { return empty() ? nullptr : sentinel.next; } // latest
    EngineEvent* tail() { return empty() ? nullptr : sentinel.prev; } // earliest
    // The event after `e` walking from head to tail (an earlier one), or null at the end.
    EngineEvent* earlier(EngineEvent* e) { return e->next == &sentinel ? nullptr : e->next; }
    // The event before `e` (a later one), or null at the head.
    EngineEvent* later(EngineEvent* e) { return e->prev == &sentinel ? nullptr : e->prev; }

    // Puts `e` on the head side of `position`; a null position means at the tail.
    void insertBefore(EngineEvent* position, EngineEvent* e)
    {
        EngineEvent* at = position ? position : &sentinel;
        e->next = at;
        e->prev = at->prev;
        at->prev->next = e;
        at->prev = e;
    }
    void pushTail(EngineEvent* e) { insertBefore(nullptr, e); }
    void unlink(EngineEvent* e)
    {
        e->prev->next = e->next;
        e->next->prev = e->prev;
        e->next = e->prev = nullptr;
    }
    void clear()
    {
        while (auto* e = head())
        {
            unlink(e);
            delete e;
        }
    }
    int size() const
    {
        int n = 0;
        for (auto* e = sentinel.next; e != &sentinel; e = e->next)
            ++n;
        return n;
    }

private:
    EngineEvent sentinel;
};
