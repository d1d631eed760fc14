// Voice allocation: notes on and off, stealing, mono note priority, glide, pedals, suspension.

#include "engine/IWbAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/VoiceList.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>

namespace
{
// When one of these bits is set, the mode word is read as flags: 0x1000 means mono and 0x2000
// means retrigger. With none set, the low three bits alone decide both.
constexpr int32_t newFormBits = 0x800 | 0x1000 | 0x2000;
constexpr int32_t glideEveryNote = 0x10000;
constexpr int32_t constantTimeGlide = 0x40000;

bool isValidKey(int32_t key)
{
    return key >= 0 && key < hasMidiTuning::keyCount;
}
} // namespace

bool VoiceList::IsMonoMode(int32_t mode)
{
    if (mode & newFormBits)
        return (mode & 0x1000) != 0;
    return (mode & 7) == 4 || (mode & 7) == 5;
}

bool VoiceList::IsRetriggerMode(int32_t mode)
{
    if (mode & newFormBits)
        return (mode & 0x2000) != 0;
    return (mode & 7) == 5;
}

void VoiceList::PushNoteStack(int32_t key)
{
    // The stack is a ring of 16. From -1 the first push lands in slot 0, and a seventeenth push
    // overwrites the oldest entry.
    noteStackTop = (noteStackTop + 1) % 16;
    noteStack[noteStackTop] = static_cast<int8_t>(key);
}

void VoiceList::NoteOn(int64_t time, int32_t key, int32_t voiceIndex)
{
    if (!isValidKey(key))
        return;
    if (!keyHeld[key])
    {
        keyHeld[key] = 1;
        ++heldCount;
    }
    PushNoteStack(key);

    const int32_t mode = AllocationMode();
    if (IsMonoMode(mode))
    {
        const int32_t priority = NotePriority(mode);
        // Priority 1 favours the lowest key. With 60 held, pressing 64 ends here: 64 is marked as
        // held but stays silent, and NoteOff can bring it in when 60 is released.
        if (priority == 1 && std::any_of(keyHeld, keyHeld + key, [](uint8_t held) { return held != 0; }))
            return;
        if (priority == 2 && std::any_of(keyHeld + key + 1, keyHeld + keyCount, [](uint8_t held) { return held != 0; }))
            return;
    }
    // One queue entry per key: NoteOff removes a single entry, so a second one would still start
    // after the key is up.
    if (!keyQueued[key])
    {
        pendingNotes.push_back({key, voiceIndex, true});
        keyQueued[key] = 1;
    }
    StartPendingNotes(time);
}

void VoiceList::StartPendingNotes(int64_t time)
{
    int32_t idle = 0;
    for (size_t i = 1; i < size(); ++i)
        if ((*this)[i]->state != Voice::active)
            ++idle;
    while (!pendingNotes.empty())
    {
        const PendingNote note = pendingNotes.front();
        // A note that failed once comes back with allowSteal false, so it waits for its fading
        // victim instead of taking another voice on every retry. When all voices are active again
        // there is no fade to wait for, and it may steal once more.
        if (!StartNote(time, note.key, note.voiceIndex, note.allowSteal || idle <= 0))
        {
            pendingNotes.front().allowSteal = false;
            return;
        }
        keyQueued[note.key] = 0;
        pendingNotes.erase(pendingNotes.begin());
        --idle;
    }
}

bool VoiceList::StartNote(int64_t time, int32_t key, int32_t voiceIndex, bool allowSteal)
{
    // Voice 0 holds the shared modules; without voices of its own a container plays no note.
    if (size() < 2)
        return false;
    const int32_t mode = AllocationMode();
    const bool legatoNoRetrigger = IsMonoMode(mode) && !IsRetriggerMode(mode);
    // lastKey goes back to -1 when that key is released, so in legato mode the first note of a
    // phrase triggers and the overlapping ones do not.
    const bool trigger = !(legatoNoRetrigger && lastKey != -1);
    Voice* voice = nullptr;
    if (voiceIndex < 0)
        voice = AllocateVoice(time, key, mode, allowSteal);
    else
        voice = (*this)[std::min(static_cast<size_t>(voiceIndex), size() - 1)];
    if (!voice)
        return false;
    lastKey = key;
    StartVoice(time, voice, key, trigger, heldCount > 1);
    return true;
}

