/*
 * Tests the offline run of ProcessorTypeI. A run resamples a loaded source to the processing rate,
 * clips and scales it, and splits it into bands. It then passes the signal through compressors and
 * limiters and scales the result so its sample or interpolated peak meets the ceiling. The fixture
 * writes a preset into the shared static IProcessor::UserParams before each test and builds
 * processors directly in the loaded state. referenceRun spells the chain out frame by frame so
 * that executeLiteral can be compared with it bit for bit, and execute, with or without the second
 * core, is held to within rounding of the literal path. Further tests cover output length,
 * selections, progress counters, stopping, oversized results and sharing the result buffer between
 * threads.
 */
#include "dsp/Biquad.h"
#include "dsp/Compressor.h"
#include "dsp/Delay.h"
#include "dsp/FIRFilter.h"
#include "dsp/Limiter.h"
#include "engine/OfflineSettings.h"
#include "engine/ProcessorTypeI.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using testing_support::makeBuffer;

namespace
{
/** A music-like test signal: two tones per channel and some noise. */
juce::AudioBuffer<float> music (int channels, int samples, float level = 0.5f)
{
    // The lambda keeps no state, so equal arguments always give identical buffers, which is what
    // lets several processors be loaded from the same signal and compared.
    return makeBuffer (channels, samples,
                       [level] (int ch, int i)
                       {
                           // Multiplying the index by a large odd constant scrambles its bits, and
                           // the channel term makes each channel's noise differ. Unsigned
                           // arithmetic wraps on overflow, so any length is well defined.
                           const auto x = static_cast<unsigned> (i) * 2654435761u + static_cast<unsigned> (ch) * 97u;
                           // Sixteen bits taken from bit 9 upward are mapped to [0, 1] and shifted
                           // to [-0.5, 0.5]. For example, 0x8000 gives about 0.5 - 0.5 = 0.
                           const float noise = static_cast<float> ((x >> 9) & 0xffff) / 65535.0f - 0.5f;
                           const float t = static_cast<float> (i);
                           // The peak is bounded by level × (0.6 + 0.3 + 0.4 × 0.5) = 1.1 × level,
                           // so the default 0.5 stays within 0.55. The low tone's frequency grows
                           // with the channel number, so the channels never match.
                           return level
                                  * (0.6f * std::sin (0.013f * t * static_cast<float> (ch + 1))
                                     + 0.3f * std::sin (0.21f * t + static_cast<float> (ch)) + 0.4f * noise);
                       });
}

class OfflineRun : public ::testing::Test
{
protected:
    // UserParams is static and shared by every processor, so each test starts from the preset
    // here; otherwise values from one test's set() calls would leak into the next.
    void SetUp() override
    {
        // The first factory preset, with the shortest filters to keep runs fast.
        const float preset[IProcessor::numParams] = { 0.5f, 0.73f, 0.4f, 0.5f, 0.67f, 0.5f, 0.1f, 0.0f, 0.85f, 0.5f, -0.3f, 0.0f };
        for (int i = 0; i < IProcessor::numParams; ++i)
            IProcessor::UserParams[i] = preset[i];
    }

    // Writes the shared array directly, so the value applies to every processor in the test,
    // including those already created.
    static void set (IProcessor::Param index, float value) { IProcessor::UserParams[index] = value; }

    /** A processor holding `source` as if it had just been loaded. */
    static std::shared_ptr<ProcessorTypeI> loaded (const juce::AudioBuffer<float>& source, double sourceRate, double processingRate)
    {
        // Fills in the fields that loading a file would set. With clipLevel 0.4 and inputGain 0.92
        // / 0.4 = 2.3, a sample is clipped to ±0.4 and the clip level then lands at 0.92.
        auto p = std::make_shared<ProcessorTypeI>();
        // The source is copied into a new shared buffer, so no processor can alter the caller's
        // buffer or another processor's input.
        p->sourceBuffer = std::make_shared<juce::AudioBuffer<float>> (source);
        p->numChannels = source.getNumChannels();
        p->numSamples = source.getNumSamples();
        p->sourceSampleRate = sourceRate;
        p->processingSampleRate = processingRate;
        p->clipLevel = 0.4f;
        p->inputGain = 0.92f / 0.4f;
        // stateLoaded is the state the runs start from, and the state a failed run returns to.
        p->state = IProcessor::stateLoaded;
        return p;
    }

    static OfflineSettings::Params currentParams()
    {
        // The loop is bounded by params.size(), so it copies as many values as Params holds,
        // starting from UserParams[0].
        OfflineSettings::Params params {};
        for (size_t i = 0; i < params.size(); ++i)
            params[i] = IProcessor::UserParams[i].load();
        return params;
    }
};

// Scans the frames [start, end) across every channel. An empty range gives 0, and the tests also
// use 0 to confirm that a region is exactly silent.
float largestMagnitude (const juce::AudioBuffer<float>& b, int start, int end)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            peak = std::max (peak, std::abs (b.getSample (c, i)));
    return peak;
}

/** The whole run written out frame by frame on one channel at a time, with
    scalar filters and one compressor object per linked stage fed left then
    right (which is what the run does wherever the linked rings are odd, as
    at 44.1 kHz). */
