/*
 * Writes one or two audio inputs to a WAVE file, by way of a staging buffer. A file name arriving
 * in the first samples of the run opens the target, writes a blank header and picks the process
 * routine for the format and channel count. That routine fills the staging buffer, Flush moves it
 * to the stream, and Finalise writes the real header and hands the finished file to the run object
 * shared with other recorders. The same object collects each recorder's time limit and failure,
 * which decides when the engine is asked to stop. Close finalises first and then leaves the run.
 */
#include "modules/io/ug_wave_recorder.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "engine/ConsoleLineMessage.h"
#include "engine/EngineModuleRegistration.h"
#include "engine/IWbAudioMaster.h"
#include "engine/IWbShellDsp.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ProgramFolders.h"
#include "modules/io/RunRecordings.h"
#include "modules/io/WaveFileHint.h"
#include "platform/Folder.h"
#include "platform/StopRequest.h"
#include "platform/TargetKind.h"
#include "platform/WholeFileWrite.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <fcntl.h>
#include <locale>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// These follow the order in which ListPins adds the pins; Open and OnPlugStateChange find their
// pins by them, so both lists must change together.
enum Plug : int32_t
{
    plugLeft = 0,
    plugRight = 1,
    plugFileName = 2,
};

// A name that arrives from this sample on finds the run under way: it only asks for a restart.
constexpr int64_t namingEnd = 6;

// Whole run times of every recording of the process that reported statistics.
std::vector<double>& runTimes()
{
    // Built at the first call and kept until the process ends, so the mean and median of a later
    // run take in the earlier ones.
    static std::vector<double> times;
    return times;
}