Voice* VoiceList::AllocateVoice(int64_t time, int32_t key, int32_t mode, bool allowSteal)
{
    if (size() < 2)
        return nullptr;
    if (IsMonoMode(mode))
        return (*this)[1];

    const int32_t count = VoiceCount();
    // A stolen voice is not free: it becomes available once SuspendVoice has put it to sleep.
    auto isFree = [](const Voice* v)
    { return v->state == Voice::suspended || (v->state == Voice::active && v->key < 0); };

    // The search starts one voice further on at each call and skips voice 0. With four entries it
    // goes 1, 2, 3, 1; if that voice is busy, the lowest free index is taken.
    if (++roundRobin >= count)
        roundRobin = 1;
    Voice* candidate = isFree((*this)[roundRobin]) ? (*this)[roundRobin] : nullptr;
    for (int32_t i = 1; !candidate && i < count; ++i)
        if (isFree((*this)[i]))
            candidate = (*this)[i];

    // The low three bits decide about voices already on this key: 0 reuses one, 1 makes one the
    // victim, 2 marks them released at half level, and 3 limits their number further down.
    const int32_t stealMode = mode & 7;
    Voice* victim = nullptr;
    for (int32_t i = 1; i < count; ++i)
    {
        Voice* v = (*this)[i];
        if (v->state != Voice::active || v->key != key)
            continue;
        if (stealMode == 0)
            candidate = v;
        else if (stealMode == 1)
            victim = v;
        else if (stealMode == 2)
        {
            if (v->offTime == Voice::never)
                v->offTime = time;
            SetVoiceActiveAndId(time, v, 0.5f, -1);
        }
    }

    // perKey and total describe the moment after the note has started. The loop leaves the
    // candidate out and it is added once below under the new key, so a reused voice is not counted
    // twice.
    uint8_t perKey[keyCount] = {};
    int32_t total = 0;
    for (int32_t i = 1; i < count; ++i)
    {
        const Voice* v = (*this)[i];
        if (v != candidate && v->state == Voice::active && isValidKey(v->key))
        {
            ++perKey[v->key];
            ++total;
        }
    }
    if (candidate)
    {
        ++perKey[key];
        ++total;
    }

    if (stealMode == 3 && perKey[key] >= 3)
    {
        // A fourth voice on one key: the quietest one that has sounded for 200 ms fades to half.
        const int64_t startedBefore = time - static_cast<int64_t>(0.2f * SampleRate());
        Voice* quietest = nullptr;
        float lowest = 100.0f;
        for (int32_t i = 1; i < count; ++i)
        {
            Voice* v = (*this)[i];
            if (v->state == Voice::active && v->key == key && v->activeLevel == 1.0f && v->onTime <= startedBefore &&
                v->peak < lowest)
            {
                lowest = v->peak;
                quietest = v;
            }
        }
        if (quietest)
            SetVoiceActiveAndId(time, quietest, 0.5f, -1);
    }

    if (!victim)
    {
        // total includes the new note. With polyphony 8 and seven other voices sounding it is 8
        // and the note starts; with eight sounding it is 9 and a victim is needed.
        if (polyphony >= total && candidate)
        {
            candidate->peak = 1.0f;
            candidate->silentSince = Voice::never;
            return candidate;
        }
        // Released voices go before held ones; within each, the highest score, lowest index on ties.
        const float rate = SampleRate();
        float bestReleased = -100.0f;
        float bestHeld = -100.0f;
        Voice* released = nullptr;
        Voice* held = nullptr;
        for (int32_t i = 1; i < count; ++i)
        {
            Voice* v = (*this)[i];
            if (v == candidate || v->state != Voice::active || !isValidKey(v->key))
                continue;
            const float age = static_cast<float>(time - v->onTime) / rate;
            // Quiet, old and doubled notes score high, very young ones low. Peak 0.2 after 1 s,
            // alone on its key: 0.8 - 0 + 0.1 + 0 = 0.9. The same peak after 0.1 s: 0.8 - 0.25 +
            // 0.01 = 0.56, so the older voice goes first.
            const float score = 1.0f - std::min(v->peak, 1.0f) - 0.5f * std::max(1.0f - 5.0f * age, 0.0f) +
                                std::min(0.1f * age, 0.5f) +
                                std::min(0.1f * static_cast<float>(perKey[v->key] - 1), 1.0f);
            if (v->offTime != Voice::never)
            {
                if (score > bestReleased)
                {
                    bestReleased = score;
                    released = v;
                }
            }
            else if (v->onTime < time && score > bestHeld)
            {
                // Held voices that started at this very time are passed over, so the notes of one
                // chord do not steal from each other.
                bestHeld = score;
                held = v;
            }
        }
        victim = released ? released : held;
        if (!victim)
            return nullptr;
    }

    Voice* result = nullptr;
    // In mode 3 without a free voice, the victim itself goes to the new note at once. Otherwise
    // the victim fades, and the note starts on the candidate or waits.
    if (candidate || stealMode != 3)
    {
        if (allowSteal)
        {
            const int64_t offAt = victim->onTime == time ? time + 1 : time;
            // Leaving the active state takes the voice out of later counts and victim searches.
            // SetVoiceActive then stamps offTime, without which SuspendVoice would refuse the
            // voice.
            victim->state = Voice::stolen;
            SetVoiceActive(offAt, victim, candidate ? 0.0f : -1.0f);
        }
        result = candidate; // none: the note waits until the victim is suspended
    }
    else
    {
        result = victim;
    }
    if (result)
    {
        result->peak = 1.0f;
        result->silentSince = Voice::never;
    }
    return result;
}

