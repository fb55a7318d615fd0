// A short soak of real-time playback on the JACK dummy device with a knob
// moving every 5 ms: the engine's callbacks and the knob moves must both keep
// coming (no deadlock between the audio thread and a knob's settingsChanged).
// Callback times are reported, not asserted: on a busy two-core machine
// another process can hold the core longer than a block. The ten-minute soak
// with the timing verdict is bench/SoakBench.cpp.
#include "support/PlaybackSoak.h"
#include "engine/ProcessorTypeI.h"
#include "support/JackServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

using testing_support::PlaybackSoak;

namespace
{
constexpr double rate = 44100.0;
constexpr double soakSeconds = 18.0;
/** Far beyond any scheduling delay, far short of the run: a stall this long
    means a thread is stuck. */
constexpr double stallLimitMs = 2000.0;

/** Twenty seconds of a chord over a pulsing bass with some noise: enough
    level and movement for every compressor and limiter in the chain. */
std::shared_ptr<juce::AudioBuffer<float>> musicLike()
{
    std::minstd_rand random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double twoPi = juce::MathConstants<double>::twoPi;
    return std::make_shared<juce::AudioBuffer<float>> (testing_support::makeBuffer (
        2, static_cast<int> (20 * rate),
        [&] (int channel, int i)
        {
            const double t = i / rate;
            const double pulse = std::exp (-6.0 * std::fmod (t, 0.5));
            const double tone = 0.5 * pulse * std::sin (twoPi * 55.0 * t) + 0.15 * std::sin (twoPi * 330.0 * t + channel)
                                + 0.1 * std::sin (twoPi * 2637.0 * t);
            return static_cast<float> (tone + 0.03 * noise (random));
        }));
}
} // namespace

TEST (PlaybackSoak, CallbacksAndKnobMovesKeepComingWhileKnobsMoveEveryFiveMilliseconds)
{
    ASSERT_TRUE (testing_support::jackServerAnswers()) << "no default JACK server: run through scripts/test.sh";

    const auto track = musicLike();
    auto processor = std::make_shared<ProcessorTypeI>();
    PlaybackSoak::handOver (*processor, track, rate);

    PlaybackSoak soak (processor, track, rate);
    const auto error = soak.open();
    ASSERT_TRUE (error.isEmpty()) << error;
    const auto report = soak.run (soakSeconds, std::chrono::milliseconds (5));
    soak.close();

    ASSERT_EQ (report.deviceType, "JACK");
    ASSERT_GT (report.blockMs, 0.0);

    // The audio thread never stopped: callbacks came all along, about as many
    // as the device's clock makes, and they went through the chain.
    const double expectedCallbacks = report.seconds * 1000.0 / report.blockMs;
    EXPECT_LT (report.longestCallbackStallMs, stallLimitMs);
    EXPECT_GT (static_cast<double> (report.callbacks), 0.5 * expectedCallbacks);
    EXPECT_GT (static_cast<double> (report.chainBlocks), 0.5 * expectedCallbacks);

    // The knob thread never stopped either, and its moves reached the chain.
    EXPECT_LT (report.longestKnobStallMs, stallLimitMs);
    EXPECT_GT (report.knobMoves, static_cast<uint64_t> (soakSeconds / 0.005 / 10.0));
    for (int k = 0; k < PlaybackSoak::numKnobs; ++k)
        EXPECT_EQ (processor->appliedParams[k], IProcessor::UserParams[k].load()) << "knob " << k;

    const auto figure = [] (double v) { return juce::String (v, 3).toStdString(); };
    testing::Test::RecordProperty ("callbacks", std::to_string (report.callbacks));
    testing::Test::RecordProperty ("longest_ms", figure (report.longestMs));
    testing::Test::RecordProperty ("p999_ms", figure (report.p999Ms));
    testing::Test::RecordProperty ("overruns", std::to_string (report.overruns));
    testing::Test::RecordProperty ("overruns_from_outside", std::to_string (report.overrunsFromOutside));
    testing::Test::RecordProperty ("knob_moves", std::to_string (report.knobMoves));
    std::printf ("soak %.1f s: %llu callbacks, longest %.3f ms, 99.9th percentile %.3f ms, %llu overruns (%llu from outside), "
                 "%llu knob moves, longest settingsChanged %.3f ms\n",
                 report.seconds, static_cast<unsigned long long> (report.callbacks), report.longestMs, report.p999Ms,
                 static_cast<unsigned long long> (report.overruns), static_cast<unsigned long long> (report.overrunsFromOutside),
                 static_cast<unsigned long long> (report.knobMoves), report.longestKnobCallMs);
}