juce::AudioBuffer<float> referenceRun (const juce::AudioBuffer<float>& source, double sourceRate, double rate, float clip, float inputGain,
                                       const OfflineSettings::Params& params)
{
    // Derives the tap count, band cutoffs, ratios, gains, side-filter frequencies and ceiling from
    // the parameters at this rate.
    const auto s = OfflineSettings::fromParams (params, rate);
    // The length is the scaled source length rounded up. For example, 6000 samples taken from 48
    // kHz to 44.1 kHz give ceil(5512.5) = 5513 frames.
    const int length = static_cast<int> (std::ceil (rate / sourceRate * source.getNumSamples()));
    juce::AudioBuffer<float> out (2, length);

    for (int c = 0; c < 2; ++c)
    {
        // A mono source has only channel 0, and min makes both output channels read it.
        const float* src = source.getReadPointer (std::min (c, source.getNumChannels() - 1));
        std::vector<float> padded (src, src + source.getNumSamples());
        // The last sample is repeated for length + 64 more entries, so the interpolator can read
        // ahead of the source without leaving the vector, and it sees a held value rather than
        // silence.
        padded.resize (padded.size() + static_cast<size_t> (length) + 64, padded.back());
        // At equal rates the samples are copied unchanged, with no interpolation at all.
        if (sourceRate == rate)
            std::copy (padded.begin(), padded.begin() + length, out.getWritePointer (c));
        else
            juce::LagrangeInterpolator().process (sourceRate / rate, padded.data(), out.getWritePointer (c), length);

        for (int i = 0; i < length; ++i)
        {
            float v = out.getSample (c, i);
            // Symmetric hard clip followed by the input gain. For example, with clip 0.4 and gain
            // 2.3, a sample of 0.7 becomes 0.4 and then 0.92.
            v = v > 0.0f ? std::min (v, clip) : std::max (v, -clip);
            out.setSample (c, i, v * inputGain);
        }
    }

    using Compressor = DSP::Compressor<float>;
    // Eleven low-pass filters per channel, one for each cutoff in the settings. Each band is the
    // difference between neighbouring low-pass outputs.
    std::array<std::array<DSP::FIRFilter<float>, 11>, 2> lowPasses;
    std::array<DSP::Delay<float>, 2> dry;
    std::array<Compressor, 2> low, mid, high, midKeyed;
    std::array<DSP::Limiter<float>, 2> loud, ceil;
    Compressor upperKeyed, glue;
    for (size_t c = 0; c < 2; ++c)
    {
        for (size_t k = 0; k < 11; ++k)
            lowPasses[c][k].setup (DSP::lowPass, s.taps, rate, s.cutoffHz[k]);
        // The unfiltered signal is delayed by half the tap count, because the top band is formed
        // further down by subtracting the filter outputs from this delayed copy.
        dry[c].setup (s.taps / 2);
        low[c].setup (rate, 30, 100, -9, s.lowRatio, 0, Compressor::standard);
        mid[c].setup (rate, 18, 40, -9.5f, s.midRatio, 0, Compressor::standard);
        high[c].setup (rate, 9, 25, -10, s.highRatio, 0, Compressor::standard);
        midKeyed[c].setup (rate, 7, 120, -1.8f, s.midKeyedRatio, 0, Compressor::standard);
        // The loudness limiter's release and input gain come from the settings, while the ceiling
        // limiter uses fixed values.
        loud[c].setup (rate, s.loudnessReleaseMs, -0.5f, 10, 1, DSP::Limiter<float>::standard);
        loud[c].inputGain = s.loudnessInputGain;
        ceil[c].setup (rate, 44, -0.25f, 10, 1, DSP::Limiter<float>::standard);
    }
    // One object serves both channels, so its state after the left sample of a frame already
    // affects the right sample of that same frame.
    upperKeyed.setup (rate, 20, 200, -2.8f, s.upperKeyedRatio, 0.2f, Compressor::standard);
    glue.setup (rate, 13, 100, -1.9f, s.glueRatio, 0.5f, Compressor::standard);
    // The two biquads filter only the side signal. calcBiquad computes the coefficients from the
    // fields set before it, so type, Fc and peakGain must be assigned first.
    Biquad hp, shelf;
    hp.type = Biquad::highPass;
    hp.Fc = s.sideHighPassFc;
    hp.calcBiquad();
    shelf.type = Biquad::highShelf;
    shelf.Fc = s.sideShelfFc;
    shelf.peakGain = 3.0;
    shelf.calcBiquad();

    const auto& g = s.bandGains;
    // Both channels are split and band-compressed before any stereo step, because the mid and side
    // signals need both channels' band outputs from the same frame.
    for (int i = 0; i < length; ++i)
    {
        float lowOut[2], midOut[2], highOut[2];
        for (size_t c = 0; c < 2; ++c)
        {
            const float x = out.getSample (static_cast<int> (c), i);
            const float d = dry[c].process (x);
            float b[11], sum = 0.0f;
            for (size_t k = 0; k < 11; ++k)
            {
                // Subtracting the running sum of earlier bands leaves sum equal to the k-th
                // low-pass output after each step, so the bands telescope. For example, b[0] = lp0
                // and b[1] = lp1 - lp0, after which sum = lp1.
                b[k] = lowPasses[c][k].process (x) - sum;
                sum = sum + b[k];
            }
            // The top band is what lies above the highest cutoff: the delayed dry signal minus the
            // last low-pass output.
            const float top = d - sum;
            // b[1] to b[3] form the low group and b[4] to b[7] the mid group. b[8] to b[10],
            // together with top, form the high group, and b[0] enters no group. Gains are taken
            // from g at index band - 1, and b[4] and b[8] enter their groups unweighted.
            lowOut[c] = low[c].process (b[1] * g[0] + b[2] * g[1] + b[3] * g[2]);
            midOut[c] = mid[c].process (b[4] + b[5] * g[4] + b[6] * g[5] + b[7] * g[6]);
            highOut[c] = high[c].process (b[8] + b[9] * g[8] + b[10] * g[9] + top * g[10]);
        }
        const float ls = lowOut[0] + midOut[0] + highOut[0];
        const float rs = lowOut[1] + midOut[1] + highOut[1];
        // m - ls equals (rs - ls) / 2, so with the side filters bypassed m - side gives back ls
        // and m + side gives back rs.
        const float m = (rs + ls) * 0.5f;
        const float side = shelf.process (hp.process (m - ls));
        const float l1 = loud[0].process (m - side), r1 = loud[1].process (m + side);
        // The keyed compressor is keyed by each channel's own mid plus high bands, and the left
        // sample goes through it before the right.
        const float l2 = upperKeyed.process (l1, midOut[0] + highOut[0]);
        const float r2 = upperKeyed.process (r1, midOut[1] + highOut[1]);
        const float l3 = ceil[0].process (l2), r3 = ceil[1].process (r2);
        const float l4 = glue.process (l3), r4 = glue.process (r3);
        // The last stage compresses each channel keyed by that channel's mid-band output.
        out.setSample (0, i, midKeyed[0].process (l4, midOut[0]));
        out.setSample (1, i, midKeyed[1].process (r4, midOut[1]));
    }

    const float peak = largestMagnitude (out, 0, length);
    // 0.05 × dB equals dB / 20, so the gain puts the sample peak exactly at the ceiling. For
    // example, -6 dB gives 0.501, and a peak of 1.2 then needs a gain of about 0.418.
    const float gain = static_cast<float> (std::pow (10.0, 0.05 * static_cast<double> (s.ceilingDb))) / peak;
    out.applyGain (gain);
    return out;
}