void VoiceList::StartVoice(int64_t time, Voice* voice, int32_t key, bool trigger, bool glide)
{
    // A voice that is already playing a key keeps its level, so SendLevel sends nothing; a free or
    // stolen one goes to full level.
    float level = voice->activeLevel;
    if (voice->state != Voice::active || voice->key < 0)
    {
        level = 1.0f;
        if (voice->state == Voice::suspended)
            for (ug_base* module : voice->modules)
                module->Resume();
    }
    voice->offTime = Voice::never;
    voice->key = static_cast<int16_t>(key);
    voice->onTime = time;
    voice->sostenutoLatched = false;
    voice->state = Voice::active;
    SetVoiceActiveAndId(time, voice, level, key);

    // Converts the table entry to volts: an entry of 0 gives -0.75, and 196608 more adds one volt.
    // The mask keeps the index between 0 and 127.
    const float pitch = static_cast<float>(tuningTable[key & 0x7F]) * 5.086263e-6f - 0.75f;
    const int32_t mode = AllocationMode();
    bool glided = false;
    if ((glide || (mode & glideEveryNote)) && glidePitch >= -999.0f && portamento > 0.0f)
    {
        // speed is a number of samples. At 48000 Hz, portamento 5 gives 10 to the power -1, or 0.1
        // s, so 4800 samples. One sample or less counts as no glide.
        const float speed = SampleRate() * std::pow(10.0f, portamento * 0.4f - 3.0f);
        if (speed > 1.0f)
        {
            // Carry on from wherever the running glide has got to.
            glidePitch += static_cast<float>(time - glideStartTime) * glideRate;
            // A glide that ended some time ago would be carried past its target; the clamp brings
            // it back to the pitch it reached.
            if ((glideRate > 0.0f && glidePitch > glideTarget) || (glideRate < 0.0f && glidePitch < glideTarget))
                glidePitch = glideTarget;
            // With speed 4800, a jump of 2 volts takes 4800 samples at constant time. The other
            // form moves one volt per 4800 samples, so the same jump takes 9600.
            if (mode & constantTimeGlide)
                glideRate = (pitch - glidePitch) / speed;
            else
                glideRate = (pitch <= glidePitch ? -1.0f : 1.0f) / speed;
            glided = true;
        }
    }
    if (!glided)
    {
        glidePitch = pitch;
        glideRate = 0.0f;
    }
    glideTarget = pitch;
    glideStartTime = time;

    const int32_t n = voice->index;
    SendFloat(hcVoiceGlideStartPitch, time, n, glidePitch);
    SendFloat(hcVoicePitch, time, n, pitch);
    if (trigger)
    {
        triggerCount += 1.0f;
        SendFloat(hcVoiceTrigger, time, n, triggerCount);
    }
    SendFloat(hcVoiceVelocityKeyOn, time, n, velocity[key & 0x7F] * 10.0f);
    SendFloat(hcVoiceGate, time, n, 1.0f);
}

