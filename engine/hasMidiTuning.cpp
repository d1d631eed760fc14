/*
 * Keeps a pitch for each MIDI key and updates it from tuning messages. ApplyTuningSysex() picks
 * the layout by the format byte and passes each key's three bytes to one helper, which filters and
 * stores the value; other formats change nothing.
 */
#include "engine/hasMidiTuning.h"

namespace
{
int32_t tuningValue(const uint8_t* bytes)
{
    // Semitone first, then a 14-bit fraction: 60, 64, 0 gives 991232, which is 60.5 semitones.
    return ((bytes[0] & 0x7F) * 128 + (bytes[1] & 0x7F)) * 128 + (bytes[2] & 0x7F);
}
} // namespace

hasMidiTuning::hasMidiTuning()
{
    for (int32_t key = 0; key < keyCount; ++key)
        tuningTable[key] = key * unitsPerSemitone;
}

void hasMidiTuning::ApplyTuningSysex(int64_t time, const uint8_t* message, int32_t size)
{
    if (!message || size < 5)
        return;

    auto apply = [&](int32_t key, const uint8_t* bytes, bool notify)
    {
        if (key < 0 || key >= keyCount)
            return;
        const int32_t value = tuningValue(bytes);
        // Three 7F bytes mean keep the key as it is; a value equal to the stored one is dropped
        // too.
        if (value == noChange || value == tuningTable[key])
            return;
        tuningTable[key] = value;
        if (notify)
            OnKeyTuningChanged(time, key, value);
    };

    const uint8_t format = message[4];
    switch (format)
    {
    case 1: // bulk dump
    case 4: // bulk dump with bank
    {
        const int32_t first = format == 1 ? 22 : 23;
        // A truncated dump changes only the keys whose three bytes arrived.
        for (int32_t key = 0; key < keyCount && first + key * 3 + 3 <= size; ++key)
            apply(key, message + first + key * 3, true);
        break;
    }
    case 2: // single-note change
    case 7: // single-note change with bank
    {
        const int32_t countAt = format == 2 ? 6 : 7;
        if (countAt >= size)
            return;
        const int32_t count = message[countAt];
        // An entry is four bytes: the key, then its value.
        for (int32_t i = 0; i < count; ++i)
        {
            const int32_t at = countAt + 1 + i * 4;
            if (at + 4 > size)
                break;
            apply(message[at], message + at + 1, format == 2);
        }
        break;
    }
    default:
        break;
    }
}