/** The fast path's result against the literal one: at most 2e-5 apart
    anywhere, and the difference at least 110 dB below the signal. */
void expectCloseToLiteral (const juce::AudioBuffer<float>& fast, const juce::AudioBuffer<float>& literal)
{
    // ASSERT returns from the helper on a size mismatch, so the loops below never index past the
    // shorter buffer.
    ASSERT_EQ (fast.getNumChannels(), literal.getNumChannels());
    ASSERT_EQ (fast.getNumSamples(), literal.getNumSamples());
    double maxDiff = 0.0, diffEnergy = 0.0, energy = 0.0;
    for (int c = 0; c < fast.getNumChannels(); ++c)
        for (int i = 0; i < fast.getNumSamples(); ++i)
        {
            // The difference is taken in double so that small errors are not lost to float
            // rounding.
            const double d = static_cast<double> (fast.getSample (c, i)) - static_cast<double> (literal.getSample (c, i));
            maxDiff = std::max (maxDiff, std::abs (d));
            diffEnergy += d * d;
            energy += static_cast<double> (literal.getSample (c, i)) * static_cast<double> (literal.getSample (c, i));
        }
    // Zero reference energy would make the ratio undefined. The floor of 1e-300 keeps log10 finite
    // when the buffers are identical. For example, a ratio of 1e-12 gives -120 dB, which passes.
    ASSERT_GT (energy, 0.0);
    EXPECT_LE (maxDiff, 2e-5);
    EXPECT_LE (10.0 * std::log10 (std::max (diffEnergy, 1e-300) / energy), -110.0);
}

/** Runs execute() on its own thread, as the application does. */
std::thread startRun (const std::shared_ptr<ProcessorTypeI>& p)
{
    // The lambda captures the shared_ptr by value, so the processor stays alive until the thread
    // finishes even if the caller drops its handle.
    return std::thread ([p] { p->execute(); });
}

/** Threads of this process, from /proc (Linux). */
int threadCount()
{
    // ThreadSanitizer's runtime starts a helper thread of its own at the first
    // thread a process makes: make one first, so only the code's own count.
    static const bool runtimeThreadsStarted = []
    {
        std::thread ([] {}).join();
        return true;
    }();
    juce::ignoreUnused (runtimeThreadsStarted);
    // Linux keeps one directory per thread under /proc/self/task, so counting those directories
    // counts the threads.
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

void waitFor (const std::function<bool()>& condition)
{
    // Polls for up to 60 seconds and returns quietly on a timeout, so a stuck run fails at the
    // caller's assertions instead of hanging the suite.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (!condition() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}
} // namespace

TEST_F (OfflineRun, LiteralPathMatchesTheChainWrittenFrameByFrame)
{
    const struct
    {
        double sourceRate;
        float quality;
        float loudness;
        float truePeakOff;
    } cases[] = { { 44100.0, 0.0f, 0.9f, 0.0f }, { 48000.0, 0.25f, 0.5f, 0.0f } };

    for (const auto& c : cases)
    {
        // Failures are labelled with the source rate of the case.
        SCOPED_TRACE (c.sourceRate);
        set (IProcessor::quality, c.quality);
        set (IProcessor::loudness, c.loudness);
        set (IProcessor::compression, 0.8f);
        const auto source = music (2, 6000, 0.7f);
        // Processing is always at 44.1 kHz, the case the reference's left-then-right shared stages
        // describe. The 48 kHz source adds resampling to the comparison.
        auto p = loaded (source, c.sourceRate, 44100.0);
        p->executeLiteral();
        ASSERT_EQ (p->state.load(), IProcessor::stateFinished);

        // The reference takes clipLevel and inputGain from the processor and its parameters from
        // the live user settings, so both sides run with identical settings.
        const auto expected = referenceRun (source, c.sourceRate, 44100.0, p->clipLevel, p->inputGain, currentParams());
        const auto& result = *p->processedBuffer;
        ASSERT_EQ (result.getNumChannels(), 2);
        ASSERT_EQ (result.getNumSamples(), expected.getNumSamples());
        // Counts samples that differ at all, with no tolerance, because the literal path must
        // reproduce the frame-by-frame chain bit for bit.
        int differing = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < result.getNumSamples(); ++i)
                differing += result.getSample (ch, i) != expected.getSample (ch, i) ? 1 : 0;
        EXPECT_EQ (differing, 0);
        // A peak above 0.5 rules out a trivially silent result passing the equality check.
        EXPECT_GT (largestMagnitude (result, 0, result.getNumSamples()), 0.5f);
    }
}