int64_t steadyNanoseconds()
{
    // The steady clock does not jump when the system time is set, so a difference of two readings
    // is a true duration.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// " (" + the system's text for the error + ")", or nothing when there is no error.
std::wstring errorSuffix(int error)
{
    if (error == 0)
        return {};
    char buffer[256] = {};
    // This form of strerror_r returns the text, which may lie outside the buffer, so the returned
    // pointer is used and not the buffer itself.
    const char* text = strerror_r(error, buffer, sizeof(buffer));
    return L" (" + utf8ToWide(text && *text ? text : "Unknown error") + L")";
}

constexpr int64_t mebibyte = 1 << 20;
constexpr int64_t defaultReserveMebibytes = 64;

// Gives the bytes of disk space a recording must leave free. Unset, empty or malformed text gives
// the default of 64 MB; "0" is accepted and reserves nothing.
int64_t diskReserveFromEnvironment()
{
    const char* text = std::getenv("WIREBENCH_DISK_RESERVE_MB");
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge number, so
    // the text must begin with a digit.
    if (!text || *text < '0' || *text > '9')
        return defaultReserveMebibytes * mebibyte;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Anything after the digits, as in "64MB", makes the whole value count as malformed.
    if (*end != '\0')
        return defaultReserveMebibytes * mebibyte;
    // More than any file system has: nothing may be written.
    if (errno == ERANGE || value >= static_cast<unsigned long long>(INT64_MAX / mebibyte / 4))
        return INT64_MAX / 4;
    // The bound above keeps this product below a quarter of INT64_MAX, so HasRoom can add its
    // buffer sizes without overflow.
    return static_cast<int64_t>(value) * mebibyte;
}

// Rounds down to whole units: 1.9 MB reads as "1".
std::wstring mebibytesText(int64_t bytes)
{
    return std::to_wstring(bytes / mebibyte);
}

// Whether a recording may take the place of the file the writer found at its target: a WAVE
// file. A document chooses the name, and nothing else a user keeps there is ever replaced by
// sound. What is looked at is the very file the writer would replace, opened from the folder it
// holds, and only that file is replaced.
bool isWaveFile(const wb::platform::Descriptor& earlier)
{
    if (!earlier.valid())
        return false;
    char head[12] = {};
    // pread takes its own offset and leaves the descriptor's position alone. A file shorter than
    // 12 bytes gives a short count and is refused.
    if (::pread(earlier.get(), head, sizeof(head), 0) != static_cast<ssize_t>(sizeof(head)))
        return false;
    const bool riff =
        std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0 || std::memcmp(head, "RF64", 4) == 0;
    // Bytes 4 to 7 hold the file's size and may be anything; the form type follows them at offset
    // 8.
    return riff && std::memcmp(head + 8, "WAVE", 4) == 0;
}

// Why the run's recordings could not be put in place, naming the file.
std::wstring placingFailure(const wb::platform::ReplaceFailure& failure)
{
    std::wstring text =
        L"Could not put the recording '" + fromFileSystemPath(failure.file) + L"' in place" +
        (failure.reason.empty() ? errorSuffix(failure.error) : L" (" + utf8ToWide(failure.reason) + L")");
    // An empty list means that whatever had been replaced was put back, so one short clause is
    // enough.
    if (failure.notRestored.empty())
        return text + L"; no earlier file was replaced";
    // Three cases get their own wording: a file written over in place, a new file that could not
    // be removed, and an earlier file that now lives under another name. Within the first, a
    // non-empty reason selects the text that speaks of another program.
    for (const wb::platform::NotRestored& earlier : failure.notRestored)
        if (earlier.inPlace)
            text += L"; the earlier '" + fromFileSystemPath(earlier.file) + L"', written over in place, " +
                    (earlier.reason.empty() ? L"could not be put back" + errorSuffix(earlier.error)
                                            : L"was not put back (" + utf8ToWide(earlier.reason) + L")") +
                    (earlier.reason.empty() ? L" and is left part-written" : L" and is left as that program left it") +
                    (earlier.keptAs.empty()
                         ? std::wstring()
                         : L"; its earlier bytes are kept in '" + fromFileSystemPath(earlier.keptAs) + L"'" +
                               (earlier.reason.empty()
                                    ? L", and the next run of this program by a user who may write it puts them back"
                                    : L""));
        else if (earlier.keptAs.empty())
            text += L"; the new '" + fromFileSystemPath(earlier.file) +
                    L"', which had no earlier file, could not be taken away again" + errorSuffix(earlier.error) +
                    L" and stays";
        else
            text += L"; the earlier '" + fromFileSystemPath(earlier.file) + L"' could not be put back" +
                    errorSuffix(earlier.error) + L" and is kept as '" + fromFileSystemPath(earlier.keptAs) + L"'";
    return text;
}

// Stores the low 16 bits with the least significant byte first, as WAVE requires, whatever the
// byte order of the machine.
void put16(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    // 0x12345678 is stored as 78 56 34 12.
    put16(at, value & 0xffff);
    put16(at + 2, value >> 16);
}
} // namespace

ug_wave_recorder::ug_wave_recorder()
    : diskReserve(diskReserveFromEnvironment()), output(std::make_unique<wb::platform::ReplacingFile>())
{
    flags |= UGF_POLYPHONIC_AGREGATOR;
    // Nothing is recorded until OpenFile succeeds and installs one of the four recording routines.
    SetProcessRoutine(&ug_base::DoNothing);
}

ug_wave_recorder::~ug_wave_recorder()
{
    // An engine freed without closing its modules did not end its run well.
    if (run && !closed)
    {
        run->Fail();
        wb::platform::ReplaceFailure ignored;
        // What Leave reports is dropped here, whereas Close passes it on to Fail.
        run->Leave(ignored);
    }
}

void ug_wave_recorder::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Left (Mono)", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L"", &leftInput);
    AddInterfaceObject(pins, nullptr, L"Right", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L"", &rightInput);
    AddInterfaceObject(pins, &fileName, L"File Name", DR_IN, DT_TEXT, L"Wavefile", L"wav", 0x10, waveFileNameHint,
                       nullptr);
    AddInterfaceObject(pins, &format, L"Format", DR_IN, DT_ENUM, L"0", L"16 bit, 32 bit float", 0x40000,
                       L"Sets the file format", nullptr);
    AddInterfaceObject(pins, &timeLimit, L"Time Limit", DR_IN, DT_DOUBLE, L"4", L"", 0x40000,
                       L"Sets length of WAV file, in seconds", nullptr);
    AddInterfaceObject(pins, &playAfterWriting, L"Play Wavefile", DR_IN, DT_BOOL, L"0", L"", 0x40100,
                       L"Plays sound once it is written to file", nullptr);
    AddInterfaceObject(pins, &reportStatistics, L"Report Stats", DR_IN, DT_BOOL, L"0", L"", 0x40000,
                       L"After writing to File, shows efficiency statistics", nullptr);
}

