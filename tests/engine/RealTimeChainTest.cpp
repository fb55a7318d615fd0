/*
 * Tests the real-time preview chain of ProcessorTypeI: how tone knobs become band gains, how
 * twelve FIR designs are packed into six four-lane SIMD filters, how compressors and limiters are
 * set up, and which settings changes rebuild state and which only retune it. Further tests cover
 * when blocks pass through untouched, bit-exact agreement with a scalar frame-by-frame
 * ReferenceChain, recovery from non-finite input, a callback that does not allocate, and the spin
 * lock shared by settingsChanged and audioDeviceIOCallback. The parameters live in the static
 * P::UserParams, which is shared by every processor and outlives each test, so the fixture resets
 * all of them and builds a fresh processor. Each test then calls initRealTimeSettings before
 * driving the callback through run().
 */
#include "engine/ProcessorTypeI.h"
#include "engine/SpinFlag.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

//==============================================================================
namespace
{
using Reg = juce::dsp::SIMDRegister<float>;
using P = IProcessor;

// Writes straight into the static UserParams; nothing is applied until setupEQ, settingsChanged or
// initRealTimeSettings reads them.
void setParams (std::initializer_list<std::pair<int, float>> changes)
{
    for (const auto& [index, value] : changes)
        P::UserParams[index] = value;
}

// True only when every lane of every history register is zero, which is how the tests tell a
// freshly set up filter from one that has carried on.
bool historyIsZero (const DSP::FIRFilter<Reg>& filter)
{
    for (const auto& r : filter.history)
        for (size_t lane = 0; lane < 4; ++lane)
            if (r.get (lane) != 0.0f)
                return false;
    return true;
}

// Flattens the history register by register, four lanes each, so that two snapshots can be
// compared with ==.
std::vector<float> laneHistory (const DSP::FIRFilter<Reg>& filter)
{
    std::vector<float> v;
    for (const auto& r : filter.history)
        for (size_t lane = 0; lane < 4; ++lane)
            v.push_back (r.get (lane));
    return v;
}

/** A stereo test signal: tones, noise and the odd overshoot above the clip level. */
std::vector<std::vector<float>> stereoSignal (int frames, unsigned seed)
{
    // The fixed seed makes the signal repeat exactly, which the bit-exact comparison with the
    // reference depends on.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.3f, 0.3f);
    std::vector<std::vector<float>> s (2, std::vector<float> (static_cast<size_t> (frames)));
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / 44100.0;
        // The peak can reach 0.6 + 0.3 + 0.3 = 1.2, and the right channel 0.7 + 0.2 + 0.3 = 1.2,
        // above the 0.9 clip level, so the clipping branch runs.
        s[0][static_cast<size_t> (i)] =
            static_cast<float> (0.6 * std::sin (2.0 * M_PI * 70.0 * t) + 0.3 * std::sin (2.0 * M_PI * 3100.0 * t)) + dist (rng);
        s[1][static_cast<size_t> (i)] =
            static_cast<float> (0.7 * std::sin (2.0 * M_PI * 110.0 * t + 1.0) + 0.2 * std::sin (2.0 * M_PI * 9000.0 * t)) + dist (rng);
    }
    return s;
}

class RealTimeChain : public ::testing::Test
{
protected:
    // Tests also call this mid-test to start again; replacing the processor discards every filter,
    // envelope and ring from before.
    void SetUp() override
    {
        for (int i = 0; i < P::numParams; ++i)
            P::UserParams[i] = 0.5f;
        // The later test expects ceiling and truePeak to stay 0 in appliedParams, which depends on
        // the zeros set here.
        setParams ({ { P::compression, 0.0f }, { P::ceiling, 0.0f }, { P::truePeak, 0.0f } });
        processor = std::make_unique<ProcessorTypeI>();
        // Set directly rather than measured from a file; ReferenceChain::frame is called with the
        // same 0.9 and 1.1.
        processor->clipLevel = 0.9f;
        processor->inputGain = 1.1f;
        // The callback processes only in this state; any other state passes the block through.
        processor->state = P::stateLoaded;
    }

    /** Runs a signal through the callback in blocks of the given sizes, in turn. */
    void run (std::vector<std::vector<float>>& signal, const std::vector<int>& blockSizes)
    {
        const int frames = static_cast<int> (signal[0].size());
        size_t b = 0;
        for (int pos = 0; pos < frames;)
        {
            // Block sizes are used in turn and the last block is cut to what is left. For example,
            // 3000 frames with {512} give five blocks of 512, then one of 440.
            const int n = std::min (blockSizes[b++ % blockSizes.size()], frames - pos);
            // The pointers point into the caller's vectors, so the chain rewrites the signal in
            // place.
            float* channels[2] = { signal[0].data() + pos, signal[1].data() + pos };
            processor->audioDeviceIOCallback (nullptr, 0, channels, 2, n);
            pos += n;
        }
    }

