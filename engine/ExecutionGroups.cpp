#include "engine/ExecutionGroups.h"

#include "engine/UPlug.h"
#include "engine/ug_base.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

namespace
{
ug_base* moduleAt(const std::vector<RunListEntry>& list, size_t i)
{
    return list[i].module()->asModule;
}

// The list index of a module that feeds `module`, or -1 when the source is not in the list.
template <class Visit> void forEachSource(const std::vector<RunListEntry>& list, const ug_base* module, Visit visit)
{
    for (const UPlug* input : module->plugs)
    {
        if (input->direction != DR_IN)
            continue;
        for (const UPlug* source : input->connections)
        {
            const ug_base* owner = source ? source->owner : nullptr;
            const int32_t index = owner ? owner->runIndex : -1;
            const bool listed = index >= 0 && static_cast<size_t>(index) < list.size() &&
                                list[static_cast<size_t>(index)].module() == owner;
            visit(listed ? index : -1);
        }
    }
}

bool sameLaneClass(const ug_base* a, const ug_base* b)
{
    return a && b && a->laneRoutines && a->laneRoutines == b->laneRoutines;
}
} // namespace

std::vector<int32_t> findLaneGroups(const std::vector<RunListEntry>& list)
{
    const auto n = static_cast<int32_t>(list.size());
    std::vector<int32_t> ends(list.size(), 0);
    for (int32_t head = 0; head < n;)
    {
        ug_base* first = moduleAt(list, static_cast<size_t>(head));
        int32_t end = head + 1;
        while (end < n && sameLaneClass(first, moduleAt(list, static_cast<size_t>(end))))
        {
            // A member fed by an earlier member would read its output before it is rendered.
            bool fedByMember = false;
            forEachSource(list, moduleAt(list, static_cast<size_t>(end)),
                          [&](int32_t source) { fedByMember |= source >= head && source < end; });
            if (fedByMember)
                break;
            ++end;
        }
        if (end - head >= 2)
            ends[static_cast<size_t>(head)] = end;
        head = end;
    }
    return ends;
}

bool groupMembersIndependent(const std::vector<RunListEntry>& list, size_t head, size_t end)
{
    bool independent = true;
    for (size_t i = head; i < end && independent; ++i)
    {
        const ug_base* m = moduleAt(list, i);
        if (!m || !m->pinsOnly)
            return false;
        // Either direction: a wire from a later member is a loop read one block late.
        forEachSource(list, m,
                      [&](int32_t source)
                      {
                          if (source >= 0 && static_cast<size_t>(source) >= head && static_cast<size_t>(source) < end)
                              independent = false;
                      });
    }
    return independent;
}

void clusterRunList(std::vector<RunListEntry>& list)
{
    const size_t n = list.size();
    if (n < 3)
        return;

    // Which modules may move: those of a class that talks through pins alone, outside voices,
    // with every source listed before them. A wire from a later module (a loop that some module
    // breaks by reading the previous block) pins both ends.
    std::vector<char> movable(n, 0);
    for (size_t i = 0; i < n; ++i)
    {
        const ug_base* m = moduleAt(list, i);
        movable[i] = m && m->pinsOnly && !m->IsPolyphonic() && !(m->flags & UGF_RUN_LAST);
    }
    for (size_t i = 0; i < n; ++i)
        if (const ug_base* m = moduleAt(list, i))
            forEachSource(list, m,
                          [&](int32_t source)
                          {
                              if (source < 0 || static_cast<size_t>(source) >= i)
                              {
                                  movable[i] = 0;
                                  if (source >= 0)
                                      movable[static_cast<size_t>(source)] = 0;
                              }
                          });

    // Groups the list holds already stay whole: their members share one level.
    const std::vector<int32_t> existing = findLaneGroups(list);
    std::vector<size_t> unitHead(n);
    for (size_t i = 0; i < n;)
    {
        const size_t end = existing[i] > 0 ? static_cast<size_t>(existing[i]) : i + 1;
        for (size_t k = i; k < end; ++k)
            unitHead[k] = i;
        i = end;
    }

    // Level: one more than the highest level of the module's sources; modules that do not move
    // also come after the previous module that does not move.
    std::vector<int32_t> level(n, 0);
    int32_t fixedLevel = -1;
    for (size_t i = 0; i < n;)
    {
        const size_t head = unitHead[i];
        size_t end = head + 1;
        while (end < n && unitHead[end] == head)
            ++end;
        int32_t unitLevel = 0;
        bool fixed = false;
        for (size_t k = head; k < end; ++k)
        {
            fixed |= !movable[k];
            if (const ug_base* m = moduleAt(list, k))
                forEachSource(list, m,
                              [&](int32_t source)
                              {
                                  if (source >= 0 && static_cast<size_t>(source) < head)
                                      unitLevel = std::max(unitLevel, level[static_cast<size_t>(source)] + 1);
                              });
        }
        if (fixed)
        {
            unitLevel = std::max(unitLevel, fixedLevel + 1);
            fixedLevel = unitLevel;
        }
        for (size_t k = head; k < end; ++k)
            level[k] = unitLevel;
        i = end;
    }

    // Within a level, modules of one lane class gather at the place of the first of them.
    std::vector<size_t> key(n);
    std::map<std::pair<int32_t, const void*>, size_t> firstOfClass; // (level, lane class) -> first index
    for (size_t i = 0; i < n; ++i)
    {
        key[i] = i;
        const ug_base* m = moduleAt(list, i);
        if (!m || !m->laneRoutines)
            continue;
        key[i] = firstOfClass.try_emplace({level[i], static_cast<const void*>(m->laneRoutines)}, i).first->second;
    }

    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b)
                     {
                         if (level[a] != level[b])
                             return level[a] < level[b];
                         return key[a] < key[b];
                     });

    std::vector<RunListEntry> arranged;
    arranged.reserve(n);
    for (size_t i : order)
        arranged.push_back(list[i]);
    list.swap(arranged);
    for (size_t i = 0; i < n; ++i)
        list[i].module()->runIndex = static_cast<int32_t>(i);
}