int32_t ug_wave_recorder::Open()
{
    ug_base::Open();
    // Settled before a name arrives, because OpenFile chooses the routine, and Flush the frame
    // size, from this count.
    channels = 1 + (plugs[plugRight]->InUse() ? 1 : 0);
    // Joins at the first Open and again after a Close. Opening twice without a Close keeps the
    // run, so Expect is not counted a second time.
    if (!run || closed)
    {
        run = RunRecordings::Join(GetTopAudioMaster());
        IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr;
        if (shell && !shell->RecordsInThisRun(handle))
        {
            // An excluded recorder has joined the run but is not expected by it, and
            // OnPlugStateChange ignores its names.
            runPart = RunPart::excluded;
        }
        else
        {
            runPart = RunPart::undecided;
            // Announces one decision to come; DecideRun later settles it with either Hold or Pass.
            run->Expect();
            // A recorder that is never named by then records nothing and holds nothing up.
            ScheduleCall(namingEnd, &ug_wave_recorder::NamingEndCall);
        }
    }
    closed = false;
    return 0;
}

void ug_wave_recorder::OnPlugStateChange(int64_t, UPlug* plug, int32_t)
{
    if (plug->index != plugFileName || runPart == RunPart::excluded)
        return;
    // A name at sample 5 still opens a file, while one at sample 6 brings up the message and
    // changes nothing.
    if (clock >= namingEnd)
    {
        ShowMessage(L"For change to take effect, Restart sound");
        return;
    }

    // A second name at the start of the run replaces the first file, which is finished first.
    if (file)
    {
        // Finalise leaves the process routine as it is when it succeeds, so the routine is put to
        // rest here; OpenFile installs a new one if the next file opens.
        SetProcessRoutine(&ug_base::DoNothing);
        Finalise();
    }
    IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr;
    path = shell ? shell->ResolveFilename(fileName, L"wav") : fileName;
    writePosition = 0;

    if (fileName.empty())
    {
        // Nothing to write: this recorder sits the run out, holding nothing up and failing nothing,
        // and the others record what they were asked.
        SendLine(L"Wave Recorder: failed to open: " + path + L" (the File Name is empty)");
        SetProcessRoutine(&ug_base::DoNothing);
        DecideRun(false);
        return;
    }
    // On each path that returns false OpenFile has already called Fail with the reason. What
    // remains is the console line and a decision, so that the run does not wait for this recorder.
    if (!OpenFile(path))
    {
        SendLine(L"Wave Recorder: failed to open: " + path);
        SetProcessRoutine(&ug_base::DoNothing);
        DecideRun(false);
        return;
    }
    SendLine(L"Wave Recorder: Writing to file: " + path);
    ScheduleCall(clock + FlushInterval(), &ug_wave_recorder::FlushCall);
    // A recorder with a time limit holds the run open until that limit; one without a limit
    // passes, and has no end of its own to report.
    DecideRun(stopAt >= 0);
}

