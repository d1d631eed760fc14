/*
 * Keeps lists of clients that share a period and drives each list from one timer. A timer callback
 * finds its group by timer id and calls the clients in order of joining; each answer decides
 * whether that client stays. Clients may join, leave or be destroyed from inside their own
 * callback, so the tick works on a copy of the list, and a group that empties while it is being
 * walked is freed only afterwards. Adding and removing rely on a client being in at most one
 * group.
 */
#include "core/TimerService.h"

#include <algorithm>
#include <cassert>

TimerService& TimerService::instance()
{
    // Never destroyed: clients that are statics may stop their timers after main.
    static auto* service = new TimerService(MainThreadTimers::instance());
    return *service;
}

TimerService::TimerService(MainThreadTimers& timers) : timers_(timers) {}

// The timer callbacks capture this service, so no timer may keep running once it is gone.
TimerService::~TimerService()
{
    for (auto& group : groups_)
        stopGroupTimer(*group);
}

void TimerService::startGroupTimer(TimerGroup& group)
{
    group.timerId = timers_.setTimer(group.periodMs, [this](uint32_t id) { onWin32Timer(id); });
}

void TimerService::stopGroupTimer(TimerGroup& group)
{
    if (group.timerId != 0)
        timers_.killTimer(group.timerId);
    group.timerId = 0;
}

TimerService::GroupList::iterator TimerService::findGroupHolding(const Client* client)
{
    return std::find_if(
        groups_.begin(), groups_.end(),
        [client](const auto& group)
        { return std::find(group->clients.begin(), group->clients.end(), client) != group->clients.end(); });
}

void TimerService::addClient(Client* client, int periodMs)
{
    assert(client && "starting a timer for a null client");
    if (const auto held = findGroupHolding(client); held != groups_.end() && (*held)->periodMs != periodMs)
        removeClient(client);

    // This search has to follow the removal above, which may have erased a group from the list.
    auto it = std::find_if(groups_.begin(), groups_.end(),
                           [periodMs](const auto& group) { return group->periodMs == periodMs; });
    if (it == groups_.end())
    {
        auto group = std::make_unique<TimerGroup>();
        group->periodMs = periodMs;
        it = groups_.insert(groups_.end(), std::move(group));
    }
    TimerGroup& group = **it;
    if (std::find(group.clients.begin(), group.clients.end(), client) != group.clients.end())
        return;
    group.clients.push_back(client);
    // The id is 0 for a new group and for one that emptied earlier and was kept, so both get their
    // timer started here.
    if (group.timerId == 0)
        startGroupTimer(group);
}

void TimerService::removeClient(Client* client)
{
    const auto it = findGroupHolding(client);
    if (it == groups_.end())
        return;
    TimerGroup& group = **it;
    group.clients.erase(std::find(group.clients.begin(), group.clients.end(), client));
    if (!group.clients.empty())
        return;
    stopGroupTimer(group);
    // The running tick still walks this group: it is freed when the tick ends.
    if (&group == tickingGroup_)
        freeTickingGroup_ = true;
    else
        groups_.erase(it);
}

void TimerService::onWin32Timer(uint32_t timerId)
{
    // Idle groups carry timer id 0, so an id of 0 would match one of them. The flag covers the
    // whole service: while one group ticks, ticks of the other groups are dropped too.
    if (inTick_ || timerId == 0)
        return;
    const auto it = std::find_if(groups_.begin(), groups_.end(),
                                 [timerId](const auto& group) { return group->timerId == timerId; });
    if (it == groups_.end())
        return;
    inTick_ = true;
    onGroupTimer(**it);
    inTick_ = false;
}

void TimerService::onGroupTimer(TimerGroup& group)
{
    tickingGroup_ = &group;
    freeTickingGroup_ = false;

    // Callbacks may change group.clients, which would invalidate iterators into it. A client that
    // joins during the tick is not in the copy and gets its first call on the next one.
    const std::vector<Client*> snapshot = group.clients;
    for (Client* client : snapshot)
    {
        // Skip clients that left (or were destroyed) during this tick.
        if (std::find(group.clients.begin(), group.clients.end(), client) == group.clients.end())
            continue;
        if (!client->onTimer())
            std::erase(group.clients, client);
    }

    tickingGroup_ = nullptr;
    // A client may have joined after the group ran empty within this tick; addClient has then
    // restarted the timer, and the pending request to free the group is cancelled.
    if (!group.clients.empty())
    {
        freeTickingGroup_ = false;
        return;
    }
    // Emptied by its clients' answers, the group stays for the next client of
    // its period; emptied by stopTimer or destruction, it goes.
    stopGroupTimer(group);
    if (freeTickingGroup_)
    {
        freeTickingGroup_ = false;
        // The reference to the group dangles after this, so nothing may use it below.
        groups_.remove_if([&group](const auto& g) { return g.get() == &group; });
    }
}

const TimerService::TimerGroup* TimerService::findGroup(int periodMs) const
{
    for (const auto& group : groups_)
    {
        if (group->periodMs == periodMs)
            return group.get();
    }
    return nullptr;
}

const TimerService::TimerGroup* TimerService::groupOf(const Client* client) const
{
    for (const auto& group : groups_)
    {
        if (std::find(group->clients.begin(), group->clients.end(), client) != group->clients.end())
            return group.get();
    }
    return nullptr;
}

namespace gmpi
{
// Leaving here keeps the service from holding a pointer to a dead client; in mid-tick, the
// membership check then skips it.
TimerClient::~TimerClient()
{
    stopTimer();
}

void TimerClient::startTimer(int periodMs)
{
    TimerService::instance().addClient(this, periodMs);
}

void TimerClient::stopTimer()
{
    TimerService::instance().removeClient(this);
}
} // namespace gmpi
