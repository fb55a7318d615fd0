// Peak memory of the app's path through a long track: a 60-minute 44.1 kHz
// stereo WAV is loaded by the processor's loader, played for a few seconds
// through the audio engine on a JACK dummy device (real-time mode, chain in),
// which stays open with the player stopped, as in the app, while the track is
// mastered by `execute` at the best quality (1024 taps) and exported through
// the Exporter as 24-bit WAV with triangular dither, 16-bit WAV with
// triangular dither and 32-bit float WAV. Then, unless --no-render,
// quorvel-render masters the same track (quality 1, 24 and 16 bits with
// triangular dither) in a process of its own, timed by /usr/bin/time -v.
//
// The figures are resident set sizes: for this program, each step's own peak
// (the kernel's high-water mark, reset at the step's start) and the peak of
// the whole run so far; for the tool, its peak. Each is set against the
// decoded size of the track (channels x frames x 4 bytes: 1.18 GiB for 60
// minutes). The open JACK client maps about 100 MiB of the server's shared
// memory, which counts too. Exits 1 when a peak exceeds --limit x the decoded
// size (default 2.5), 2 when a step fails.
//
//   ./build/bin/LongTrackBench [--minutes 60] [--limit 2.5] [--play-seconds 3]
//                              [--track FILE] [--folder DIR] [--no-render]
//
// The track is generated into a temporary folder (or --folder) and deleted
// afterwards; with --track it is generated there once and kept for later
// runs. The folder needs about 2.3 GB free (the track and one export at a
// time). With no JACK server answering, one of its own is started on the
// dummy driver.
#include "MusicSignal.h"

#include "engine/ProcessorTypeI.h"
#include "resources/Exporter.h"
#include "support/JackServer.h"
#include "support/PlaybackSoak.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double trackRate = 44100.0;

struct Options
{
    double minutes = 60.0;
    double limit = 2.5;
    double playSeconds = 3.0;
    juce::String track;
    juce::String folder;
    bool render = true;
};

std::optional<Options> parse (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--minutes" && hasValue)
            o.minutes = std::atof (argv[++i]);
        else if (arg == "--limit" && hasValue)
            o.limit = std::atof (argv[++i]);
        else if (arg == "--play-seconds" && hasValue)
            o.playSeconds = std::atof (argv[++i]);
        else if (arg == "--track" && hasValue)
            o.track = argv[++i];
        else if (arg == "--folder" && hasValue)
            o.folder = argv[++i];
        else if (arg == "--no-render")
            o.render = false;
        else
            return std::nullopt;
    }
    if (!(o.minutes > 0.0) || !(o.limit > 0.0) || !(o.playSeconds >= 0.0))
        return std::nullopt;
    return o;
}

/** The process's resident set from /proc/self/status, in bytes. The peak
    can be reset (Linux 4.0 on), which gives each step a peak of its own. */
class ResidentSet
{
public:
    static double bytes (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        const std::string key = std::string (field) + ":";
        while (std::getline (status, line))
            if (line.rfind (key, 0) == 0)
                return 1024.0 * std::atof (line.c_str() + key.size());
        return 0.0;
    }

    static double peak() { return bytes ("VmHWM"); }
    static double current() { return bytes ("VmRSS"); }

    /** False where the kernel does not offer it; the peaks are then those of
        the run so far. */
    static bool resetPeak()
    {
        std::ofstream clear ("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        return static_cast<bool> (clear);
    }
};

/** Each step's own peak and the run's peak so far, printed as a table. */
class MemoryLog
{
public:
    MemoryLog() : runPeak (ResidentSet::peak()), canReset (ResidentSet::resetPeak()) {}

    void startStep()
    {
        runPeak = std::max (runPeak, ResidentSet::peak());
        if (canReset)
            ResidentSet::resetPeak();
        started = std::chrono::steady_clock::now();
    }

    void endStep (const std::string& name)
    {
        const double stepPeak = ResidentSet::peak();
        runPeak = std::max (runPeak, stepPeak);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        rows.push_back ({ name, stepPeak, ResidentSet::current(), runPeak, seconds });
        print (rows.back());
    }

    void setDecodedSize (double bytes) { decoded = bytes; }
    double getRunPeak() const { return std::max (runPeak, ResidentSet::peak()); }
    bool peaksPerStep() const { return canReset; }

    void printHeader() const
    {
        std::printf ("%-36s %13s %12s %12s %8s %8s\n", "step", "step peak MiB", "after MiB", "run peak MiB", "x track", "seconds");
    }

private:
    struct Row
    {
        std::string name;
        double stepPeak, after, runPeak, seconds;
    };

    void print (const Row& r) const
    {
        const double mb = 1.0 / (1024.0 * 1024.0);
        if (decoded > 0.0)
            std::printf ("%-36s %13.1f %12.1f %12.1f %8.3f %8.1f\n", r.name.c_str(), r.stepPeak * mb, r.after * mb, r.runPeak * mb,
                         r.runPeak / decoded, r.seconds);
        else
            std::printf ("%-36s %13.1f %12.1f %12.1f %8s %8.1f\n", r.name.c_str(), r.stepPeak * mb, r.after * mb, r.runPeak * mb, "-",
                         r.seconds);
        std::fflush (stdout);
    }