void VoiceList::NoteOff(int64_t time, int32_t key)
{
    if (!isValidKey(key))
        return;
    // A note still waiting for a voice is dropped here, or it would start after its key went up.
    if (keyQueued[key])
    {
        keyQueued[key] = 0;
        auto queued = std::find_if(pendingNotes.begin(), pendingNotes.end(),
                                   [key](const PendingNote& note) { return note.key == key; });
        if (queued != pendingNotes.end())
            pendingNotes.erase(queued);
    }
    if (keyHeld[key])
    {
        keyHeld[key] = 0;
        --heldCount;
    }
    if (lastKey == key)
        lastKey = -1;

    const int32_t mode = AllocationMode();
    if (!IsMonoMode(mode))
    {
        ReleaseKey(time, key);
        return;
    }

    const int32_t priority = NotePriority(mode);
    int32_t resume = -1;
    if (noteStackTop >= 0 && noteStack[noteStackTop] == key)
    {
        // Walk back through the keys pressed before this one to the newest still held.
        for (int32_t steps = 0; steps < 16; ++steps)
        {
            noteStackTop = (noteStackTop + 15) % 16;
            const int32_t entry = noteStack[noteStackTop];
            noteStack[noteStackTop] = -1;
            if (entry < 0)
                break;
            if (keyHeld[entry])
            {
                if (priority == 3)
                    resume = entry;
                break;
            }
        }
    }
    if (priority == 0)
    {
        ReleaseKey(time, key);
        return;
    }
    if (priority == 1)
    {
        // The lowest held key takes over only if it lies above the released one. With 60 and 64
        // down, releasing 60 brings in 64; releasing 64 does not restart 60, which already has the
        // voice.
        const auto lowest = std::find(keyHeld, keyHeld + keyCount, 1);
        if (lowest != keyHeld + keyCount && lowest - keyHeld > key)
            resume = static_cast<int32_t>(lowest - keyHeld);
    }
    else if (priority == 2)
    {
        for (int32_t k = keyCount - 1; k >= 0; --k)
            if (keyHeld[k])
            {
                if (k < key)
                    resume = k;
                break;
            }
    }
    if (resume < 0)
    {
        ReleaseKey(time, key);
        return;
    }

    PushNoteStack(resume);
    lastKey = resume;
    Voice* voice = AllocateVoice(time, resume, mode, true);
    if (!voice)
        return;
    voice->activeLevel = 1.0f;
    StartVoice(time, voice, resume, !(IsMonoMode(mode) && !IsRetriggerMode(mode)), true);
}

Voice* VoiceList::FindVoiceForKey(int32_t key)
{
    Voice* best = nullptr;
    for (size_t i = 1; i < size(); ++i)
    {
        Voice* v = (*this)[i];
        if (v->key != key)
            continue;
        // A held voice wins at once. Among the rest an active voice beats an inactive one, then
        // the latest release wins; a suspended voice has offTime 0 and cannot win that last
        // comparison.
        if (v->offTime == Voice::never)
            return v;
        const bool active = v->state == Voice::active;
        const bool bestActive = best && best->state == Voice::active;
        if (!best || (active && !bestActive) || (active == bestActive && v->offTime > 0 && v->offTime > best->offTime))
            best = v;
    }
    return best;
}

void VoiceList::ReleaseKey(int64_t time, int32_t key)
{
    if (key & 0x8000)
    {
        for (size_t i = 1; i < size(); ++i)
            SetVoiceActive(time, (*this)[i], 0.0f);
        return;
    }
    for (size_t i = 1; i < size(); ++i)
    {
        Voice* v = (*this)[i];
        // Records the release time alone: the voice keeps its state and level, and no host control
        // is sent from here.
        if (v->key == key && v->state == Voice::active && v->offTime == Voice::never)
            v->offTime = time;
    }
}

void VoiceList::ReleaseKeyNow(int64_t time, int32_t key)
{
    std::bitset<256> released;
    for (size_t i = 1; i < size() && i < released.size(); ++i)
    {
        Voice* v = (*this)[i];
        if (v->key != key || v->state != Voice::active)
            continue;
        const bool wasSilent = v->activeLevel == 0.0f;
        v->activeLevel = 0.0f;
        v->state = Voice::stolen;
        v->offTime = time;
        if (!wasSilent)
            SendFloat(hcVoiceActive, time, v->index, 0.0f);
        released.set(i);
    }
    for (size_t i = 1; i < size() && i < released.size(); ++i)
        if (released.test(i))
        {
            Voice* v = (*this)[i];
            NoteOff(time, v->key);
            v->offTime = time;
        }
}