    std::unique_ptr<ProcessorTypeI> processor;
};

//==============================================================================
/** The chain written out frame by frame from scalar blocks: twelve scalar
    low-passes per channel instead of the packed four-lane ones, no chunking. */
struct ReferenceChain
{
    // Each channel has its own twelve scalar low-passes, where the processor packs four designs
    // into each SIMD filter.
    DSP::FIRFilter<float> lowPasses[2][12];
    // 256 samples, half the 512 taps. Delayed dry minus the highest low-pass forms the top band in
    // frame().
    DSP::Delay<float> dry[2];
    // Stage s, channel c lives at 2*s + c. Stages 3 to 5 (indices 6 to 11) compress the low, mid
    // and high band sums; stages 0 to 2 work on the recombined signal.
    DSP::Compressor<float> comps[12];
    // Indices 0 and 1 take the loudness input gain; 2 and 3 are fixed at a -0.25 dB threshold with
    // unity input gain.
    DSP::Limiter<float> lims[4];
    Biquad highPass, shelf;
    float gains[12] {};
    double rate = 44100.0;

    // Reads the knob at call time, so each setter below sees the current values.
    static float p (int i) { return P::UserParams[i].load(); }

    // With compression 0: e = 0 and f = 0.8, giving 2.2, 2.4, 2.2, 1.2, 1.3, 1.8. With compression
    // 1: e = 5.5 and f = 1.9, giving 3.3, 3.5, 3.3, 6.7, 6.8, 7.3.
    static float ratio (int stage)
    {
        const float e = 5.5f * p (P::compression);
        const float f = (4.0f + e) / 5.0f;
        const float ratios[6] = { 1.4f + f, f + 1.6f, 1.4f + f, 1.2f + e, 1.3f + e, 1.8f + e };
        return ratios[stage];
    }

    void setGains()
    {
        // Each knob maps linearly around 0.5: lowGain spans ±6 dB, bodyGain ±4, clarity ±2 and
        // brightness ±4, so every gain is 0 dB at 0.5.
        const auto L = static_cast<float> ((static_cast<double> (p (P::lowGain)) - 0.5) * 2.0 * 6.0);
        const auto B = static_cast<float> ((static_cast<double> (p (P::bodyGain)) - 0.5) * 2.0 * 4.0);
        const auto Pc = static_cast<float> ((static_cast<double> (p (P::clarity)) - 0.5) * 4.0);
        const auto T = static_cast<float> ((static_cast<double> (p (P::brightness)) - 0.5) * 2.0 * 4.0);
        // Bands 3 and 7 are fixed at 0 dB. At lowGain 1, band 0 gets +6 dB and band 1 gets 6/-3 =
        // -2 dB. At clarity 1 the bands get +2, -2 and 0.8. At brightness 0 (T = -4) they get
        // -1.2, -2.4, -2.8 and -3.2.
        const double db[12] = { L, L / -3.0f, B, 0.0, Pc, -static_cast<double> (Pc), Pc / 2.5f, 0.0, 0.3 * T, 0.6 * T, 0.7 * T, 0.8 * T };
        // Converts dB to linear, for example 10^(6/20) = 1.9953.
        for (int k = 0; k < 12; ++k)
            gains[k] = static_cast<float> (std::pow (10.0, db[k] / 20.0));
    }

    void setFilters()
    {
        // The lowest cutoff follows lowCut with a 5 Hz floor: 0.05 gives 3 Hz, raised to 5; 0.5
        // gives 30 Hz.
        const double cutoffs[12] = {
            std::max (5.0f, 60.0f * p (P::lowCut)), 100, 180, 360, 1000, 1800, 2500, 4000, 5000, 6500, 8000, 12000
        };
        for (auto& channel : lowPasses)
            for (int k = 0; k < 12; ++k)
                channel[k].setup (DSP::lowPass, 512, rate, cutoffs[k]);
        dry[0].setup (256);
        dry[1].setup (256);
    }