TEST_F (OfflineRun, FastPathEqualsTheLiteralPath)
{
    // Every quality, the offered rates (with resampling from 44.1 kHz), with
    // and without a selection, loud enough that every compressor and limiter
    // works. The fast path differs only by rounding.
    const float qualities[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    // Long enough for the split to run several chunks ahead of the dynamics.
    const auto source = music (2, 20000, 0.9f);
    // Raised compression and loudness, plus the side low cut, drive every dynamics stage and the
    // side filter.
    set (IProcessor::compression, 0.9f);
    set (IProcessor::loudness, 0.8f);
    set (IProcessor::lowCutStereo, 0.6f);

    // 5 qualities × 3 rates × 2 selection states give 30 runs.
    for (const float quality : qualities)
        for (const double rate : rates)
            for (const bool selection : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "quality " << quality << ", rate " << rate << ", selection " << selection);
                set (IProcessor::quality, quality);
                // With a selection, true-peak normalisation is also switched on, so both final
                // scaling modes are compared.
                set (IProcessor::truePeak, selection ? 1.0f : 0.0f);
                auto fast = loaded (source, 44100.0, rate);
                auto oneCore = loaded (source, 44100.0, rate);
                auto literal = loaded (source, 44100.0, rate);
                // All three processors get the same range, 0.2 to 0.85 of the track, which applies
                // only when selectionActive is set.
                for (auto* p : { fast.get(), oneCore.get(), literal.get() })
                {
                    p->selectionActive = selection;
                    p->selectionStart = 0.2;
                    p->selectionEnd = 0.85;
                }
                fast->offlineSecondCore = true;
                oneCore->offlineSecondCore = false;
                fast->execute();
                oneCore->execute();
                literal->executeLiteral();
                ASSERT_EQ (fast->state.load(), IProcessor::stateFinished);
                ASSERT_EQ (oneCore->state.load(), IProcessor::stateFinished);
                ASSERT_EQ (literal->state.load(), IProcessor::stateFinished);

                // The second core changes who computes, not what.
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (std::memcmp (fast->processedBuffer->getReadPointer (c), oneCore->processedBuffer->getReadPointer (c),
                                            sizeof (float) * static_cast<size_t> (fast->processedBuffer->getNumSamples())),
                               0);

                expectCloseToLiteral (*fast->processedBuffer, *literal->processedBuffer);
                // Matching tap counts and progress ticks show that the fast path uses the same
                // filter length and reports the same amount of work.
                EXPECT_EQ (fast->lastRunTaps.load(), literal->lastRunTaps.load());
                EXPECT_EQ (fast->progressTicks.load(), literal->progressTicks.load());
            }
}

TEST_F (OfflineRun, FastPathEqualsTheLiteralPathOnTestSignals)
{
    // Signals unlike music: single-sample clicks, a sweep through the whole
    // band, a clipped square, a burst after silence, a very quiet tone that the
    // final gain lifts by 60 dB, and channels with nothing in common.
    constexpr int length = 16000;
    constexpr double pi = 3.14159265358979323846;
    const struct
    {
        const char* name;
        std::function<float (int, int)> sample;
    } signals[] = {
        { "clicks", [] (int ch, int i) { return (i + 37 * ch) % 1500 == 0 ? 0.95f : 0.0f; } },
        { "sweep",
          [] (int, int i)
          {
              // 20 Hz to 20 kHz, exponentially, over the signal.
              const double t = i / 44100.0, span = length / 44100.0, k = std::log (1000.0);
              // The frequency is 20 × e^(k t / span) with k = ln 1000, which runs from 20 Hz at t
              // = 0 to 20 kHz at t = span. The phase is its integral: 2π × 20 × span / k × (e^(k t
              // / span) - 1).
              return static_cast<float> (0.8 * std::sin (2.0 * pi * 20.0 * span / k * (std::exp (k * t / span) - 1.0)));
          } },
        { "square", [] (int ch, int i) { return ((i / (150 + 20 * ch)) % 2 == 0 ? 1.0f : -1.0f); } },
        { "burst after silence",
          [] (int ch, int i)
          {
              const auto x = static_cast<unsigned> (i) * 2654435761u + static_cast<unsigned> (ch) * 7919u;
              // The first 9000 frames are zero. After that, a 16-bit value divided by 32767.5 and
              // shifted by -1 lies in [-1, 1], and the factor of 0.9 scales it.
              return i < 9000 ? 0.0f : 0.9f * (static_cast<float> ((x >> 8) & 0xffff) / 32767.5f - 1.0f);
          } },
        { "quiet tone", [] (int ch, int i) { return 0.001f * static_cast<float> (std::sin (0.05 * i + ch)); } },
        { "left only", [] (int ch, int i) { return ch == 0 ? 0.9f * static_cast<float> (std::sin (0.003 * i * i / 100.0)) : 0.0f; } },
    };
    set (IProcessor::compression, 0.9f);
    set (IProcessor::loudness, 0.8f);

    // 6 signals × 2 qualities × 2 rates give 24 comparisons, each starting from a newly built
    // source.
    for (const auto& signal : signals)
        for (const float quality : { 0.5f, 1.0f })
            for (const double rate : { 44100.0, 96000.0 })
            {
                SCOPED_TRACE (testing::Message() << signal.name << ", quality " << quality << ", rate " << rate);
                set (IProcessor::quality, quality);
                const auto source = makeBuffer (2, length, signal.sample);
                auto fast = loaded (source, 44100.0, rate);
                auto literal = loaded (source, 44100.0, rate);
                fast->execute();
                literal->executeLiteral();
                ASSERT_EQ (fast->state.load(), IProcessor::stateFinished);
                ASSERT_EQ (literal->state.load(), IProcessor::stateFinished);
                expectCloseToLiteral (*fast->processedBuffer, *literal->processedBuffer);
            }
}