    double runPeak;
    const bool canReset;
    double decoded = 0.0;
    std::chrono::steady_clock::time_point started;
    std::vector<Row> rows;
};

/** Writes `frames` frames of the music-like signal as a 24-bit WAV, a
    minute at a time. */
bool writeTrack (const juce::File& file, juce::int64 frames)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (file.createOutputStream().release(), trackRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;
    MusicSignal signal (trackRate);
    constexpr int piece = 60 * 44100;
    juce::AudioBuffer<float> buffer (2, piece);
    for (juce::int64 done = 0; done < frames; done += piece)
    {
        const auto count = static_cast<int> (std::min<juce::int64> (piece, frames - done));
        signal.render (buffer, 0, count);
        if (!writer->writeFromAudioSampleBuffer (buffer, 0, count))
            return false;
    }
    return true;
}

/** Length in frames of a WAV file, or -1 when it cannot be read. */
juce::int64 wavFrames (const juce::File& file)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return -1;
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    return reader != nullptr && reader->numChannels == 2 && reader->sampleRate == trackRate ? reader->lengthInSamples : -1;
}

/** The "Mastering Quick Win" factory preset at the best quality. */
void setBestQualitySettings()
{
    const float values[IProcessor::numParams] = { 0.5f, 0.73f, 0.4f, 0.5f, 0.67f, 0.5f, 0.1f, 1.0f, 0.85f, 0.5f, -0.3f, 0.0f };
    for (int i = 0; i < IProcessor::numParams; ++i)
        IProcessor::UserParams[i] = values[i];
}

std::string quoted (const juce::String& s) { return "'" + s.replace ("'", "'\\''").toStdString() + "'"; }

/** Peak resident set in bytes of quorvel-render (beside this program)
    mastering `track` at the best quality into `folder` with `options`, as
    /usr/bin/time -v reports it; 0 when the tool fails or cannot be timed. */
double renderPeak (const juce::File& track, const juce::File& folder, const Exporter::Options& options)
{
    const auto tool = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("quorvel-render");
    const auto output = folder.getChildFile ("rendered.wav");
    const auto timing = folder.getChildFile ("time.txt");
    const std::string dither = options.dither == Ditherer::triangular ? "triangular" : "none";
    const std::string command = "/usr/bin/time -v -o " + quoted (timing.getFullPathName()) + " " + quoted (tool.getFullPathName()) + " "
                                + quoted (track.getFullPathName()) + " " + quoted (output.getFullPathName()) + " --set quality=1 --bits "
                                + std::to_string (options.bitDepth) + " --dither " + dither + " >/dev/null 2>&1";
    const int status = std::system (command.c_str());
    output.deleteFile();
    double peak = 0.0;
    if (status == 0)
        for (const auto& line : juce::StringArray::fromLines (timing.loadFileAsString()))
            if (line.contains ("Maximum resident set size"))
                peak = 1024.0 * line.fromLastOccurrenceOf (":", false, false).trim().getDoubleValue();
    timing.deleteFile();
    return peak;
}

int failStep (const std::string& why)
{
    std::cerr << "LongTrackBench: " << why << std::endl;
    return 2;
}

struct Export
{
    const char* name;
    Exporter::Options options;
    int bytesPerSample;
};

const Export exports[] = {
    { "export 24-bit WAV, triangular", { 24, Ditherer::triangular, "wav" }, 3 },
    { "export 16-bit WAV, triangular", { 16, Ditherer::triangular, "wav" }, 2 },
    { "export 32-bit float WAV", { 32, Ditherer::none, "wav" }, 4 },
};

/** The app's path through `track`, step by step into `log`. Everything it
    holds is gone when it returns. 0, or 2 when a step fails. */