    // Only init sets the filters; the retune methods below leave filter and delay state running,
    // as the processor must for the exact match.
    void init (double sampleRate)
    {
        rate = sampleRate;
        setGains();
        setFilters();
        // Each row holds attack ms, release ms and threshold dB for one stage, then a fourth
        // value. At 44.1 kHz the tests expect lookaheads of 9, 23 and then 0 samples.
        const float settings[6][4] = { { 20, 200, -2.8f, 0.2f }, { 13, 100, -1.9f, 0.5f }, { 13, 100, -2.0f, 0 },
                                       { 30, 100, -9, 0 },       { 18, 40, -9.5f, 0 },     { 9, 25, -10, 0 } };
        for (int s = 0; s < 6; ++s)
            for (int c = 0; c < 2; ++c)
                comps[2 * s + c].setup (rate, settings[s][0], settings[s][1], settings[s][2], ratio (s), settings[s][3],
                                        DSP::Compressor<float>::standard);
        for (int c = 0; c < 2; ++c)
        {
            // Init sets the loudness release to 80 × loudnessRelease ms, while retuneLoudness
            // below uses 40 × and also applies it to the ceiling limiters.
            lims[c].setup (rate, 80.0f * p (P::loudnessRelease), -0.5f, 10.0f, 1.0f, DSP::Limiter<float>::standard);
            // Adds up to 8 dB of input gain: loudness 1 gives 10^0.4 = 2.5119.
            lims[c].inputGain = static_cast<float> (std::pow (10.0, 8.0 * p (P::loudness) * 0.05));
            lims[2 + c].setup (rate, 44.0f, -0.25f, 10.0f, 1.0f, DSP::Limiter<float>::standard);
        }
        highPass.type = 1;
        // lowCutStereo scales a 200 Hz corner, normalised to the rate. The default 0.5 gives
        // 100/44100; 0 gives Fc 0, which the side test shows passes the signal unchanged.
        highPass.Fc = static_cast<double> (200.0f * p (P::lowCutStereo)) / rate;
        highPass.calcBiquad();
        shelf.type = 6;
        shelf.Fc = 5000.0 / rate;
        shelf.peakGain = 3.0;
        shelf.calcBiquad();
    }

    // Changes only the ratio, so envelopes and lookahead rings carry on.
    void retuneCompression()
    {
        for (int s = 0; s < 6; ++s)
            comps[2 * s].ratio = comps[2 * s + 1].ratio = ratio (s);
    }

    // Sets the release on all four limiters, the ceiling pair included, but the input gain only on
    // the loudness pair.
    void retuneLoudness()
    {
        for (auto& l : lims)
            l.env.releaseCoeff = DSP::Envelope<float>::coefficient (40.0f * p (P::loudnessRelease), l.sampleRate);
        lims[0].inputGain = lims[1].inputGain = static_cast<float> (std::pow (10.0, 8.0 * p (P::loudness) * 0.05));
    }

    // Per channel: clip to ±clip, apply the input gain, and split into twelve bands as differences
    // of adjacent low-passes plus dry minus the top low-pass (b[0] is unused). Bands 1–3 form low,
    // 4–7 mid and 8–12 high, each weighted by gains[k-1] and compressed. The channel sum then goes
    // through mid/side, the loudness limiter, stage 0, the ceiling limiter, stage 1 and stage 2.
    void frame (float& left, float& right, float clip, float inGain)
    {
        float* io[2] = { &left, &right };
        float midOut[2], highOut[2];
        for (int c = 0; c < 2; ++c)
        {
            float x = *io[c];
            x = x > 0.0f ? std::min (x, clip) : std::max (x, -clip);
            x *= inGain;
            const float d = dry[c].process (x);
            float lp[12];
            for (int k = 0; k < 12; ++k)
                lp[k] = lowPasses[c][k].process (x);
            float b[13];
            for (int k = 1; k < 12; ++k)
                b[k] = lp[k] - lp[k - 1];
            b[12] = d - lp[11];
            const float* g = gains;
            const float low = b[1] * g[0] + b[2] * g[1] + b[3] * g[2];
            const float mid = b[4] * g[3] + b[5] * g[4] + b[6] * g[5] + b[7] * g[6];
            const float high = b[8] * g[7] + b[9] * g[8] + b[10] * g[9] + b[11] * g[10] + b[12] * g[11];
            const float lowOut = comps[6 + c].process (low);
            midOut[c] = comps[8 + c].process (mid);
            highOut[c] = comps[10 + c].process (high);
            *io[c] = lowOut + midOut[c] + highOut[c];
        }
        // s equals (right - left)/2, so m - s and m + s rebuild left and right exactly when the
        // side filters leave s unchanged.
        const float m = (left + right) * 0.5f;
        const float s = m - left;
        const float s2 = shelf.process (highPass.process (s));
        float L = lims[0].process (m - s2), R = lims[1].process (m + s2);
        // Stage 0 also takes the mid-plus-high band sum as a second input; stage 2 further down
        // takes the mid sum alone.
        L = comps[0].process (L, midOut[0] + highOut[0]);
        R = comps[1].process (R, midOut[1] + highOut[1]);
        L = lims[2].process (L);
        R = lims[3].process (R);
        L = comps[2].process (L);
        R = comps[3].process (R);
        left = comps[4].process (L, midOut[0]);
        right = comps[5].process (R, midOut[1]);
    }
};
} // namespace

