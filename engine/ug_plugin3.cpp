/*
 * Connects a plugin to the engine in both directions. Calls from the plugin arrive at the host
 * methods, which check their pointers, convert text and pass the work to the base module, the
 * audio master or the shell. In the other direction, HandleUiMsg unpacks messages from the GUI and
 * delivers them along the chain of clones, while Open and ProcessBlock drive the plugin itself.
 * ProcessBlock hands over the events due within a block and advances the module's clock after the
 * plugin has run.
 */
#include "engine/ug_plugin3.h"

#include "core/IWriteableQue.h"
#include "core/NumberUtils.h"
#include "core/QueMessage.h"
#include "core/TextEncoding.h"
#include "core/my_input_stream.h"
#include "engine/IWbAudioMaster.h"
#include "engine/IWbShellDsp.h"
#include "engine/Sdk3Iterators.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "moduledb/Module_Info.h"
#include "moduledb/ProtectedFile2.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int32_t hostVersion = 160000;
constexpr const char16_t* hostName = u"Wirebench";

// Copies the whole text with its terminator, or answers -1 with an empty buffer.
int32_t copyText(std::u16string_view text, int32_t capacity, char16_t* buffer)
{
    if (!buffer || capacity <= 0)
        return gmpi::result::fail;
    // The extra one is the terminator, and the sum is done in 64 bits so that a long text cannot
    // wrap. The nine-character host name fits a capacity of 10; with 9 the caller gets an empty
    // string and a failure, not a cut-off name.
    if (static_cast<int64_t>(text.size()) + 1 > capacity)
    {
        buffer[0] = 0;
        return gmpi::result::fail;
    }
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return gmpi::result::ok;
}

// A null text from the plugin becomes an empty string, because building a string view from null is
// undefined.
std::wstring wideFromPlugin(const char16_t* text)
{
    return text ? fromUtf16(std::u16string_view(text)) : std::wstring();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Host faces

int32_t ug_plugin3Base::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    // Each face is a different base of this object, so the cast to the exact interface has to
    // happen before the pointer becomes void. The unknown id is answered with the IMpHost face.
    if (iid == gmpi::iid::IMpHost || iid == gmpi::iid::IMpUnknown)
        *returnInterface = static_cast<gmpi::IMpHost*>(this);
    else if (iid == gmpi::iid::IGmpiHost)
        *returnInterface = static_cast<gmpi::IGmpiHost*>(this);
    else if (iid == gmpi::iid::IEmbeddedFileSupport)
        *returnInterface = static_cast<gmpi::IEmbeddedFileSupport*>(this);
    else
    {
        *returnInterface = nullptr;
        return gmpi::result::notSupported;
    }
    return gmpi::result::ok;
}

int32_t ug_plugin3Base::setPin(int32_t timeOffset, int32_t pinId, int32_t size, const void* data)
{
    return SendPinValue(timeOffset, pinId, size, data);
}

int32_t ug_plugin3Base::setPinStreaming(int32_t timeOffset, int32_t pinId, int32_t streaming)
{
    return SendPinStreaming(timeOffset, pinId, streaming != 0);
}

// Runs the idle check directly and answers ok whatever that check decides.
int32_t ug_plugin3Base::sleep()
{
    SleepIfIdle(0, 0);
    return gmpi::result::ok;
}

int32_t ug_plugin3Base::sendMessageToGui(int32_t id, int32_t size, const void* data)
{
    if (size < 0 || (size > 0 && !data))
        return gmpi::result::fail;
    IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr;
    gmpi::hosting::IWriteableQue* queue = shell ? shell->GetQueToGui() : nullptr;
    // The 20 bytes are the five header integers. Space must exceed the total: a 100-byte message
    // needs at least 121 free bytes. Checking before the first push means a full queue fails the
    // call without leaving half a message behind.
    if (!queue || static_cast<int64_t>(queue->freeSpace()) <= static_cast<int64_t>(size) + 20)
        return gmpi::result::fail;
    // The third field is the payload length that follows it: the id and the byte count take 8
    // bytes, so 100 bytes of data give 108. HandleUiMsg expects the same layout in the opposite
    // direction.
    const int32_t header[5] = {handle, fourCharCode("sdk"), size + 8, id, size};
    queue->pushData(sizeof(header), header);
    if (size > 0)
        queue->pushData(size, data);
    // Published after both pushes, so header and data go out together.
    queue->publish();
    return gmpi::result::ok;
}