TEST_F (OfflineRun, LengthFollowsTheRateRatioInDouble)
{
    const struct
    {
        double sourceRate, processingRate;
        int sourceLength, expectedLength;
    } cases[] = {
        { 44100.0, 96000.0, 44100, 96001 }, // 96000.00000000001 rounds up
        { 44100.0, 48000.0, 44100, 48001 }, { 44100.0, 44100.0, 1000, 1000 }, { 96000.0, 48000.0, 1001, 501 }, { 48000.0, 0.0, 777, 777 },
    };
    // For 96000 → 48000 with 1001 samples, the length is ceil(500.5) = 501. A processing rate of 0
    // falls back to the source rate, so 777 samples stay 777. At 44100 → 48000, 48000 / 44100 ×
    // 44100 evaluates just above 48000 in double, and ceil gives 48001.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expectedLength);
        auto p = loaded (music (2, c.sourceLength), c.sourceRate, c.processingRate);
        p->execute();
        EXPECT_EQ (p->state.load(), IProcessor::stateFinished);
        EXPECT_EQ (p->processedBuffer->getNumChannels(), 2);
        EXPECT_EQ (p->processedBuffer->getNumSamples(), c.expectedLength);
    }
}

TEST_F (OfflineRun, ProcessingRateZeroIsResolvedToTheSourceRateAndKept)
{
    auto p = loaded (music (2, 2000), 48000.0, 0.0);
    p->execute();
    EXPECT_EQ (p->state.load(), IProcessor::stateFinished);
    // The zero is replaced by the source rate in the processor itself, not only for the length of
    // this run.
    EXPECT_EQ (p->processingSampleRate.load(), 48000.0);
    EXPECT_EQ (p->processedBuffer->getNumSamples(), 2000);
}

TEST_F (OfflineRun, SelectionIsProcessedFromFreshStateAndTheRestStaysSilent)
{
    const auto source = music (2, 1000);
    auto p = loaded (source, 44100.0, 44100.0);
    p->selectionActive = true;
    p->selectionStart = 0.25;
    // Fractions 0.25 and 0.5 of 1000 frames select frames 250 through 499.
    p->selectionEnd = 0.5;
    p->execute();
    ASSERT_EQ (p->state.load(), IProcessor::stateFinished);
    EXPECT_EQ (p->processedStart.load(), 0.25);
    EXPECT_EQ (p->processedEnd.load(), 0.5);

    const auto& result = *p->processedBuffer;
    ASSERT_EQ (result.getNumSamples(), 1000);
    // Everything outside the range must be exactly zero, not merely quiet.
    EXPECT_EQ (largestMagnitude (result, 0, 250), 0.0f);
    EXPECT_EQ (largestMagnitude (result, 500, 1000), 0.0f);

    // The range is the whole run of a track that holds only the range.
    juce::AudioBuffer<float> cut (2, 250);
    for (int c = 0; c < 2; ++c)
        cut.copyFrom (c, 0, source, c, 250, 250);
    // A 250-frame track that holds only the range must give the same samples. This shows that the
    // range starts from fresh filter and dynamics state and gets its own final gain, taken from
    // its own peak.
    auto whole = loaded (cut, 44100.0, 44100.0);
    whole->execute();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 250; ++i)
            ASSERT_EQ (result.getSample (c, 250 + i), whole->processedBuffer->getSample (c, i)) << c << ":" << i;
    EXPECT_GT (largestMagnitude (result, 250, 500), 0.0f);

    // Without a selection the whole track is the range.
    p->selectionActive = false;
    p->execute();
    EXPECT_EQ (p->processedStart.load(), 0.0);
    EXPECT_EQ (p->processedEnd.load(), 1.0);
    EXPECT_GT (largestMagnitude (*p->processedBuffer, 900, 1000), 0.0f);
}

TEST_F (OfflineRun, MonoSourceFeedsBothChannels)
{
    auto p = loaded (music (1, 3000), 44100.0, 48000.0);
    p->execute();
    ASSERT_EQ (p->state.load(), IProcessor::stateFinished);
    const auto& result = *p->processedBuffer;
    ASSERT_EQ (result.getNumChannels(), 2);
    for (int i = 0; i < result.getNumSamples(); ++i)
        ASSERT_EQ (result.getSample (0, i), result.getSample (1, i)) << i;
    EXPECT_GT (largestMagnitude (result, 0, result.getNumSamples()), 0.5f);
}

TEST_F (OfflineRun, SamplePeakEndsExactlyAtTheCeiling)
{
    for (const float ceiling : { 0.0f, -0.3f, -1.5f, -6.0f })
    {
        SCOPED_TRACE (ceiling);
        set (IProcessor::ceiling, ceiling);
        // Loudness is set to 0 so that the sample-peak scaling alone decides the final level.
        set (IProcessor::loudness, 0.0f);
        auto p = loaded (music (2, 4000, 0.3f), 44100.0, 44100.0);
        p->execute();
        ASSERT_EQ (p->state.load(), IProcessor::stateFinished);
        // For example, a ceiling of -6 dB gives 10^(-0.3) ≈ 0.501, and 0 dB gives 1.
        const float target = static_cast<float> (std::pow (10.0, ceiling / 20.0));
        // A relative tolerance of 2e-7 allows about one or two float steps around the target.
        EXPECT_NEAR (largestMagnitude (*p->processedBuffer, 0, 4000), target, target * 2.0e-7f);
        EXPECT_GT (p->lastRunPeak.load(), 0.0f);
        // Exact equality requires the reported gain to be the same float division of the ceiling
        // level by the reported peak.
        EXPECT_EQ (p->lastRunGain.load(), target / p->lastRunPeak.load());
    }
}