//==============================================================================
TEST_F (RealTimeChain, BandGainsFollowTheToneParameters)
{
    struct Case
    {
        const char* name;
        int param;
        float value;
        int band;
        double expectedDb;
    };
    const Case cases[] = {
        { "lowGain 1, lowest band", P::lowGain, 1.0f, 0, 6.0 },
        { "lowGain 1, next band", P::lowGain, 1.0f, 1, -2.0 },
        { "lowGain 0, lowest band", P::lowGain, 0.0f, 0, -6.0 },
        { "bodyGain 1", P::bodyGain, 1.0f, 2, 4.0 },
        { "clarity 1, 1-1.8 kHz", P::clarity, 1.0f, 4, 2.0 },
        { "clarity 1, 1.8-2.5 kHz", P::clarity, 1.0f, 5, -2.0 },
        { "clarity 1, 2.5-4 kHz", P::clarity, 1.0f, 6, 0.8 },
        { "brightness 0, 5-6.5 kHz", P::brightness, 0.0f, 8, -1.2 },
        { "brightness 0, 6.5-8 kHz", P::brightness, 0.0f, 9, -2.4 },
        { "brightness 0, 8-12 kHz", P::brightness, 0.0f, 10, -2.8 },
        { "brightness 0, above 12 kHz", P::brightness, 0.0f, 11, -3.2 },
    };

    // With every knob at 0.5 each dB value is exactly 0, so 10^0 gives exactly 1.0 and EXPECT_EQ
    // holds.
    processor->setupEQ();
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ (processor->bandGains[k], 1.0f) << "unity at 0.5, band " << k;

    for (const auto& c : cases)
    {
        // Resets the knobs so each case moves only one of them from 0.5.
        SetUp();
        P::UserParams[c.param] = c.value;
        processor->setupEQ();
        EXPECT_NEAR (20.0 * std::log10 (processor->bandGains[c.band]), c.expectedDb, 1.0e-5) << c.name;
        EXPECT_EQ (processor->bandGains[3], 1.0f);
        EXPECT_EQ (processor->bandGains[7], 1.0f);
    }
    SetUp();
    P::UserParams[P::lowGain] = 1.0f;
    processor->setupEQ();
    // Linear values of +6 dB and -2 dB: 10^0.3 = 1.9953 and 10^-0.1 = 0.7943.
    EXPECT_NEAR (processor->bandGains[0], 1.9953f, 1.0e-4f);
    EXPECT_NEAR (processor->bandGains[1], 0.7943f, 1.0e-4f);
}

TEST_F (RealTimeChain, SplitFiltersPackTwelveDesignsIntoSixFilters)
{
    struct Case
    {
        float lowCut;
        double cutoff;
    };
    for (const Case c : { Case { 0.0f, 5.0 }, Case { 0.05f, 5.0 }, Case { 0.5f, 30.0 }, Case { 1.0f, 60.0 } })
    {
        P::UserParams[P::lowCut] = c.lowCut;
        processor->setupFilters (48000.0, 512);
        EXPECT_EQ (processor->designFilters[0].cutoffHz, c.cutoff) << c.lowCut;
    }
    EXPECT_EQ (processor->designFilters[11].cutoffHz, 12000.0);
    EXPECT_EQ (processor->dryDelays[0].size, 256);
    EXPECT_EQ (processor->dryDelays[1].size, 256);

    // Packed filter f, lane l, holds design 4*(f % 3) + l. Filters 0–2 thus cover designs 0–11,
    // and 3–5 repeat them.
    for (int f = 0; f < 6; ++f)
    {
        ASSERT_EQ (processor->splitFilters[f].numTaps, 512);
        EXPECT_TRUE (historyIsZero (processor->splitFilters[f]));
        for (size_t i = 0; i < 512; ++i)
            for (size_t lane = 0; lane < 4; ++lane)
                ASSERT_EQ (processor->splitFilters[f].coefficients[i].get (lane),
                           processor->designFilters[4 * (f % 3) + static_cast<int> (lane)].coefficients[i])
                    << "filter " << f << " tap " << i << " lane " << lane;
    }
}