// Checks run from the name to the disk: the path, the kind of target, whether it can be replaced,
// what the existing file contains, and free space. Nothing is written to the stream before they
// have passed, and stopAt is set last, for OnPlugStateChange to read.
bool ug_wave_recorder::OpenFile(const std::wstring& resolved)
{
    const std::wstring notWave =
        L"File open error: '" + resolved + L"' (it is not a WAVE file, and only a WAVE file is ever replaced)";
    if (!output)
        output = std::make_unique<wb::platform::ReplacingFile>();
    if (isUri(resolved))
    {
        Fail(L"File open error: '" + resolved + L"'");
        return false;
    }
    const auto refuse = [&](const std::string& cause)
    {
        Fail(L"File open error: '" + resolved + L"' (" + utf8ToWide(cause) + L")");
        return false;
    };
    // Found once as the writer finds a target, and that very target written. Whatever would stop
    // the file from being put in place at the end is told now, before anything is recorded.
    wb::platform::Target found;
    wb::platform::PathProblem problem;
    if (!wb::platform::findTarget(nullptr, toFileSystemPath(resolved), found, problem))
    {
        // A folder at the target itself gets the plain "not a WAVE file" message; a problem met
        // through a link is explained by its own cause.
        if (problem.error == EISDIR && problem.link.empty())
        {
            Fail(notWave);
            return false;
        }
        return refuse(wb::platform::whyNotFound(problem).cause);
    }
    if (const std::string kind = wb::platform::targetKind(found); !kind.empty())
        return refuse("it is " + kind + ", and a recording is written into a WAVE file only");
    if (const wb::platform::WriteFailure refused = wb::platform::whyNotReplaceable(found))
        return refuse(refused.cause);
    if (!output->openTarget(std::move(found), writeBufferBytes, true))
    {
        if (output->error() == EISDIR)
        {
            Fail(notWave);
            return false;
        }
        return refuse(output->reason());
    }
    // From here on only the file looked at (or, for a new one, no file) is replaced.
    const wb::platform::Descriptor earlier = output->openEarlier();
    // A new name replaces nothing, so the content check applies just to an existing file.
    // Abandoning comes first so that the refused target keeps its file.
    if (output->replacesFile() && !isWaveFile(earlier))
    {
        output->abandon();
        Fail(notWave);
        return false;
    }
    // The stream belongs to output, so this pointer must be cleared whenever output is abandoned
    // or moved away.
    file = output->stream();
    // Must be zero before HasRoom, which counts its next checking point from this value.
    dataBytesWritten = 0;
    if (!HasRoom())
        return false;

    // Holds the place of the header, whose sizes are unknown until the recording ends; Finalise
    // seeks back and writes over these 44 bytes.
    static constexpr uint8_t placeholder[44] = {};
    // Cleared so that a short write which sets no error is not reported with a stale one.
    errno = 0;
    if (std::fwrite(placeholder, 1, sizeof(placeholder), file) != sizeof(placeholder))
    {
        const int error = errno;
        Abandon();
        Fail(L"Error writing file header to '" + resolved + L"'" + errorSuffix(error));
        return false;
    }

    startTime = steadyNanoseconds();
    started = true;
    // Copied from the pin, so a change of format during the recording cannot make the header
    // disagree with the samples already written.
    floatFlag = format;
    bitsPerSample = floatFlag != 0 ? 32 : 16;
    if (floatFlag != 0)
        SetProcessRoutine(channels == 2 ? &ug_wave_recorder::RecordFloatStereo : &ug_wave_recorder::RecordFloatMono);
    else
        SetProcessRoutine(channels == 2 ? &ug_wave_recorder::Record16Stereo : &ug_wave_recorder::Record16Mono);

    // A limit that is not a positive number of samples records until the engine stops. One beyond
    // any run still holds the run: it was asked for.
    const double stopAfter = static_cast<double>(GetSampleRate()) * timeLimit;
    stopAt = -1;
    if (stopAfter >= 1.0)
        stopAt = stopAfter < 9.0e18 ? clock + static_cast<int64_t>(stopAfter) - 1 : INT64_MAX;
    // INT64_MAX stands for a limit too far off to schedule; being non-negative, it still makes the
    // recorder hold the run.
    if (stopAt >= 0 && stopAt < INT64_MAX)
        ScheduleCall(stopAt, &ug_wave_recorder::TimeLimitCall);
    framesWritten = 0;
    dataBytesWritten = 0;
    return true;
}