int appPath (const Options& options, const juce::File& track, const juce::File& folder, MemoryLog& log, double& decoded)
{
    // Load: the processor's loader, on a thread of its own as in the app.
    log.startStep();
    auto processor = std::make_shared<ProcessorTypeI>();
    processor->sourceFile = std::make_shared<juce::File> (track);
    std::thread ([processor] { processor->fileReaderThreaded(); }).join();
    if (const auto error = processor->loadErrorText.take(); !error.empty() || processor->state != IProcessor::stateLoaded)
        return failStep ("loading failed: " + error);
    const auto source = processor->sourceBuffer;
    decoded = static_cast<double> (source->getNumChannels()) * source->getNumSamples() * sizeof (float);
    log.setDecodedSize (decoded);
    log.endStep ("load");

    // Play: real-time mode, chain in, on the JACK device.
    log.startStep();
    testing_support::PlaybackSoak playback (processor, source, processor->sourceSampleRate);
    if (const auto error = playback.open(); error.isNotEmpty())
        return failStep ("cannot open the audio device: " + error.toStdString());
    const auto played = playback.run (options.playSeconds, std::chrono::microseconds (0));
    // As PROCESS does in the app: the player stops, the device stays open.
    playback.getPlayer().playState = PlaybackState::stopped;
    if (options.playSeconds > 0.0 && played.chainBlocks == 0)
        return failStep ("no block went through the real-time chain");
    log.endStep ("play " + std::to_string (played.chainBlocks) + " blocks (real-time chain)");

    // The offline run at the best quality, on its own thread as in the app.
    log.startStep();
    setBestQualitySettings();
    std::thread ([processor] { processor->execute(); }).join();
    if (processor->state != IProcessor::stateFinished)
        return failStep ("the offline run did not finish: " + processor->runErrorText.take());
    if (processor->lastRunTaps != 1024)
        return failStep ("the run used " + std::to_string (processor->lastRunTaps.load()) + " taps, not 1024");
    log.endStep ("execute (quality 1.0, 1024 taps)");

    const auto resultFrames = static_cast<juce::int64> (processor->processedBuffer->getNumSamples());
    for (const auto& e : exports)
    {
        const auto target = folder.getChildFile ("exported.wav");
        log.startStep();
        const auto written = Exporter::exportResult (*processor, target, e.options);
        if (written.failed())
            return failStep (written.getErrorMessage().toStdString());
        // The data alone: a header is far smaller than one frame of slack per second.
        const auto minimumBytes = resultFrames * 2 * e.bytesPerSample;
        if (target.getSize() < minimumBytes || target.getSize() > minimumBytes + 4096)
            return failStep (std::string (e.name) + " wrote " + std::to_string (target.getSize()) + " bytes");
        log.endStep (e.name);
        target.deleteFile();
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    if (!options)
    {
        std::cerr << "usage: LongTrackBench [--minutes M] [--limit X] [--play-seconds S] [--track FILE] [--folder DIR] [--no-render]"
                  << std::endl;
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;

    std::unique_ptr<testing_support::JackServer> ownServer;
    if (!testing_support::jackServerAnswers())
    {
        ownServer = std::make_unique<testing_support::JackServer> ("quorvel-longtrack-" + std::to_string (getpid()), 44100, true);
        if (!ownServer->isReady())
            return failStep ("no JACK server answers, and none could be started");
        setenv ("JACK_DEFAULT_SERVER", ownServer->getName().c_str(), 1);
    }

    const auto folder =
        options->folder.isNotEmpty()
            ? juce::File (options->folder)
            : juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quorvel-longtrack", "", false);
    const bool ownFolder = !folder.isDirectory();
    if (ownFolder && !folder.createDirectory())
        return failStep ("cannot create " + folder.getFullPathName().toStdString());
    const struct Cleanup
    {
        juce::File folder;
        bool remove;
        ~Cleanup()
        {
            if (remove)
                folder.deleteRecursively();
        }
    } cleanup { folder, ownFolder };

    const auto frames = static_cast<juce::int64> (options->minutes * 60.0 * trackRate);
    const auto track = options->track.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (options->track)
                                                   : folder.getChildFile ("long-track.wav");

    MemoryLog log;
    std::printf ("%.0f-minute track, %s%s\n", options->minutes, track.getFullPathName().toRawUTF8(),
                 log.peaksPerStep() ? "" : " (no per-step peaks on this kernel: run peaks only)");
    log.printHeader();

    log.startStep();
    log.endStep ("start (JUCE up, JACK server running)");

    log.startStep();
    if (wavFrames (track) != frames && !writeTrack (track, frames))
        return failStep ("cannot write " + track.getFullPathName().toStdString());
    log.endStep ("track file ready");

    double decoded = 0.0;
    if (const int failed = appPath (*options, track, folder, log, decoded); failed != 0)
        return failed;

    const double peak = log.getRunPeak();
    const double limit = options->limit * decoded;
    const double mb = 1.0 / (1024.0 * 1024.0);
    std::printf ("\ndecoded track: %.1f MiB (2 channels x %lld frames x 4 bytes)\n", decoded * mb, static_cast<long long> (frames));
    std::printf ("peak resident set of the run: %.1f MiB = %.3f x the decoded track; limit %.2f x = %.1f MiB: %s\n", peak * mb,
                 peak / decoded, options->limit, limit * mb, peak <= limit ? "within" : "EXCEEDED");
    bool within = peak <= limit;

    // The command-line tool on the same track, in a process of its own.
    if (options->render)
    {
        std::printf ("\n%-34s %12s %8s %8s\n", "quorvel-render (/usr/bin/time -v)", "peak MiB", "x track", "seconds");
        for (const auto& e : exports)
        {
            if (e.options.bitDepth == 32)
                continue;
            const auto started = std::chrono::steady_clock::now();
            const double toolPeak = renderPeak (track, folder, e.options);
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
            if (toolPeak <= 0.0)
                return failStep (std::string ("quorvel-render failed: ") + e.name);
            std::printf ("%-34s %12.1f %8.3f %8.1f%s\n", e.name, toolPeak * mb, toolPeak / decoded, seconds,
                         toolPeak <= limit ? "" : "  EXCEEDED");
            within = within && toolPeak <= limit;
        }
    }
    return within ? 0 : 1;
}
