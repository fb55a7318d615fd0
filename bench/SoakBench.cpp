// Soak of real-time playback: a music-like track plays through the audio
// engine on the JACK dummy device (real-time mode, chain in) while a knob
// thread moves the eight knobs in turn every 5 ms, writing the parameters and
// calling settingsChanged() as the message thread does.
//
// Every engine callback is timed with the steady clock (no allocation or lock
// on the audio thread: a preallocated histogram and atomics). An overrun is a
// callback longer than its block (512 / 44100 s = 11.6 ms). One is counted as
// caused from outside when the scheduler kept the audio thread off the
// processor for most of it and the thread never waited of its own accord;
// any other (work, or a wait on a busy flag) is the program's. A deadlock
// shows as callbacks or knob moves that stop coming.
//
//   ./build/bin/SoakBench [--seconds 600] [--knob-ms 5]
//
// Uses the default JACK server; with none answering, starts its own on the
// dummy driver as `jackd -d dummy -r 44100 -p 512` (real-time scheduling).
// Exits 1 on an overrun attributable to the program or a stall of callbacks
// or knob moves longer than two seconds, 2 when the device cannot be opened.
#include "MusicSignal.h"

#include "engine/ProcessorTypeI.h"
#include "support/JackServer.h"
#include "support/PlaybackSoak.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
constexpr double trackRate = 44100.0;
constexpr double stallLimitMs = 2000.0;

std::string loadAverage()
{
    std::ifstream file ("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}
} // namespace

int main (int argc, char** argv)
{
    double seconds = 600.0;
    double knobMs = 5.0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (arg == "--knob-ms" && i + 1 < argc)
            knobMs = std::atof (argv[++i]);
        else
            seconds = -1.0;
    }
    if (!(seconds > 0.0) || !(knobMs > 0.0))
    {
        std::cerr << "usage: SoakBench [--seconds N] [--knob-ms MS]" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;

    std::unique_ptr<testing_support::JackServer> ownServer;
    if (!testing_support::jackServerAnswers())
    {
        ownServer = std::make_unique<testing_support::JackServer> ("quorvel-soak-" + std::to_string (getpid()), 44100, true);
        if (!ownServer->isReady())
        {
            std::cerr << "SoakBench: no JACK server answers, and none could be started" << std::endl;
            return 2;
        }
        setenv ("JACK_DEFAULT_SERVER", ownServer->getName().c_str(), 1);
    }

    // A minute of the track, played round and round.
    auto track = std::make_shared<juce::AudioBuffer<float>> (makeMusicSignal (trackRate, static_cast<int> (60 * trackRate)));
    auto processor = std::make_shared<ProcessorTypeI>();
    testing_support::PlaybackSoak::handOver (*processor, track, trackRate);

    testing_support::PlaybackSoak soak (processor, track, trackRate);
    if (const auto error = soak.open(); error.isNotEmpty())
    {
        std::cerr << "SoakBench: cannot open the audio device: " << error << std::endl;
        return 2;
    }

    const std::string loadBefore = loadAverage();
    std::printf ("soak: %.0f s, a knob every %.1f ms, JACK server %s, load average %s\n", seconds, knobMs,
                 ownServer != nullptr ? ownServer->getName().c_str() : "already running", loadBefore.c_str());
    std::fflush (stdout);

    const auto& timer = soak.getTimer();
    const auto report = soak.run (seconds, std::chrono::microseconds (static_cast<long> (knobMs * 1000.0)),
                                  [&] (double played)
                                  {
                                      const auto whole = static_cast<long> (played + 0.5);
                                      if (whole % 60 == 0)
                                      {
                                          std::printf ("  %4ld s: %llu callbacks, longest %.3f ms, %llu overruns\n", whole,
                                                       static_cast<unsigned long long> (timer.getCallbacks()), timer.getLongestMs(),
                                                       static_cast<unsigned long long> (timer.getOverruns()));
                                          std::fflush (stdout);
                                      }
                                  });
    soak.close();

    const auto u = [] (uint64_t v) { return static_cast<unsigned long long> (v); };
    std::printf ("device: %s, %.0f Hz, %d frames (block %.3f ms)\n", report.deviceType.toRawUTF8(), report.sampleRate, report.blockSize,
                 report.blockMs);
    std::printf ("duration: %.1f s\n", report.seconds);
    std::printf ("callbacks: %llu (%llu through the chain)\n", u (report.callbacks), u (report.chainBlocks));
    std::printf ("longest callback: %.3f ms (own CPU time at most %.3f ms)\n", report.longestMs, report.longestCpuMs);
    std::printf ("99.9th percentile: %.3f ms (median %.3f ms)\n", report.p999Ms, report.medianMs);
    std::printf ("overruns: %llu, of which %llu from outside (switched out by the scheduler); attributable: %llu; over the block in "
                 "CPU time alone: %llu\n",
                 u (report.overruns), u (report.overrunsFromOutside), u (report.attributableOverruns()), u (report.cpuOverruns));
    std::printf ("JACK xruns: %d\n", report.xruns);
    std::printf ("knob moves: %llu (longest settingsChanged %.3f ms)\n", u (report.knobMoves), report.longestKnobCallMs);
    std::printf ("longest stall: callbacks %.0f ms, knob moves %.0f ms\n", report.longestCallbackStallMs, report.longestKnobStallMs);
    std::printf ("load average: %s before, %s after\n", loadBefore.c_str(), loadAverage().c_str());
    for (const auto& o : report.overrunRecords)
        std::printf ("  overrun: %.3f ms, own CPU %.3f ms, switched out %ld x, waited %ld x%s\n",
                     1.0e-6 * static_cast<double> (o.wallNanos), 1.0e-6 * static_cast<double> (o.cpuNanos), o.involuntary, o.voluntary,
                     o.fromOutside() ? " (from outside)" : "");

    const bool stalled = report.longestCallbackStallMs > stallLimitMs || report.longestKnobStallMs > stallLimitMs;
    if (stalled)
        std::printf ("STALL: callbacks or knob moves stopped for over %.0f ms\n", stallLimitMs);
    return report.attributableOverruns() == 0 && !stalled ? 0 : 1;
}