// Empties the staging buffer into the stream. It may drop the file on the way, so a caller must
// look at file again afterwards.
void ug_wave_recorder::Flush()
{
    const int32_t pending = writePosition;
    // Reset before the early returns, so that whatever happens next the staged bytes are not
    // written twice.
    writePosition = 0;
    if (!file)
        return;
    if (RunFailed())
    {
        // The run will not record what was asked: nothing more is written, and no file of the
        // run replaces its earlier one.
        Abandon();
        if (run)
            run->Fail();
        return;
    }
    if (pending <= 0)
        return;

    const int32_t frameBytes = channels * bitsPerSample / 8;
    int64_t allowed = std::min<int64_t>(pending, dataByteLimit - dataBytesWritten);
    // Cuts back to whole frames: with 10 bytes left under the limit and 4-byte frames, 8 are
    // written.
    allowed -= allowed % frameBytes;
    // Free space is asked for again just when this write would pass the last checked point, not at
    // each flush. HasRoom has already dropped the file and failed the run when it returns false.
    if (allowed > 0 && dataBytesWritten + allowed > roomCheckedUpTo && !HasRoom())
        return;
    errno = 0;
    const size_t written = allowed > 0 ? std::fwrite(staging, 1, static_cast<size_t>(allowed), file) : 0;
    // Saved at once, since later library calls may change errno.
    const int error = errno;
    dataBytesWritten += static_cast<int64_t>(written);
    // Derived from the bytes that were really accepted; Finalise builds the header from this
    // figure.
    framesWritten = dataBytesWritten / frameBytes;

    if (static_cast<int64_t>(written) < allowed)
    {
        // A file that could not be written whole is dropped; the previous one stays.
        Abandon();
        Fail(L"Error writing audio data" + errorSuffix(error));
    }
    else if (allowed < pending)
    {
        // The file is full: a bigger one could not say its own size. The run did not record what
        // was asked, so the earlier file stays.
        Abandon();
        Fail(L"'" + path + L"' reached the largest size a WAVE file can state (4 GiB); the recording stops there");
    }
}

// Returns false after dropping the file and failing the run, so callers simply return.
bool ug_wave_recorder::HasRoom()
{
    // The stream may still hold a buffer's worth that is not on the disk yet.
    const int64_t needed = diskReserve + 2 * static_cast<int64_t>(writeBufferBytes);
    const int64_t free = freeSpaceOf(*output);
    // A negative answer gives no figure to compare, and the recording goes on.
    if (free < 0 || free >= needed)
    {
        roomCheckedUpTo = dataBytesWritten + static_cast<int64_t>(writeBufferBytes);
        return true;
    }
    Abandon();
    Fail(L"Not enough free disk space to record '" + path + L"': " + mebibytesText(free) + L" MB free, and it needs " +
         mebibytesText(needed) + L" MB: " + mebibytesText(needed - diskReserve) +
         L" MB for what it writes next, and the " + mebibytesText(diskReserve) +
         L" MB a render leaves free (WIREBENCH_DISK_RESERVE_MB)");
    return false;
}

// Drops the unfinished file and stops recording, but does not itself fail the run; callers that
// need that call Fail afterwards.
void ug_wave_recorder::Abandon()
{
    if (output)
        output->abandon();
    file = nullptr;
    SetProcessRoutine(&ug_base::DoNothing);
}

// Gathers three sources: a stop asked of the process, a failure of any recorder sharing the run
// object, and a failure known to the shell.
bool ug_wave_recorder::RunFailed()
{
    if (wb::platform::stopRequested() || (run && run->Failed()))
        return true;
    IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr;
    return shell && shell->HasRunFailed();
}

// Does nothing without an open file, so it can be called again from Close after the time limit has
// already finished the recording.
void ug_wave_recorder::Finalise()
{
    if (!file)
        return;
    Flush();
    if (!file)
        return; // Flush threw it away
    errno = 0;
    // Pushes the buffered samples out first, so that a full disk shows up as a data error before a
    // header vouches for them.
    if (std::fflush(file) != 0)
    {
        const int error = errno;
        Abandon();
        Fail(L"Error writing audio data" + errorSuffix(error));
        return;
    }

    uint8_t header[44];
    MakeHeader(header, channels, bitsPerSample, static_cast<int32_t>(GetSampleRate()), floatFlag != 0, framesWritten);
    errno = 0;
    const bool headerWritten =
        std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof(header), file) == sizeof(header);
    const int error = errno;
    if (!headerWritten)
    {
        Abandon();
        Fail(L"Error writing file header" + errorSuffix(error));
        return;
    }
    // Cleared before output moves to the run, which takes the stream with it.
    file = nullptr;
    if (!run)
        run = RunRecordings::Join(nullptr);
    // The file is finished but not put in place here; that waits for the run, so a failure in
    // another recorder can still keep the earlier files.
    run->Keep(std::move(output), handle);
    // A fresh object lets a second name open its own file.
    output = std::make_unique<wb::platform::ReplacingFile>();
}