void VoiceList::SetSostenuto(bool on, int64_t time)
{
    if (!owner || owner->sostenuto == on)
        return;
    owner->sostenuto = on;
    for (size_t i = 1; i < size(); ++i)
    {
        Voice* v = (*this)[i];
        // The pedal catches the voices held at full level at this moment. Notes started later are
        // not latched, because StartVoice clears the mark.
        if (on && v->offTime == Voice::never && v->activeLevel == 1.0f)
        {
            v->sostenutoLatched = true;
            SendFloat(hcSostenutoPedal, time, v->index, 10.0f);
        }
        else if (!on && v->sostenutoLatched)
        {
            v->sostenutoLatched = false;
            SendFloat(hcSostenutoPedal, time, v->index, 0.0f);
        }
    }
}

void VoiceList::SendLevel(int64_t time, Voice* voice, float level)
{
    if (level <= -10.0f)
        return;
    if (level != voice->activeLevel)
    {
        voice->activeLevel = level;
        SendFloat(hcVoiceActive, time, voice->index, level);
    }
}

void VoiceList::SetVoiceActive(int64_t time, Voice* voice, float level)
{
    SendLevel(time, voice, level);
    // Stamped even when the level did not change; SetVoiceActiveAndId, by contrast, leaves offTime
    // alone.
    voice->offTime = time;
}

void VoiceList::SetVoiceActiveAndId(int64_t time, Voice* voice, float level, int32_t id)
{
    SendLevel(time, voice, level);
    if (id >= 0)
        SendHostControl(hcVoiceVirtualVoiceId, time, voice->index, sizeof(id), &id);
}

void VoiceList::OnVoiceHostControl(int32_t hostControl, int32_t value)
{
    if (hostControl == hcVoiceAllocationMode)
        allocationMode = value;
    else if (hostControl == hcPortamento)
        portamento = static_cast<float>(value);
}

void VoiceList::OnVoiceHostControl(int32_t hostControl, float value)
{
    if (hostControl == hcVoiceAllocationMode)
        allocationMode = static_cast<int32_t>(value);
    else if (hostControl == hcPortamento)
        portamento = value;
}

void VoiceList::SuspendVoice(int64_t time, int32_t voiceIndex)
{
    (void)time;
    if (voiceIndex < 1 || voiceIndex >= VoiceCount())
        return;
    Voice* voice = (*this)[voiceIndex];
    // A voice that has been started again since its release counts as held and must not be put to
    // sleep.
    if (voice->offTime == Voice::never)
        return;
    // Differs from the levels the allocator sends (1, 0.5, 0 and -1), so the next StartVoice sees
    // a change and sends level 1.
    voice->activeLevel = -5.0f;
    for (ug_base* module : voice->modules)
        if (!(module->flags & UGF_OVERSAMPLER_NEEDS_AUTOMATOR_MIDI))
        {
            if (module->audioMaster)
                module->audioMaster->SleepModule(module);
            module->flags |= UGF_SUSPENDED;
        }
    voice->state = Voice::suspended;
    voice->offTime = 0;
    // The freed voice may be what the first waiting note needs. The container is asked to start it
    // later, not from within this call.
    if (!pendingNotes.empty() && owner)
        owner->StartPendingNotesLater();
}

void VoiceList::KeyDown(ug_container*, int64_t time, int32_t key, int32_t keyVelocity)
{
    if (!isValidKey(key))
        return;
    if (keyVelocity >= 0)
        velocity[key] = std::min(static_cast<float>(keyVelocity) / 127.0f, 1.0f);
    NoteOn(time, key, -1);
}

void VoiceList::KeyUp(ug_container*, int64_t time, int32_t key)
{
    NoteOff(time, key);
}

Voice* VoiceList::FindVoiceForKey(ug_container*, int32_t key)
{
    return FindVoiceForKey(key);
}

void VoiceList::SetAllocatorHostControl(ug_container*, int32_t hostControl, const void* data, int32_t size)
{
    if (!data || size != 4)
        return;
    if (hostControl == hcVoiceAllocationMode)
    {
        int32_t mode = 0;
        std::memcpy(&mode, data, sizeof(mode));
        OnVoiceHostControl(hostControl, mode);
    }
    else if (hostControl == hcPortamento)
    {
        float value = 0.0f;
        std::memcpy(&value, data, sizeof(value));
        OnVoiceHostControl(hostControl, value);
    }
}