// This form writes through a pointer and fails on null. The overload without arguments supplies
// the value, which is 0 when there is no audio master; that case still counts as success here.
int32_t ug_plugin3Base::getBlockSize(int32_t* size)
{
    if (!size)
        return gmpi::result::fail;
    *size = getBlockSize();
    return gmpi::result::ok;
}

int32_t ug_plugin3Base::getSampleRate(float* sampleRate)
{
    if (!sampleRate)
        return gmpi::result::fail;
    *sampleRate = getSampleRate();
    return gmpi::result::ok;
}

int32_t ug_plugin3Base::getHandle(int32_t* moduleHandle)
{
    if (!moduleHandle)
        return gmpi::result::fail;
    *moduleHandle = handle;
    return gmpi::result::ok;
}

int32_t ug_plugin3Base::getBlockSize()
{
    return audioMaster ? audioMaster->GetBlockSize() : 0;
}

// Answers 0 without an audio master, so code that divides by the rate has to allow for that.
float ug_plugin3Base::getSampleRate()
{
    return audioMaster ? audioMaster->GetSampleRate() : 0.0f;
}

int32_t ug_plugin3Base::getHandle()
{
    return handle;
}

int32_t ug_plugin3Base::getHostName(int32_t capacity, char16_t* name)
{
    return copyText(hostName, capacity, name);
}

int32_t ug_plugin3Base::getHostVersion(int32_t* version)
{
    if (!version)
        return gmpi::result::fail;
    *version = hostVersion;
    return gmpi::result::ok;
}

// Without a shell the name is empty, which still succeeds as long as the buffer has room for the
// terminator.
int32_t ug_plugin3Base::getVendorName(int32_t capacity, char16_t* name)
{
    IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr;
    return copyText(toUtf16(shell ? shell->GetVendorName() : std::wstring()), capacity, name);
}

int32_t ug_plugin3Base::createPinIterator(gmpi::IMpPinIterator** iterator)
{
    if (!iterator)
        return gmpi::result::fail;
    // Calling too early is reported, but the iterator is made all the same.
    if (!(flags & UGF_OPEN))
        ReportMisuse(GetModuleName(false) + L": Can't iterate pins in constructor. use open() method instead.");
    auto* made = new MpPinIterator(this);
    void* answered = nullptr;
    const int32_t result = made->queryInterface(gmpi::iid::IMpUnknown, &answered);
    // Drops the reference held since construction. The query has added one for the caller, who
    // then owns the iterator and must release it.
    made->release();
    *iterator = static_cast<gmpi::IMpPinIterator*>(static_cast<gmpi::IMpUnknown*>(answered));
    return result;
}

int32_t ug_plugin3Base::isPolyphonic(int32_t* polyphonic)
{
    if (!polyphonic)
        return gmpi::result::fail;
    *polyphonic = (flags & UGF_POLYPHONIC) ? 1 : 0;
    return gmpi::result::ok;
}

// Starts from the head of the clone chain, so any clone that asks gets an iterator over the same
// chain.
int32_t ug_plugin3Base::createCloneIterator(void** iterator)
{
    if (!iterator)
        return gmpi::result::fail;
    *iterator = static_cast<gmpi::IMpCloneIterator*>(new Sdk3CloneIterator(cloneHead));
    return gmpi::result::ok;
}

int32_t ug_plugin3Base::allocateSharedMemory(const char16_t* name, void** data, float sampleRate, int32_t sizeBytes,
                                             int32_t* needsFilling)
{
    // A bad request also clears the caller's data pointer where there is one, so no stale address
    // is left in it.
    if (!data || !needsFilling || sizeBytes < 0)
    {
        if (data)
            *data = nullptr;
        return gmpi::result::fail;
    }
    // The rate becomes an integer key: 44100.0 gives 44100 and any fraction is cut off. Clamping
    // comes first because converting a float beyond the int32 range is undefined.
    const int32_t key = static_cast<int32_t>(std::clamp(sampleRate, -2.0e9f, 2.0e9f));
    return ug_base::AllocateSharedMemory(wideFromPlugin(name), data, key, sizeBytes, *needsFilling, false);
}

int32_t ug_plugin3Base::resolveFilename(const char16_t* shortName, int32_t capacity, char16_t* fullPath)
{
    // A path too long for the buffer fails with an empty string, as copyText does not shorten it.
    return copyText(toUtf16(ResolveName(wideFromPlugin(shortName))), capacity, fullPath);
}