void ug_wave_recorder::Close()
{
    // Must come before Leave, so that this recorder's file is already in the run's keeping.
    Finalise();
    if (run && !closed)
    {
        // Set before Leave so that neither a second Close nor the destructor leaves the run again.
        closed = true;
        wb::platform::ReplaceFailure failure;
        if (!run->Leave(failure))
            Fail(placingFailure(failure));
        else if (IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr)
            for (const RunRecordings::Placed& placed : run->PlacedFiles())
                shell->ReportRecordingPlaced(placed.recorder, placed.file);
    }
    if (reportStatistics && started && BundleInfo::instance().isEditor)
        ReportStatistics();
    ug_base::Close();
}

void ug_wave_recorder::ReportStatistics()
{
    // Counts from the opening of the file to this point in Close, so finishing and placing the
    // files is included.
    const double elapsed = static_cast<double>(steadyNanoseconds() - startTime) / 1e9;
    const double rendered = static_cast<double>(clock) / GetSampleRate();
    // The percentage of real time: 10 seconds rendered in 2 gives 500.
    const double efficiency = rendered * 100.0 / elapsed;
    std::vector<double>& times = runTimes();
    times.push_back(elapsed);
    double sum = 0.0;
    for (double t : times)
        sum += t;
    const double mean = sum / static_cast<double>(times.size());
    std::sort(times.begin(), times.end());
    // With an even number of runs this takes the upper of the two middle values: of four times,
    // the third smallest.
    const double median = times[times.size() / 2];

    std::wostringstream text;
    // The classic locale keeps a decimal point and no digit grouping, whatever the user's
    // settings.
    text.imbue(std::locale::classic());
    text << rendered << L"s rendered in " << elapsed << L"s.  Efficiency = " << efficiency << L"\n median: " << median
         << L" Mean: " << mean << L" (" << times.size() << L" runs).";
    ShowMessage(text.str());
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

void ug_wave_recorder::RequestEngineStop()
{
    if (WbAudioMaster* master = GetTopAudioMaster())
        master->RequestRestart();
}

// The first decision stands. Later calls, such as the one at the end of the naming time, find the
// recorder decided and do nothing.
void ug_wave_recorder::DecideRun(bool holds)
{
    if (runPart != RunPart::undecided || !run)
        return;
    runPart = holds ? RunPart::holding : RunPart::passed;
    Hear(holds ? run->Hold() : run->Pass());
}

// Counts once, and just for a recorder that held the run, so the run's tally of limits cannot be
// met twice by the same recorder.
void ug_wave_recorder::ReachLimit()
{
    if (runPart != RunPart::holding || !run)
        return;
    runPart = RunPart::reached;
    Hear(run->LimitReached());
}

// Acts on the bits the run returns from Hold, Pass or LimitReached. They are tested separately
// because one answer may carry both.
void ug_wave_recorder::Hear(int32_t news)
{
    // A failed run ends anyway, and says why itself.
    if ((news & RunRecordings::allDecided) && !RunFailed())
        if (IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr)
        {
            shell->ReportRecordingLimit(run->Limited());
            // A shell that refuses a run nothing ends failed it just now: nothing is recorded.
            if (shell->HasRunFailed())
                RequestEngineStop();
        }
    if (news & RunRecordings::limitsReached)
        RequestEngineStop();
}

void ug_wave_recorder::Fail(const std::wstring& reason)
{
    ShowMessage(reason);
    ReportRunFailure(reason);
}

// Marking the shared run makes the other recorders drop their files at their next Flush, through
// RunFailed. The shell keeps the reason, and the engine is then asked to stop.
void ug_wave_recorder::ReportRunFailure(const std::wstring& reason)
{
    if (run)
        run->Fail();
    if (IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr)
        shell->ReportRunFailure(reason);
    RequestEngineStop();
}

void ug_wave_recorder::SendLine(const std::wstring& text)
{
    IWbShellDsp* shell = audioMaster ? audioMaster->GetShell() : nullptr;
    // Without a shell or a queue the line is dropped silently.
    if (auto* queue = shell ? shell->GetQueToGui() : nullptr)
        writeConsoleLineMessage(*queue, text);
}

void ug_wave_recorder::FlushCall(ug_base* module, EngineEvent*)
{
    auto* recorder = static_cast<ug_wave_recorder*>(module);
    recorder->Flush();
    // The chain of calls ends by itself once the file is finished or dropped.
    if (recorder->file)
        recorder->ScheduleCall(recorder->clock + recorder->FlushInterval(), &ug_wave_recorder::FlushCall);
}

void ug_wave_recorder::TimeLimitCall(ug_base* module, EngineEvent* e)
{
    auto* recorder = static_cast<ug_wave_recorder*>(module);
    // With a limit of 1000 samples, a name at clock 0 schedules 999 and a second at clock 3 moves
    // stopAt to 1002; the call at 999 is then ignored.
    if (e->time < recorder->stopAt)
        return; // the stop of a file that a second name at the start replaced
    recorder->Finalise();
    recorder->SetProcessRoutine(&ug_base::DoNothing);
    // Other recorders of the run may record longer: the last one to finish stops the engine.
    recorder->ReachLimit();
}

void ug_wave_recorder::NamingEndCall(ug_base* module, EngineEvent*)
{
    static_cast<ug_wave_recorder*>(module)->DecideRun(false);
}

int16_t ug_wave_recorder::ToInt16(float sample)
{
    const float low = sample < -1.0f ? -1.0f : sample; // a NaN passes here...
    const float clipped = low < 1.0f ? low : 1.0f;     // ...and becomes 1.0 here
    return static_cast<int16_t>(clipped * 32767.0f);
}

namespace
{
// ToInt16 on four samples: the same comparisons, product and truncation.
inline __m128i fourToInt16(const float* x)
{
    // An unaligned load, because a block may start at any offset in the input buffer.
    const __m128 value = _mm_loadu_ps(x);
    const __m128 minusOne = _mm_set1_ps(-1.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 below = _mm_cmplt_ps(value, minusOne); // false for NaN
    // Picks -1 in the lanes where the mask is set and the sample elsewhere; SSE2 has no blend
    // instruction, so masks do the work.
    const __m128 low = _mm_or_ps(_mm_and_ps(below, minusOne), _mm_andnot_ps(below, value));
    const __m128 under = _mm_cmplt_ps(low, one); // false for NaN
    const __m128 clipped = _mm_or_ps(_mm_and_ps(under, low), _mm_andnot_ps(under, one));
    // The truncating conversion is needed to match the cast in ToInt16; the rounding one would
    // make samples differ between the vector loop and its tail.
    return _mm_cvttps_epi32(_mm_mul_ps(clipped, _mm_set1_ps(32767.0f)));
}
} // namespace

// Returns how many whole frames still fit, flushing first when not even one does. With 20 bytes
// left and 8-byte frames the answer is 2; zero means the file is gone.
int32_t ug_wave_recorder::StagingRoom(int32_t frameBytes)
{
    if (writePosition + frameBytes > stagingBytes)
        Flush(); // a frame no longer fits: as many as fit were staged
    if (!file)
        return 0;
    return (stagingBytes - writePosition) / frameBytes;
}

// Splits a block wherever the staging buffer fills up, and gives convert the destination, the
// offset within the block and the frame count. FrameBytes must equal the channels times the bytes
// per sample, since Flush cuts by that size.
template <int32_t FrameBytes, class Convert> void ug_wave_recorder::Stage(int32_t sampleFrames, Convert convert)
{
    for (int32_t done = 0; done < sampleFrames;)
    {
        const int32_t n = std::min(StagingRoom(FrameBytes), sampleFrames - done);
        // The file was dropped during a flush, so the rest of the block is discarded.
        if (n <= 0)
            return;
        convert(staging + writePosition, done, n);
        writePosition += FrameBytes * n;
        done += n;
    }
}

void ug_wave_recorder::Record16Mono(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* left = leftInput + bufferOffset;
    Stage<2>(sampleFrames,
             [left](uint8_t* out, int32_t from, int32_t n)
             {
                 int32_t i = 0;
                 for (; i + 8 <= n; i += 8)
                 {
                     // The values already lie within 16 bits, so the saturating pack changes none
                     // of them; the first four samples land in the lower half.
                     const __m128i words =
                         _mm_packs_epi32(fourToInt16(left + from + i), fourToInt16(left + from + i + 4));
                     _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), words);
                 }
                 for (; i < n; ++i)
                 {
                     const int16_t value = ToInt16(left[from + i]);
                     // Copies the machine's own byte order, which on the x86 processors these
                     // intrinsics need is the little-endian order WAVE wants.
                     std::memcpy(out + 2 * i, &value, 2);
                 }
             });
}