TEST_F (RealTimeChain, InitBuildsTheStagesAndLimiters)
{
    struct Case
    {
        float compression;
        float ratios[6];
    };
    // These ratios follow ReferenceChain::ratio's formula, worked there for compression 0 and 1.
    const Case cases[] = { { 0.0f, { 2.2f, 2.4f, 2.2f, 1.2f, 1.3f, 1.8f } }, { 1.0f, { 3.3f, 3.5f, 3.3f, 6.7f, 6.8f, 7.3f } } };
    const float attack[6] = { 20, 13, 13, 30, 18, 9 }, release[6] = { 200, 100, 100, 100, 40, 25 };
    const float threshold[6] = { -2.8f, -1.9f, -2.0f, -9.0f, -9.5f, -10.0f };
    const int32_t lookahead[6] = { 9, 23, 0, 0, 0, 0 };

    for (const auto& c : cases)
    {
        P::UserParams[P::compression] = c.compression;
        setParams ({ { P::loudness, 1.0f }, { P::loudnessRelease, 0.25f } });
        processor->initRealTimeSettings (44100.0);
        EXPECT_EQ (processor->realTimeSampleRate, 44100.0);
        EXPECT_EQ (processor->realTimeTaps, 512);
        for (int s = 0; s < 6; ++s)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& comp = processor->compressors[2 * s + ch];
                EXPECT_NEAR (comp.ratio, c.ratios[s], 1.0e-6f) << "stage " << s;
                EXPECT_EQ (comp.thresholdDb, threshold[s]);
                EXPECT_EQ (comp.lookaheadLength, lookahead[s]);
                EXPECT_EQ (comp.env.attackCoeff, DSP::Envelope<float>::coefficient (attack[s], 44100.0));
                EXPECT_EQ (comp.env.releaseCoeff, DSP::Envelope<float>::coefficient (release[s], 44100.0));
            }
        for (int i = 0; i < 2; ++i)
        {
            const auto& loud = processor->limiters[i];
            const auto& ceil = processor->limiters[2 + i];
            // loudness 1 gives 10^(8/20) = 2.5119.
            EXPECT_NEAR (loud.inputGain, 2.5119f, 1.0e-4f);
            EXPECT_EQ (loud.env.releaseCoeff, DSP::Envelope<float>::coefficient (20.0, 44100.0)); // 80 x 0.25
            EXPECT_EQ (loud.thresholdLinear, static_cast<float> (std::pow (10.0, 0.05 * -0.5)));
            EXPECT_EQ (ceil.inputGain, 1.0f);
            EXPECT_EQ (ceil.env.releaseCoeff, DSP::Envelope<float>::coefficient (44.0, 44100.0));
            EXPECT_EQ (ceil.thresholdLinear, static_cast<float> (std::pow (10.0, 0.05 * static_cast<double> (-0.25f))));
            // 1 ms of lookahead at 44.1 kHz comes out as 45 samples.
            EXPECT_EQ (ceil.lookaheadLength, 45);
        }
    }
    EXPECT_EQ (processor->sideShelf.type, Biquad::highShelf);
    EXPECT_EQ (processor->sideShelf.peakGain, 3.0);
    EXPECT_DOUBLE_EQ (processor->sideShelf.Fc, 5000.0 / 44100.0);
    // lowCutStereo is still 0.5 from SetUp: 0.5 × 200 = 100 Hz.
    EXPECT_DOUBLE_EQ (processor->sideHighPass.Fc, 100.0 / 44100.0);
    // After init, appliedParams matches every knob; ceiling and truePeak are 0 from SetUp on both
    // sides.
    for (int i = 0; i < P::numParams; ++i)
        EXPECT_EQ (processor->appliedParams[i], P::UserParams[i].load());
}

TEST_F (RealTimeChain, LowCutRestartsTheSplitButToneKnobsDoNot)
{
    processor->initRealTimeSettings (44100.0);
    auto signal = stereoSignal (3000, 1);
    run (signal, { 512 });
    ASSERT_FALSE (historyIsZero (processor->splitFilters[0]));
    ASSERT_FALSE (historyIsZero (processor->splitFilters[5]));

    std::vector<std::vector<float>> before;
    for (const auto& f : processor->splitFilters)
        before.push_back (laneHistory (f));
    // Snapshots the dry ring too, to show that a tone change leaves it alone.
    const auto dryBefore = processor->dryDelays[1].buffer;

    P::UserParams[P::lowGain] = 0.9f;
    processor->settingsChanged();
    // lowGain 0.9 gives 4.8 dB, a gain of about 1.74.
    EXPECT_GT (processor->bandGains[0], 1.5f);
    for (size_t f = 0; f < 6; ++f)
        EXPECT_EQ (laneHistory (processor->splitFilters[f]), before[f]) << "filter " << f;
    EXPECT_EQ (processor->dryDelays[1].buffer, dryBefore);

    P::UserParams[P::lowCut] = 0.8f;
    processor->settingsChanged();
    // Compared with the float product widened to double, the way the cutoff array is built from
    // float knob values.
    EXPECT_EQ (processor->designFilters[0].cutoffHz, static_cast<double> (60.0f * 0.8f));
    for (const auto& f : processor->splitFilters)
    {
        // A lowCut change re-runs the filter setup: histories, write indices and dry rings all
        // start from zero.
        EXPECT_TRUE (historyIsZero (f));
        EXPECT_EQ (f.writeIndex, 0);
    }
    for (const auto& d : processor->dryDelays)
        EXPECT_EQ (d.buffer, std::vector<float> (256, 0.0f));
    EXPECT_EQ (processor->appliedParams[P::lowCut], 0.8f);
}