int32_t ug_plugin3Base::openProtectedFile(const char16_t* shortName, gmpi::IProtectedFile** file)
{
    if (!file)
        return gmpi::result::fail;
    // A file that cannot be opened leaves null in the caller's pointer along with the failure
    // result.
    ProtectedFile2* opened = ProtectedFile2::open(wideToUtf8(ResolveName(wideFromPlugin(shortName), L"")));
    *file = opened;
    return opened ? gmpi::result::ok : gmpi::result::fail;
}

int32_t ug_plugin3Base::setLatency(int32_t samples)
{
    RecordLatency(samples);
    return gmpi::result::ok;
}

int32_t ug_plugin3Base::resolveFilenameUtf8(const char* shortName, gmpi::IString* fullPath)
{
    return ResolveNameUtf8(shortName, fullPath);
}

int32_t ug_plugin3Base::openFileUtf8(const char* path, gmpi::IProtectedFile2** file)
{
    return OpenFileUtf8(path, file);
}

// ---------------------------------------------------------------------------------------------
// Module side

void ug_plugin3Base::HandleUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    ug_base::HandleUiMsg(msgId, stream, length);
    if (msgId != fourCharCode("sdk"))
        return;

    // Payload: int32 message id, int32 byte count, the bytes. A count that is negative or runs
    // past the payload drops the message.
    int32_t header[2] = {0, -1};
    if (length < static_cast<int32_t>(sizeof(header)))
    {
        // Every early exit below the id check skips the rest of the payload, leaving the stream at
        // the next message. The max keeps a negative length from moving it backwards.
        stream.skip(std::max(length, 0));
        return;
    }
    stream.read(header, sizeof(header));
    const int32_t left = length - static_cast<int32_t>(sizeof(header));
    const int32_t size = header[1];
    // For a length of 20, 12 bytes remain after the header. A count of 12 is accepted and 13 is
    // dropped; a count of 10 is delivered and the 2 spare bytes are skipped.
    if (size < 0 || size > left)
    {
        stream.skip(left);
        return;
    }
    // Copied out once because the stream can be read a single time, while every clone in the loop
    // below needs the same bytes.
    std::vector<char> bytes(static_cast<size_t>(size));
    if (size > 0)
        stream.read(bytes.data(), size);
    stream.skip(left - size);

    // Goes from this module to the end of the chain, so clones that come before it are not
    // reached. Modules of another class are passed over.
    for (ug_base* module = this; module; module = module->nextClone)
    {
        auto* host = dynamic_cast<ug_plugin3Base*>(module);
        if (!host)
            continue;
        // A sleeping module is woken before delivery so that it can act on the message. A
        // suspended one is not woken but still receives it.
        if (host->sleeping && !host->IsSuspended())
            host->Wake();
        host->DeliverGuiMessage(header[0], size, bytes.data());
    }
}

// ---------------------------------------------------------------------------------------------
// The two forms

template <class Interface> int32_t ug_plugin3<Interface>::Open()
{
    ug_base::Open();
    // A module without a plugin reports failure, yet the base is opened and the buffer offset set
    // in either case.
    const int32_t result = plugin ? plugin->open() : gmpi::result::fail;
    SetBufferOffset(0);
    return result;
}

template <class Interface> void ug_plugin3<Interface>::ProcessBlock(int32_t bufferOffset, int32_t sampleFrames)
{
    const int64_t end = clock + sampleFrames;
    // Takes the events due in this block off the module's queue; this method owns the list until
    // FreeEvents. They are taken even when there is no plugin, so they do not pile up.
    gmpi::MpEvent* due = TakeDueEvents(end);
    // Buffer positions are set again just when the offset differs from the last one used, which
    // spares the work on repeated blocks.
    if (bufferOffset != blockOffset)
        SetBufferOffset(bufferOffset);
    if (plugin)
        plugin->process(sampleFrames, due);
    // Advanced after process, so calls the plugin makes while processing still see the clock at
    // the start of the block.
    clock = end;
    // Freed after process has returned, as the plugin reads the list during the call. It must not
    // keep pointers to these events.
    FreeEvents(due);
}

// The template's members are defined in this source file, so each interface in use needs an
// instantiation here; another one would fail to link.
template class ug_plugin3<gmpi::IMpPlugin2>;
template class ug_plugin3<gmpi::IMpPlugin>;