void ug_wave_recorder::Record16Stereo(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* left = leftInput + bufferOffset;
    const float* right = rightInput + bufferOffset;
    Stage<4>(sampleFrames,
             [left, right](uint8_t* out, int32_t from, int32_t n)
             {
                 int32_t i = 0;
                 for (; i + 4 <= n; i += 4)
                 {
                     const __m128i l = fourToInt16(left + from + i);
                     const __m128i r = fourToInt16(right + from + i);
                     // The unpacks interleave the channels to l0 r0 l1 r1 and l2 r2 l3 r3, and the
                     // pack joins them into four stereo frames.
                     const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
                     _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), words);
                 }
                 // Takes the up to three frames left over, with the same results as the vector
                 // path.
                 for (; i < n; ++i)
                 {
                     const int16_t frame[2] = {ToInt16(left[from + i]), ToInt16(right[from + i])};
                     std::memcpy(out + 4 * i, frame, 4);
                 }
             });
}

// Samples are copied bit for bit, so values beyond -1 to 1 and NaNs reach the file unclipped,
// unlike in the 16-bit formats.
void ug_wave_recorder::RecordFloatMono(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* left = leftInput + bufferOffset;
    Stage<4>(sampleFrames, [left](uint8_t* out, int32_t from, int32_t n)
             { std::memcpy(out, left + from, static_cast<size_t>(n) * 4); });
}