TEST_F (RealTimeChain, LoudnessAndReleaseRetuneAllFourLimiters)
{
    setParams ({ { P::loudness, 0.25f }, { P::loudnessRelease, 0.5f } });
    processor->initRealTimeSettings (48000.0);
    // At init the loudness pair gets 80 × 0.5 = 40 ms and the ceiling pair a fixed 44 ms.
    EXPECT_EQ (processor->limiters[0].env.releaseCoeff, DSP::Envelope<float>::coefficient (40.0, 48000.0));
    EXPECT_EQ (processor->limiters[2].env.releaseCoeff, DSP::Envelope<float>::coefficient (44.0, 48000.0));

    auto signal = stereoSignal (1000, 2);
    run (signal, { 256 });
    const auto ring = processor->limiters[1].lookaheadBuffer;
    const auto envelope = processor->limiters[1].env.envelope;

    P::UserParams[P::loudness] = 1.0f;
    processor->settingsChanged();
    for (const auto& limiter : processor->limiters)
        EXPECT_EQ (limiter.env.releaseCoeff, DSP::Envelope<float>::coefficient (20.0, 48000.0)); // 40 x, not 80 x
    EXPECT_EQ (processor->limiters[0].inputGain, static_cast<float> (std::pow (10.0, 8.0 * 0.05)));
    EXPECT_EQ (processor->limiters[1].inputGain, processor->limiters[0].inputGain);
    EXPECT_EQ (processor->limiters[2].inputGain, 1.0f);
    EXPECT_EQ (processor->limiters[3].inputGain, 1.0f);
    // A retune, not a rebuild: rings and envelopes carry on.
    EXPECT_EQ (processor->limiters[1].lookaheadBuffer, ring);
    EXPECT_EQ (processor->limiters[1].env.envelope, envelope);

    // A release of 0 ms is expected to give a coefficient of exactly 0 on every limiter.
    P::UserParams[P::loudnessRelease] = 0.0f;
    processor->settingsChanged();
    for (const auto& limiter : processor->limiters)
        EXPECT_EQ (limiter.env.releaseCoeff, 0.0f);

    P::UserParams[P::loudnessRelease] = 0.5f;
    // A full init goes back to 80 × loudnessRelease for the loudness pair and 44 ms for the
    // ceiling pair.
    processor->initRealTimeSettings (48000.0);
    EXPECT_EQ (processor->limiters[1].env.releaseCoeff, DSP::Envelope<float>::coefficient (40.0, 48000.0));
    EXPECT_EQ (processor->limiters[3].env.releaseCoeff, DSP::Envelope<float>::coefficient (44.0, 48000.0));
}

TEST_F (RealTimeChain, CompressionSideAndIgnoredEntries)
{
    processor->initRealTimeSettings (44100.0);
    // Copied so the ring can be compared after the ratio retune.
    const auto ringBefore = processor->compressors[2].lookaheadBuffer;

    setParams ({ { P::compression, 1.0f }, { P::lowCutStereo, 1.0f }, { P::ceiling, -3.0f }, { P::truePeak, 1.0f } });
    processor->settingsChanged();
    const float expected[6] = { 3.3f, 3.5f, 3.3f, 6.7f, 6.8f, 7.3f };
    for (int s = 0; s < 12; ++s)
        EXPECT_NEAR (processor->compressors[s].ratio, expected[s / 2], 1.0e-6f) << s;
    EXPECT_EQ (processor->compressors[2].lookaheadBuffer, ringBefore);
    // lowCutStereo 1 gives a 200 Hz corner.
    EXPECT_DOUBLE_EQ (processor->sideHighPass.Fc, 200.0 / 44100.0);
    // The ceiling and the true-peak switch are the offline run's: not applied, not copied.
    EXPECT_EQ (processor->appliedParams[P::ceiling], 0.0f);
    EXPECT_EQ (processor->appliedParams[P::truePeak], 0.0f);
    EXPECT_EQ (processor->appliedParams[P::compression], 1.0f);
}

TEST_F (RealTimeChain, LowCutStereoDecidesWhetherSideBassSurvives)
{
    // A 40 Hz signal in antiphase is pure side: with lowCutStereo 0 the
    // high-pass passes it, with 1 (200 Hz) it is made mono, i.e. removed.
    auto sideLevel = [this] (float lowCutStereo)
    {
        SetUp();
        P::UserParams[P::lowCutStereo] = lowCutStereo;
        processor->initRealTimeSettings (44100.0);
        std::vector<std::vector<float>> s (2, std::vector<float> (22050));
        for (size_t i = 0; i < s[0].size(); ++i)
        {
            s[0][i] = 0.3f * static_cast<float> (std::sin (2.0 * M_PI * 40.0 * static_cast<double> (i) / 44100.0));
            s[1][i] = -s[0][i];
        }
        run (s, { 512 });
        double sum = 0.0;
        for (size_t i = 11025; i < s[0].size(); ++i)
            sum += std::pow ((s[1][i] - s[0][i]) * 0.5, 2.0);
        return std::sqrt (sum / 11025.0);
    };
    const double kept = sideLevel (0.0f);
    const double removed = sideLevel (1.0f);
    EXPECT_GT (kept, 0.1);
    EXPECT_LT (removed, kept * 0.1);

    SetUp();
    P::UserParams[P::lowCutStereo] = 0.0f;
    processor->initRealTimeSettings (44100.0);
    // At Fc 0 these coefficients make the biquad pass its input. A copy is driven so the
    // processor's own filter state is untouched.
    EXPECT_EQ (processor->sideHighPass.a0, 1.0);
    EXPECT_EQ (processor->sideHighPass.b2, 1.0);
    auto hp = processor->sideHighPass;
    for (int i = 0; i < 1000; ++i)
    {
        const float x = 0.5f * std::sin (0.01f * static_cast<float> (i));
        ASSERT_NEAR (hp.process (x), x, 1.0e-6f);
    }
}