// Each call passes four consecutive samples, and the estimate covers the span between the second
// and third: the ramp peaks between 0.2 and 0.3, and the dip between -0.5 and 0.
TEST_F (OfflineRun, InterSamplePeakEstimate)
{
    // A sine at a quarter of the rate sampled at +-0.7071: the curve through
    // the two equal samples bulges to about 1.725.
    EXPECT_NEAR (ProcessorTypeI::interSamplePeak (-0.7071f, 0.7071f, 0.7071f, -0.7071f), 1.7253f, 1.0e-4f);
    // The control points take whole steps along the neighbouring slopes, so
    // even a ramp overshoots a little between its samples (0.2608 at t = 0.8).
    EXPECT_NEAR (ProcessorTypeI::interSamplePeak (0.1f, 0.2f, 0.3f, 0.4f), 0.2608f, 1.0e-6f);
    // Negative excursions count by magnitude (-0.64 at t = 0.2).
    EXPECT_NEAR (ProcessorTypeI::interSamplePeak (0.0f, -0.5f, 0.0f, 0.0f), 0.64f, 1.0e-6f);
    // Silence stays silent.
    EXPECT_EQ (ProcessorTypeI::interSamplePeak (0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
}

TEST_F (OfflineRun, TruePeakPutsTheInterpolatedPeakAtTheCeiling)
{
    // A ceiling of -1 dB is a target of about 0.891.
    set (IProcessor::truePeak, 1.0f);
    set (IProcessor::ceiling, -1.0f);
    auto p = loaded (music (2, 4000), 44100.0, 44100.0);
    p->execute();
    ASSERT_EQ (p->state.load(), IProcessor::stateFinished);

    const auto& result = *p->processedBuffer;
    float estimate = 0.0f;
    // Slides a four-sample window over every position n to n+3 in both channels, so all 3997 spans
    // per channel are checked.
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n + 3 < 4000; ++n)
            estimate = std::max (estimate, ProcessorTypeI::interSamplePeak (result.getSample (c, n), result.getSample (c, n + 1),
                                                                            result.getSample (c, n + 2), result.getSample (c, n + 3)));
    const float target = static_cast<float> (std::pow (10.0, -1.0 / 20.0));
    EXPECT_NEAR (estimate, target, target * 2.0e-7f);
    // With true peak on, the samples themselves end strictly below the ceiling level, because the
    // interpolated estimate was scaled to meet it.
    EXPECT_LT (largestMagnitude (result, 0, 4000), target);
}

TEST_F (OfflineRun, RangeUnderFourSamplesIsLeftUnscaled)
{
    set (IProcessor::truePeak, 1.0f);
    auto p = loaded (music (2, 1000), 44100.0, 44100.0);
    p->selectionActive = true;
    p->selectionStart = 0.5;
    p->selectionEnd = 0.503; // samples 500, 501 and 502
    p->execute();
    ASSERT_EQ (p->state.load(), IProcessor::stateFinished);
    // A peak of 0 and a gain of 1 show that a range of three frames holds no four-sample window,
    // so nothing is measured or scaled.
    EXPECT_EQ (p->lastRunPeak.load(), 0.0f);
    EXPECT_EQ (p->lastRunGain.load(), 1.0f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE (std::isfinite (p->processedBuffer->getSample (c, i)));
    EXPECT_EQ (largestMagnitude (*p->processedBuffer, 0, 500), 0.0f);
    EXPECT_EQ (largestMagnitude (*p->processedBuffer, 503, 1000), 0.0f);

    // A silent track is no better: left as it is, and finite.
    set (IProcessor::truePeak, 0.0f);
    // The copied source is cleared explicitly, so the track is silent whatever the new buffer
    // held.
    auto silent = loaded (juce::AudioBuffer<float> (2, 500), 44100.0, 44100.0);
    silent->sourceBuffer->clear();
    silent->execute();
    EXPECT_EQ (silent->state.load(), IProcessor::stateFinished);
    // A silent track has a peak of zero, and the gain stays at 1.
    EXPECT_EQ (silent->lastRunGain.load(), 1.0f);
    EXPECT_EQ (largestMagnitude (*silent->processedBuffer, 0, 500), 0.0f);
}

TEST_F (OfflineRun, ProgressFieldsReachTheirEndsAndFinalisingIsLogged)
{
    const int length = 3000;
    auto p = loaded (music (2, length), 44100.0, 44100.0);
    // Starting the counter at 17 shows that a run adds to progressTicks rather than resetting it.
    p->progressTicks = 17;
    // A stale fraction of 0.9 checks that the run overwrites stageFraction.
    p->stageFraction = 0.9f;

    testing::internal::CaptureStdout();
    p->execute();
    const auto log = testing::internal::GetCapturedStdout();

    EXPECT_EQ (p->state.load(), IProcessor::stateFinished);
    // The log must hold exactly one finalising line per channel and nothing else.
    EXPECT_EQ (log, "Finalising compress channel 0\nFinalising compress channel 1\n");
    EXPECT_EQ (p->numStages.load(), 5);
    EXPECT_EQ (p->stageIndex.load(), 4);
    EXPECT_EQ (p->statusText.get(), "Finalising channel 1");
    // With 3000 frames, last = 2999 / 3000 ≈ 0.99967, and the expected stageFraction is (1 + last)
    // / 2 ≈ 0.99983.
    const float last = static_cast<float> (length - 1) / static_cast<float> (length);
    EXPECT_EQ (p->stageProgress.load(), last);
    EXPECT_EQ (p->stageFraction.load(), (1.0f + last) / 2.0f);
    // One tick to open resampling, then one per sample: two channels of
    // normalisation, every frame of the chain, every frame of the peak
    // search and two channels of finalising.
    EXPECT_EQ (p->progressTicks.load(), 17 + 1 + 6 * length);

    // The true-peak search visits three frames fewer.
    set (IProcessor::truePeak, 1.0f);
    p->progressTicks = 0;
    testing::internal::CaptureStdout();
    p->execute();
    testing::internal::GetCapturedStdout();
    // Over 3000 frames, a four-sample window fits at only 2997 positions, so 1 + 18000 - 3 = 17998
    // ticks are expected.
    EXPECT_EQ (p->progressTicks.load(), 1 + 6 * length - 3);
}

TEST_F (OfflineRun, StopDuringResamplingEndsAfterTheChannelInProgress)
{
    const auto source = music (2, 5000);
    auto p = loaded (source, 44100.0, 44100.0);

    // Hold the preview lock so the run waits right after it has cleared the
    // stop flag; the request then meets the first resampled channel.
    p->realTimeLock = 1;
    auto run = startRun (p);
    // The stop must not be requested before the run has started, or the flag the run clears on
    // entry would discard it.
    waitFor ([&] { return p->state.load() == IProcessor::stateRunning; });
    p->stopExecution();
    // Releasing the lock lets the blocked run continue and find the pending stop.
    p->realTimeLock = 0;
    run.join();

    EXPECT_EQ (p->state.load(), IProcessor::stateStopped);
    EXPECT_EQ (p->stageIndex.load(), 0);
    // Stage progress 0.5 means one of the two channels was resampled before the stop took effect.
    EXPECT_EQ (p->stageProgress.load(), 0.5f);
    // Channel 0 holds the source copied at equal rates; channel 1 was never
    // reached.
    const auto& result = *p->processedBuffer;
    for (int i = 0; i < 5000; ++i)
    {
        // At equal rates, resampling copies the source, so channel 0 must equal it exactly.
        ASSERT_EQ (result.getSample (0, i), source.getSample (0, i)) << i;
        ASSERT_EQ (result.getSample (1, i), 0.0f) << i;
    }
}

TEST_F (OfflineRun, ResamplingNeverReadsPastTheSource)
{
    // Stopped after channel 0, the buffer shows the converter's output: a
    // fresh Lagrange interpolator over the source followed by its last
    // sample repeated.
    const int length = 3001;
    for (const double rate : { 48000.0, 96000.0, 88200.0 })
    {
        SCOPED_TRACE (rate);
        const auto source = music (2, length);
        auto p = loaded (source, 44100.0, rate);
        p->realTimeLock = 1;
        auto run = startRun (p);
        waitFor ([&] { return p->state.load() == IProcessor::stateRunning; });
        p->stopExecution();
        p->realTimeLock = 0;
        run.join();
        ASSERT_EQ (p->state.load(), IProcessor::stateStopped);

        const auto& result = *p->processedBuffer;
        std::vector<float> padded (source.getReadPointer (0), source.getReadPointer (0) + length);
        // Pads as referenceRun does: the last source sample repeated, with 64 frames to spare
        // beyond the output length.
        padded.resize (static_cast<size_t> (result.getNumSamples()) + 64, padded.back());
        std::vector<float> expected (static_cast<size_t> (result.getNumSamples()));
        // A fresh interpolator at 44100 / rate must give exactly the run's channel 0, which shows
        // the run reads only from a padded copy and not past the source.
        juce::LagrangeInterpolator().process (44100.0 / rate, padded.data(), expected.data(), result.getNumSamples());
        for (int i = 0; i < result.getNumSamples(); ++i)
            ASSERT_EQ (result.getSample (0, i), expected[static_cast<size_t> (i)]) << i;
    }
}

TEST_F (OfflineRun, StopDuringSignalProcessingEndsWithinAFrame)
{
    // Asks for the stop the moment the signal stage begins, on the run's own
    // thread, so the test does not race a stage that may last milliseconds.
    struct StopAtSignalStage : ProcessorTypeI
    {
        // The override runs on the run's own thread as each stage starts, so the stop lands at the
        // start of stage 2 every time.
        void stageStarted (int index) noexcept override
        {
            if (index == 2)
                stopExecution();
        }
    };

    set (IProcessor::quality, 1.0f);
    // Three seconds of audio, so the chain is far from done when the stop arrives.
    const int length = 3 * 44100;
    for (const bool secondCore : { false, true })
    {
        SCOPED_TRACE (secondCore);
        auto p = std::make_shared<StopAtSignalStage>();
        p->offlineSecondCore = secondCore;
        {
            const auto prepared = loaded (music (2, length), 44100.0, 44100.0);
            p->sourceBuffer = prepared->sourceBuffer;
            p->numChannels = 2;
            p->numSamples = length;
            p->sourceSampleRate = 44100.0;
            p->processingSampleRate = 44100.0;
            p->clipLevel = prepared->clipLevel;
            p->inputGain = prepared->inputGain;
            p->state = IProcessor::stateLoaded;
        }
        // On this thread, so that any thread the run starts shows up as one more
        // than before while it lives.
        const auto threadsBefore = threadCount();
        p->execute();
        // An unchanged thread count after execute returns means any helper thread used by the
        // second core has ended by then.
        EXPECT_EQ (threadCount(), threadsBefore);

        EXPECT_EQ (p->state.load(), IProcessor::stateStopped);
        EXPECT_EQ (p->stageIndex.load(), 2);
        // Honoured within 10 ms of audio.
        const int framesDone = p->progressTicks.load() - 1 - 2 * length;
        EXPECT_GE (framesDone, 1);
        EXPECT_LE (framesDone, 441);

        // Frames after the stop still hold the normalised source.
        const auto& source = *p->sourceBuffer;
        for (int c = 0; c < 2; ++c)
        {
            // The last frame is far past any point the chain reached before the stop.
            const int i = length - 1;
            const float v = source.getSample (c, i);
            const float clipped = v > 0.0f ? std::min (v, p->clipLevel) : std::max (v, -p->clipLevel);
            // The expected value is the source clipped and scaled by the input gain, which shows
            // that neither the chain nor the final gain touched this frame.
            EXPECT_EQ (p->processedBuffer->getSample (c, i), clipped * p->inputGain);
        }
    }
}

TEST_F (OfflineRun, AResultTooLongEndsWithAMessageInsteadOfACrash)
{
    // 1000 samples at 0.01 Hz taken to 96 kHz would be 9.6e9 samples.
    auto p = loaded (music (2, 1000), 0.01, 96000.0);
    const auto previous = p->processedBuffer;
    p->execute();
    // A failed allocation sends the processor back to stateLoaded with an error message and leaves
    // the previous result pointer untouched.
    EXPECT_EQ (p->state.load(), IProcessor::stateLoaded);
    EXPECT_FALSE (p->runErrorText.isEmpty());
    EXPECT_EQ (p->processedBuffer, previous);

    // A later, sound run goes through.
    p->sourceSampleRate = 44100.0;
    p->execute();
    EXPECT_EQ (p->state.load(), IProcessor::stateFinished);
}

TEST_F (OfflineRun, ANewRunLeavesThePreviousResultToItsHolders)
{
    auto p = loaded (music (2, 2000), 44100.0, 44100.0);
    p->execute();
    // Holding the shared_ptr stands for a player or writer that still uses the old result.
    const auto first = p->processedBuffer;
    const auto firstCopy = juce::AudioBuffer<float> (*first);
    set (IProcessor::ceiling, -3.0f);
    p->execute();
    // A new run installs a new buffer rather than writing into the one already handed out.
    EXPECT_NE (p->processedBuffer, first);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ (first->getSample (0, i), firstCopy.getSample (0, i));
}

TEST_F (OfflineRun, TheResultCanBeTakenWhileARunReplacesIt)
{
    // The message thread takes the result (to play or save it) whenever it
    // likes; a run replaces it at its start. Every buffer taken is a whole
    // one: the previous result or the new one, never a torn reference.
    const int length = 20000;
    auto p = loaded (music (2, length), 44100.0, 44100.0);
    p->execute();
    ASSERT_EQ (p->state.load(), IProcessor::stateFinished);
    // atomic_load on the shared_ptr matches how the taker thread reads it, so the pointer and its
    // count are read as one.
    const auto first = std::atomic_load (&p->processedBuffer);

    std::atomic<bool> stop { false };
    std::atomic<int> taken { 0 }, broken { 0 }, sawNew { 0 };
    std::thread taker (
        [&]
        {
            while (!stop)
            {
                const auto result = std::atomic_load (&p->processedBuffer);
                // At equal rates both results have 2 channels and the same length, so a null
                // pointer or any other shape counts as a torn take.
                if (result == nullptr || result->getNumChannels() != 2 || result->getNumSamples() != length)
                    ++broken;
                else if (result != first)
                    ++sawNew;
                ++taken;
                std::this_thread::yield();
            }
        });
    // The run starts only after the taker is already looping, so takes overlap the replacement.
    auto run = startRun (p);
    run.join();
    // One more look after the run, which must find the new result.
    const int before = taken.load();
    // Waiting for two more takes guarantees that at least one began after the join and saw the
    // final pointer.
    waitFor ([&] { return taken.load() > before + 1; });
    stop = true;
    taker.join();

    EXPECT_EQ (p->state.load(), IProcessor::stateFinished);
    EXPECT_EQ (broken.load(), 0);
    EXPECT_GT (sawNew.load(), 0);
    EXPECT_NE (std::atomic_load (&p->processedBuffer), first);
}

TEST_F (OfflineRun, SamplesThatAreNotFiniteLeaveAFiniteResult)
{
    // Loading replaces such samples, but a buffer handed over directly may
    // still hold them; every stage takes them as silence.
    auto source = music (2, 12000, 0.8f);
    // Non-finite samples are placed at different frames and channels, including a negative
    // infinity late in the track.
    source.setSample (0, 3000, std::numeric_limits<float>::quiet_NaN());
    source.setSample (1, 3001, std::numeric_limits<float>::infinity());
    source.setSample (0, 9000, -std::numeric_limits<float>::infinity());
    // Both the single-core and second-core fast paths are checked, each against the literal path.
    for (const bool secondCore : { false, true })
    {
        SCOPED_TRACE (secondCore);
        auto fast = loaded (source, 44100.0, 44100.0);
        fast->offlineSecondCore = secondCore;
        fast->execute();
        auto literal = loaded (source, 44100.0, 44100.0);
        literal->executeLiteral();
        for (const auto* p : { fast.get(), literal.get() })
        {
            ASSERT_EQ (p->state.load(), IProcessor::stateFinished);
            const auto& result = *p->processedBuffer;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < result.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (result.getSample (c, i))) << c << ":" << i;
            // The first 2000 frames come before any bad sample and must remain audible, so one bad
            // sample cannot silence the whole track through the final gain.
            EXPECT_GT (largestMagnitude (result, 0, 2000), 0.1f);
        }
    }
}