void ug_wave_recorder::RecordFloatStereo(int32_t bufferOffset, int32_t sampleFrames)
{
    const float* left = leftInput + bufferOffset;
    const float* right = rightInput + bufferOffset;
    Stage<8>(sampleFrames,
             [left, right](uint8_t* out, int32_t from, int32_t n)
             {
                 for (int32_t i = 0; i < n; ++i)
                 {
                     const float frame[2] = {left[from + i], right[from + i]};
                     std::memcpy(out + 8 * i, frame, 8);
                 }
             });
}

void ug_wave_recorder::MakeHeader(uint8_t header[44], int32_t channelCount, int32_t bits, int32_t sampleRate,
                                  bool isFloat, int64_t frames)
{
    // Worked out in 64 bits before narrowing: 176400 stereo frames of 16 bits make 705600 bytes.
    const auto dataSize = static_cast<uint32_t>((static_cast<int64_t>(bits) * frames / 8) * channelCount);
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes, hence 36 more
    // than the data.
    put32(header + 4, dataSize + 36);
    std::memcpy(header + 8, "WAVE", 4);
    std::memcpy(header + 12, "fmt ", 4);
    put32(header + 16, 16);
    // Format tag 3 is IEEE float and 1 is integer PCM.
    put16(header + 20, isFloat ? 3 : 1);
    put16(header + 22, static_cast<uint32_t>(channelCount));
    put32(header + 24, static_cast<uint32_t>(sampleRate));
    // Bytes per second: 16-bit stereo at 44100 Hz gives 176400, and the frame size after it is 4.
    put32(header + 28, static_cast<uint32_t>(channelCount * bits * sampleRate / 8));
    put16(header + 32, static_cast<uint32_t>((bits / 8) * channelCount));
    put16(header + 34, static_cast<uint32_t>(bits));
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, dataSize);
}

namespace
{
// Registration happens as this object is initialised; nothing reads it afterwards, hence the
// attribute.
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Wave Recorder", 523, 323, &ug_wave_recorder::CreateInstance, 0x100);
} // namespace