TEST_F (RealTimeChain, PassesBlocksThroughUntouchedWhenItMustNotRun)
{
    processor->initRealTimeSettings (44100.0);
    const auto original = stereoSignal (700, 3);

    // An offline run in progress.
    auto block = original;
    // While an offline run holds the state, the callback must leave both the block and the filter
    // histories alone.
    processor->state = P::stateRunning;
    run (block, { 700 });
    EXPECT_EQ (block, original);
    EXPECT_TRUE (historyIsZero (processor->splitFilters[0]));

    // Fewer than two output channels, or no block at all.
    processor->state = P::stateLoaded;
    block = original;
    float* mono[1] = { block[0].data() };
    processor->audioDeviceIOCallback (nullptr, 0, mono, 1, 700);
    EXPECT_EQ (block, original);
    float* missing[2] = { block[0].data(), nullptr };
    processor->audioDeviceIOCallback (nullptr, 0, missing, 2, 700);
    processor->audioDeviceIOCallback (nullptr, 0, nullptr, 2, 700);
    EXPECT_EQ (block, original);
    // None of these early returns leaves the spin flag held.
    EXPECT_EQ (processor->realTimeLock.load(), 0);
}

TEST_F (RealTimeChain, MatchesAFrameByFrameReferenceExactly)
{
    setParams ({ { P::lowCut, 0.3f },
                 { P::lowGain, 0.7f },
                 { P::bodyGain, 0.35f },
                 { P::clarity, 0.8f },
                 { P::brightness, 0.2f },
                 { P::loudness, 0.6f },
                 { P::compression, 0.4f },
                 { P::lowCutStereo, 0.5f },
                 { P::loudnessRelease, 0.7f } });
    processor->initRealTimeSettings (44100.0);
    auto reference = std::make_unique<ReferenceChain>();
    reference->init (44100.0);

    auto signal = stereoSignal (12000, 4);
    auto expected = signal;
    for (size_t i = 0; i < expected[0].size(); ++i)
    {
        // The reference retunes at frame 6000, exactly where the processor's second half begins
        // after its own settingsChanged.
        if (i == 6000)
        {
            // Retune midway, as knobs do, on both.
            setParams ({ { P::compression, 0.9f }, { P::loudness, 0.3f }, { P::clarity, 0.1f } });
            reference->retuneCompression();
            reference->retuneLoudness();
            reference->setGains();
        }
        reference->frame (expected[0][i], expected[1][i], 0.9f, 1.1f);
    }

    // Odd block sizes, and blocks larger than the preallocated chunk.
    std::vector<std::vector<float>> firstHalf (2), secondHalf (2);
    for (int c = 0; c < 2; ++c)
    {
        firstHalf[static_cast<size_t> (c)].assign (signal[static_cast<size_t> (c)].begin(), signal[static_cast<size_t> (c)].begin() + 6000);
        secondHalf[static_cast<size_t> (c)].assign (signal[static_cast<size_t> (c)].begin() + 6000, signal[static_cast<size_t> (c)].end());
    }
    // The loop above left the second-half values in UserParams, so the first-half ones are
    // restored before the processor runs.
    setParams ({ { P::compression, 0.4f }, { P::loudness, 0.6f }, { P::clarity, 0.8f } });
    // Sizes cycle through 1 and 7 up to 1500; with the second half's 2048 and 4096 this covers
    // blocks above 512.
    run (firstHalf, { 1, 7, 64, 512, 1500, 333 });
    setParams ({ { P::compression, 0.9f }, { P::loudness, 0.3f }, { P::clarity, 0.1f } });
    processor->settingsChanged();
    run (secondHalf, { 2048, 5, 4096 });

    int mismatches = 0;
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < 12000; ++i)
        {
            const float got = i < 6000 ? firstHalf[c][i] : secondHalf[c][i - 6000];
            // Every mismatch is counted, but only the first four are reported.
            if (got != expected[c][i] && ++mismatches < 5)
                ADD_FAILURE() << "channel " << c << " frame " << i << ": " << got << " vs " << expected[c][i];
        }
    EXPECT_EQ (mismatches, 0);

    double energy = 0.0;
    for (const float x : secondHalf[0])
        energy += static_cast<double> (x) * x;
    // Rules out a pass where both chains emit the same silence.
    EXPECT_GT (energy, 1.0); // the chain produced sound, not silence
}

