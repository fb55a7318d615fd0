#pragma once

#include "audio/AudioEngine.h"
#include "components/RealTimeDisplay.h"
#include "engine/ProcessorTypeI.h"
#include "support/CallbackTimer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace testing_support
{
/** Playback through the real audio engine on the default JACK device, in
    real-time mode with the chain in, as the app plays a loaded track; the
    engine's callbacks are timed by a CallbackTimer. Optionally a knob thread
    moves the eight knobs in turn, writing IProcessor::UserParams and calling
    settingsChanged() as the message thread does when a knob turns, while a
    watcher on the calling thread checks that callbacks and knob moves keep
    coming. Should either stop for `deadlockAfter`, the process ends with a
    message, since no thread could then be joined.

    The processor must hold its track already (loaded, or handed over with
    `handOver`). Everything is set up and torn down on the calling thread; the
    knob thread ends before run() returns, and the knob values the soak found
    are put back when it goes. */
class PlaybackSoak
{
public:
    struct Report
    {
        juce::String deviceType;
        double sampleRate = 0.0;
        int blockSize = 0;
        double blockMs = 0.0;
        double seconds = 0.0;
        uint64_t callbacks = 0;
        double longestMs = 0.0;
        double medianMs = 0.0;
        double p999Ms = 0.0;
        double longestCpuMs = 0.0;
        uint64_t overruns = 0;
        uint64_t overrunsFromOutside = 0;
        uint64_t cpuOverruns = 0;
        /** Blocks that went through the chain and on to the meter. */
        uint64_t chainBlocks = 0;
        /** JACK's own count of cycles the client missed. */
        int xruns = 0;
        uint64_t knobMoves = 0;
        double longestKnobCallMs = 0.0;
        /** Longest stretch, seen by the watcher (every 5 ms), with no new
            callback or no new knob move. */
        double longestCallbackStallMs = 0.0;
        double longestKnobStallMs = 0.0;
        std::vector<CallbackTimer::Overrun> overrunRecords;

        /** Overruns not caused from outside (CallbackTimer::Overrun::fromOutside). */
        uint64_t attributableOverruns() const noexcept { return overruns - overrunsFromOutside; }
    };

    static constexpr int numKnobs = 8;
    /** A stall this long is taken for a deadlock, and ends the process. */
    static constexpr std::chrono::seconds deadlockAfter { 10 };

    PlaybackSoak (std::shared_ptr<ProcessorTypeI> processorToPlay, std::shared_ptr<juce::AudioBuffer<float>> trackToPlay,
                  double trackRate) :
        processor (std::move (processorToPlay)),
        track (std::move (trackToPlay)), rate (trackRate)
    {
        for (size_t i = 0; i < savedParams.size(); ++i)
            savedParams[i] = IProcessor::UserParams[i].load();
        processor->mode = 1;
        processor->chainEnabled = true;
        engine->realTimeDisplay = display;
        player.engine = engine;
        player.switchPlayBuffer (track, rate);
    }

    ~PlaybackSoak()
    {
        close();
        for (size_t i = 0; i < savedParams.size(); ++i)
            IProcessor::UserParams[i] = savedParams[i];
    }

    PlaybackSoak (const PlaybackSoak&) = delete;
    PlaybackSoak& operator= (const PlaybackSoak&) = delete;

    /** Gives the processor `buffer` as its loaded track, with the level and
        gain a load measures. For a processor that never loads a file. */
    static void handOver (ProcessorTypeI& p, const std::shared_ptr<juce::AudioBuffer<float>>& buffer, double sampleRate)
    {
        const float level = IProcessor::measureClipLevel (*buffer, p.clipFraction);
        p.sourceBuffer = buffer;
        p.sourceSampleRate = sampleRate;
        p.numChannels = buffer->getNumChannels();
        p.numSamples = buffer->getNumSamples();
        p.clipLevel = level;
        p.inputGain = level > 0.0f ? p.normalisationTarget / level : 1.0f;
        p.state = IProcessor::stateLoaded;
    }

    /** Opens the default JACK device and starts playing. Empty on success,
        else what went wrong. */
    juce::String open()
    {
        auto& devices = engine->deviceManager;
        auto error = devices.initialise (0, 2, nullptr, true);
        if (error.isNotEmpty())
            return error;
        if (devices.getCurrentAudioDeviceType() != "JACK")
            devices.setCurrentAudioDeviceType ("JACK", true);
        auto* device = devices.getCurrentAudioDevice();
        if (device == nullptr || devices.getCurrentAudioDeviceType() != "JACK")
            return "no JACK device (is a JACK server running?)";

        devices.addAudioCallback (&timer);
        engine->setPlayer (&player);
        player.playState = PlaybackState::playing;
        opened = true;
        return {};
    }

    /** Plays for `seconds`; with a positive `knobPeriod` a knob moves that
        often. `everySecond` is called on this thread about once a second
        with the seconds played. */
    Report run (double seconds, std::chrono::microseconds knobPeriod, const std::function<void (double)>& everySecond = {})
    {
        using Clock = std::chrono::steady_clock;
        std::atomic<bool> stop { false };
        std::atomic<uint64_t> knobMoves { 0 };
        std::atomic<int64_t> longestKnobCall { 0 };
        const auto chainBlocksBefore = static_cast<uint32_t> (display->meteringDisplay.updateCounter.load());

        std::thread knobs;
        // Declared after everything the knob thread touches, so that it is
        // stopped and joined before any of that goes, however run() ends.
        const struct Joiner
        {
            std::atomic<bool>& quit;
            std::thread& thread;
            ~Joiner()
            {
                quit = true;
                if (thread.joinable())
                    thread.join();
            }
        } joiner { stop, knobs };

        if (knobPeriod.count() > 0)
            knobs = std::thread (
                [&]
                {
                    uint32_t random = 12345u;
                    auto next = Clock::now();
                    for (uint64_t move = 0; !stop.load(); ++move)
                    {
                        random = random * 1664525u + 1013904223u;
                        const float value = static_cast<float> (random >> 8) / 16777216.0f;
                        IProcessor::UserParams[move % numKnobs] = value;
                        const auto before = Clock::now();
                        processor->settingsChanged();
                        const auto took = std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - before);
                        if (took.count() > longestKnobCall.load())
                            longestKnobCall = took.count();
                        knobMoves.fetch_add (1);

                        // A thread that overslept does not make up for it with a burst.
                        next = std::max (next + knobPeriod, Clock::now());
                        std::this_thread::sleep_until (next);
                    }
                });

        const auto start = Clock::now();
        const auto end = start + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
        auto lastCallbackChange = start, lastKnobChange = start, nextReport = start + std::chrono::seconds (1);
        uint64_t lastCallbacks = timer.getCallbacks(), lastMoves = 0;
        Clock::duration callbackStall {}, knobStall {};
        for (auto now = start; now < end; now = Clock::now())
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            now = Clock::now();
            if (const auto c = timer.getCallbacks(); c != lastCallbacks)
            {
                lastCallbacks = c;
                lastCallbackChange = now;
            }
            if (const auto m = knobMoves.load(); m != lastMoves)
            {
                lastMoves = m;
                lastKnobChange = now;
            }
            callbackStall = std::max (callbackStall, now - lastCallbackChange);
            knobStall = std::max (knobStall, now - lastKnobChange);
            if (callbackStall > deadlockAfter || (knobPeriod.count() > 0 && knobStall > deadlockAfter))
            {
                // A thread stuck this long waits on a flag that will never be
                // released: neither joining the knob thread nor closing the
                // device would return. Say so and end the process.
                std::fprintf (stderr, "PlaybackSoak: deadlock: no %s for %.1f s\n",
                              callbackStall > deadlockAfter ? "callback" : "knob move",
                              std::chrono::duration<double> (std::max (callbackStall, knobStall)).count());
                std::fflush (stderr);
                std::_Exit (3);
            }
            if (everySecond && now >= nextReport)
            {
                everySecond (std::chrono::duration<double> (now - start).count());
                nextReport += std::chrono::seconds (1);
            }
        }
        const double played = std::chrono::duration<double> (Clock::now() - start).count();

        Report r;
        if (auto* device = engine->deviceManager.getCurrentAudioDevice())
        {
            r.deviceType = engine->deviceManager.getCurrentAudioDeviceType();
            r.sampleRate = device->getCurrentSampleRate();
            r.blockSize = device->getCurrentBufferSizeSamples();
            r.xruns = device->getXRunCount();
        }
        r.blockMs = r.sampleRate > 0.0 ? 1000.0 * r.blockSize / r.sampleRate : 0.0;
        r.seconds = played;
        r.callbacks = timer.getCallbacks();
        r.longestMs = timer.getLongestMs();
        r.medianMs = timer.percentileMs (0.5);
        r.p999Ms = timer.percentileMs (0.999);
        r.longestCpuMs = timer.getLongestCpuMs();
        r.overruns = timer.getOverruns();
        r.overrunsFromOutside = timer.getOverrunsFromOutside();
        r.cpuOverruns = timer.getCpuOverruns();
        r.chainBlocks = static_cast<uint32_t> (display->meteringDisplay.updateCounter.load()) - chainBlocksBefore;
        r.longestCallbackStallMs = std::chrono::duration<double, std::milli> (callbackStall).count();
        r.knobMoves = knobMoves.load();
        r.longestKnobCallMs = 1.0e-6 * static_cast<double> (longestKnobCall.load());
        r.longestKnobStallMs = knobPeriod.count() > 0 ? std::chrono::duration<double, std::milli> (knobStall).count() : 0.0;
        r.overrunRecords = timer.getOverrunRecords();
        return r;
    }

    /** Stops the device; the engine's callbacks have ended when this returns. */
    void close()
    {
        if (!opened)
            return;
        opened = false;
        engine->deviceManager.removeAudioCallback (&timer);
        engine->deviceManager.closeAudioDevice();
        engine->setPlayer (nullptr);
        player.playState = PlaybackState::stopped;
    }

    const CallbackTimer& getTimer() const noexcept { return timer; }
    PlaybackState& getPlayer() noexcept { return player; }

private:
    std::shared_ptr<ProcessorTypeI> processor;
    std::shared_ptr<juce::AudioBuffer<float>> track;
    const double rate;
    std::array<float, IProcessor::numParams> savedParams {};
    std::shared_ptr<AudioEngine> engine = std::make_shared<AudioEngine> (processor);
    std::shared_ptr<Components::Modules::RealTimeDisplay> display = std::make_shared<Components::Modules::RealTimeDisplay>();
    PlaybackState player;
    CallbackTimer timer { *engine };
    bool opened = false;
};
} // namespace testing_support