TEST_F (RealTimeChain, NonFiniteSamplesDoNotSilenceTheChain)
{
    processor->initRealTimeSettings (44100.0);
    auto signal = stereoSignal (4000, 5);
    // A NaN at frame 100 and an infinity at frame 200 must not spread: every output stays finite.
    signal[0][100] = std::numeric_limits<float>::quiet_NaN();
    signal[1][200] = std::numeric_limits<float>::infinity();
    run (signal, { 512 });
    for (const auto& channel : signal)
        for (const float x : channel)
            ASSERT_TRUE (std::isfinite (x));
    double tail = 0.0;
    for (size_t i = 3000; i < 4000; ++i)
        tail += std::abs (signal[0][i]);
    // Over 1000 frames this needs a mean level above 0.01, so the chain recovered rather than went
    // quiet.
    EXPECT_GT (tail, 10.0);
}

TEST_F (RealTimeChain, CallbackNeverAllocates)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "allocations are not counted in a sanitizer build";
    processor->initRealTimeSettings (44100.0);
    auto signal = stereoSignal (9000, 6);
    const std::vector<int> mixedBlocks { 512, 4000, 1, 127 }, deviceBlocks { 512 };
    const AllocationCounter counter;
    // Blocks of 4000 and 1 test chunking, and the running-state pass below tests pass-through; the
    // counter spans both.
    run (signal, mixedBlocks);
    processor->state = P::stateRunning;
    run (signal, deviceBlocks);
    EXPECT_EQ (counter.count(), 0);
}

TEST_F (RealTimeChain, LockSerialisesSettingsAgainstTheCallback)
{
    processor->initRealTimeSettings (44100.0);
    auto block = stereoSignal (512, 7);
    const auto original = block;

    // While the lock is held (as by a running callback), a settings change waits ...
    SpinFlag::acquire (processor->realTimeLock);
    std::atomic<bool> settingsDone { false };
    P::UserParams[P::lowCut] = 1.0f;
    std::thread settings (
        [&]
        {
            processor->settingsChanged();
            settingsDone = true;
        });
    // 50 ms gives the other thread time to reach the lock; false afterwards shows it waited.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (settingsDone.load());
    // lowCut 1 is not applied yet: the cutoff is still 60 × 0.5 from SetUp.
    EXPECT_EQ (processor->designFilters[0].cutoffHz, 30.0);
    SpinFlag::release (processor->realTimeLock);
    settings.join();
    EXPECT_TRUE (settingsDone.load());
    EXPECT_EQ (processor->designFilters[0].cutoffHz, 60.0);

    // ... and so does the callback, while settings are being applied.
    SpinFlag::acquire (processor->realTimeLock);
    std::atomic<bool> callbackDone { false };
    std::thread audio (
        [&]
        {
            float* channels[2] = { block[0].data(), block[1].data() };
            processor->audioDeviceIOCallback (nullptr, 0, channels, 2, 512);
            callbackDone = true;
        });
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_FALSE (callbackDone.load());
    // The waiting callback has not touched the block.
    EXPECT_EQ (block, original);
    SpinFlag::release (processor->realTimeLock);
    audio.join();
    EXPECT_TRUE (callbackDone.load());
    EXPECT_NE (block, original);

    // Both at full speed from two threads: every block comes out finite and the lock is free afterwards.
    std::atomic<bool> stop { false };
    std::atomic<bool> allFinite { true };
    std::thread audioLoop (
        [&]
        {
            auto b = stereoSignal (512, 8);
            while (!stop)
            {
                float* channels[2] = { b[0].data(), b[1].data() };
                processor->audioDeviceIOCallback (nullptr, 0, channels, 2, 512);
                for (const auto& ch : b)
                    for (const float x : ch)
                        if (!std::isfinite (x))
                            allFinite = false;
                // Refills the input, since the callback overwrote b in place.
                b = stereoSignal (512, 8);
            }
        });
    for (int i = 0; i < 40; ++i)
    {
        // lowCut alternates, so every settingsChanged rebuilds the filters. Every tenth pass also
        // re-inits: i = 0 and 20 use 48 kHz, i = 10 and 30 use 44.1 kHz.
        P::UserParams[P::lowCut] = (i % 2) ? 0.2f : 0.7f;
        P::UserParams[P::loudness] = (i % 3) * 0.4f;
        processor->settingsChanged();
        if (i % 10 == 0)
            processor->initRealTimeSettings (i % 20 == 0 ? 48000.0 : 44100.0);
    }
    stop = true;
    audioLoop.join();
    EXPECT_TRUE (allFinite.load());
    // Zero means the spin flag was released after the last callback and the last settings change.
    EXPECT_EQ (processor->realTimeLock.load(), 0);
}
