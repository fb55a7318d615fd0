/*
 * Runs the stereo dynamics chain a block at a time: six band compressors, then the band sum
 * through a mid/side stage with a filtered side signal, the loudness limiters, an upper-keyed
 * linked compressor, the ceiling limiters, a linked glue compressor and the mid-keyed compressors.
 * The constructor copies every stage's coefficients from the frame-by-frame Compressor,
 * LinkedCompressor and Limiter objects. Each block copies a stage's detector state to a local,
 * steps it through the frames and writes it back, so consecutive calls carry on from one another.
 */
#include "engine/OfflineDynamics.h"

#include "dsp/Compressor.h"
#include "dsp/Limiter.h"
#include "engine/LinkedCompressor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
using CompressorObject = DSP::Compressor<float>;
using LimiterObject = DSP::Limiter<float>;

/** What the compressor, limiter and biquad do with a sample that is not a
    number or is infinite: they take it as silence. In a block whose band
    signals are all of sane size every value down the chain is finite, and
    the test is left out. */
template <bool checked> float finiteOrSilent (float x) noexcept
{
    // The unchecked instance compiles to a plain pass-through, so the hot loops carry no
    // finiteness test.
    if constexpr (checked)
        return std::isfinite (x) ? x : 0.0f;
    else
        return x;
}

/** Below this size nothing in the chain can overflow: the stages scale by
    at most a few times. */
constexpr float saneLevel = 1.0e30f;

// True when every one of the n values is finite and below saneLevel in magnitude; with n of 0 it
// is true.
bool allSane (const float* x, size_t n) noexcept
{
    // On the bit patterns, which vectorises: NaN and infinity have the
    // largest magnitudes of all.
    uint32_t largest = 0;
    for (size_t i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy (&bits, x + i, sizeof bits);
        // Clearing the sign bit leaves the magnitude's bit pattern, and for non-negative floats
        // integer order matches numeric order, so the maximum pattern is the largest magnitude.
        largest = std::max (largest, bits & 0x7fffffffu);
    }
    float level;
    std::memcpy (&level, &largest, sizeof level);
    // Patterns from 0x7f800000 up are infinity and NaN, so the first test rejects those. The
    // second test then rejects finite values at or above saneLevel.
    return largest < 0x7f800000u && level < saneLevel;
}
} // namespace

// Copies the coefficients and the z1, z2 state of a Biquad, so a block can step a local copy; only
// z1 and z2 are written back.
OfflineDynamics::SideFilter OfflineDynamics::SideFilter::from (const Biquad& b) noexcept
{
    return { b.a0, b.a1, b.a2, b.b1, b.b2, b.z1, b.z2 };
}

// `length` stays as given, but at least one entry is allocated, so a zero-length ring still has
// storage.
void OfflineDynamics::Ring::setup (int32_t entries)
{
    length = entries;
    data.assign (static_cast<size_t> (std::max (entries, 1)), 0.0f);
    writeIndex = 0;
}

OfflineDynamics::OfflineDynamics (const OfflineSettings& settings, double rate)
{
    // The settings come from the very objects the frame-by-frame chain uses.
    const auto compressor = [rate] (float attack, float release, float thresholdDb, float ratio)
    {
        CompressorObject c;
        c.setup (rate, attack, release, thresholdDb, ratio, 0.0f, CompressorObject::standard);
        Compressor s;
        s.detector.attack = c.env.attackCoeff;
        s.detector.release = c.env.releaseCoeff;
        s.gain.setup (c.thresholdDb, c.thresholdLinear, c.ratio);
        return s;
    };
    const auto linked = [rate] (float attack, float release, float thresholdDb, float ratio, float lookaheadMs)
    {
        LinkedCompressor c;
        c.setup (rate, attack, release, thresholdDb, ratio, lookaheadMs);
        Linked s;
        for (auto& ring : s.rings)
            ring.setup (c.channelRingLength());
        s.detector.attack = c.detector().env.attackCoeff;
        s.detector.release = c.detector().env.releaseCoeff;
        s.gain.setup (c.detector().thresholdDb, c.detector().thresholdLinear, c.detector().ratio);
        return s;
    };
    const auto limiter = [rate] (float releaseMs, float thresholdDb, float inputGain)
    {
        LimiterObject l;
        l.setup (rate, releaseMs, thresholdDb, 10.0f, 1.0f, LimiterObject::standard);
        l.inputGain = inputGain;
        Limiter s;
        s.ring.setup (l.lookaheadLength);
        s.detector.attack = l.env.attackCoeff;
        s.detector.release = l.env.releaseCoeff;
        s.inputGain = l.inputGain;
        s.thresholdLinear = l.thresholdLinear;
        s.outputGain = l.outputGain;
        return s;
    };

    // bands holds low, mid and high in pairs, with the channel as the low index bit: bands[2 + c]
    // is channel c's mid band.
    for (size_t c = 0; c < 2; ++c)
    {
        bands[c] = compressor (30.0f, 100.0f, -9.0f, settings.lowRatio);
        bands[2 + c] = compressor (18.0f, 40.0f, -9.5f, settings.midRatio);
        bands[4 + c] = compressor (9.0f, 25.0f, -10.0f, settings.highRatio);
        midKeyed[c] = compressor (7.0f, 120.0f, -1.8f, settings.midKeyedRatio);
        loudness[c] = limiter (settings.loudnessReleaseMs, -0.5f, settings.loudnessInputGain);
        ceiling[c] = limiter (44.0f, -0.25f, 1.0f);
    }
    upperKeyed = linked (20.0f, 200.0f, -2.8f, settings.upperKeyedRatio, 0.2f);
    glue = linked (13.0f, 100.0f, -1.9f, settings.glueRatio, 0.5f);

    sideHighPass = settings.sideHighPass();
    sideShelf = settings.sideShelf();
}

void OfflineDynamics::limit (const Limiter& l, const float* d, const float* e, float* out, size_t n) noexcept
{
    for (size_t i = 0; i < n; ++i)
    {
        const float v = e[i] > 1.0f ? d[i] / e[i] : d[i];
        out[i] = v * l.thresholdLinear * l.outputGain;
    }
}

void OfflineDynamics::compressBands (const std::array<const float*, 6>& in, const std::array<float*, 6>& out, size_t n) noexcept
{
    // The scratch arrays hold maxFrames frames, so frames past that are neither read nor written.
    n = std::min (n, maxFrames);
    bool sane = true;
    // One band outside the sane range sends all six through the checked instance.
    for (const auto* band : in)
        sane = sane && allSane (band, n);
    if (sane)
        compressBandsIn<false> (in, out, n);
    else
        compressBandsIn<true> (in, out, n);
}

void OfflineDynamics::finish (const std::array<const float*, 2>& lowOut, const std::array<const float*, 2>& midOut,
                              const std::array<const float*, 2>& highOut, const std::array<float*, 2>& out, size_t n) noexcept
{
    n = std::min (n, maxFrames);
    bool sane = true;
    for (const auto* band : { lowOut[0], lowOut[1], midOut[0], midOut[1], highOut[0], highOut[1] })
        sane = sane && allSane (band, n);
    if (sane)
        finishIn<false> (lowOut, midOut, highOut, out, n);
    else
        finishIn<true> (lowOut, midOut, highOut, out, n);
}

template <bool checked>
void OfflineDynamics::compressBandsIn (const std::array<const float*, 6>& in, const std::array<float*, 6>& out, size_t n) noexcept
{
    // Six independent detectors in one pass (no look-ahead: the delayed
    // sample is the sample).
    std::array<Detector, 6> d;
    for (size_t b = 0; b < 6; ++b)
        d[b] = bands[b].detector;
    // The detectors are independent, so stepping them frame by frame across bands gives the same
    // states as band by band.
    for (size_t i = 0; i < n; ++i)
        for (size_t b = 0; b < 6; ++b)
        {
            const float x = finiteOrSilent<checked> (in[b][i]);
            bandIn[b][i] = x;
            bandEnvelope[b][i] = d[b].step (std::abs (x));
        }
    for (size_t b = 0; b < 6; ++b)
    {
        bands[b].detector = d[b];
        // Each band's gain runs over the whole block only after all its envelopes exist, with the
        // input cleaned in bandIn.
        bands[b].gain.process (bandEnvelope[b].data(), bandIn[b].data(), out[b], n);
    }
}

template <bool checked>
void OfflineDynamics::finishIn (const std::array<const float*, 2>& lowOut, const std::array<const float*, 2>& midOut,
                                const std::array<const float*, 2>& highOut, const std::array<float*, 2>& out, size_t n) noexcept
{
    const auto clean = [] (float x) { return finiteOrSilent<checked> (x); };

    // Mid/side and the loudness limiters' rings and detectors, with the
    // detectors of the two keyed stages, which follow the band outputs only.
    {
        std::array<Detector, 2> loud = { loudness[0].detector, loudness[1].detector };
        std::array<Detector, 2> keyed = { midKeyed[0].detector, midKeyed[1].detector };
        Detector upper = upperKeyed.detector;
        SideFilter highPass = SideFilter::from (sideHighPass), shelf = SideFilter::from (sideShelf);
        for (size_t i = 0; i < n; ++i)
        {
            const float ls = lowOut[0][i] + midOut[0][i] + highOut[0][i];
            const float rs = lowOut[1][i] + midOut[1][i] + highOut[1][i];
            const float m = (rs + ls) * 0.5f;
            // s is (rs - ls) / 2. With side filters that pass s unchanged, x gives back {ls, rs}:
            // ls 0.6 and rs 0.2 give m 0.4, s -0.2 and x {0.6, 0.2}.
            const float s = m - ls;
            // The side filters as Biquad::process computes them (in double, a
            // float between the two).
            const float side = shelf.step<checked> (highPass.step<checked> (s));
            const std::array<float, 2> x = { m - side, m + side };
            for (size_t c = 0; c < 2; ++c)
            {
                // The detector sees the undelayed sample while the ring returns the one from its
                // look-ahead length earlier.
                const float in = clean (x[c] * loudness[c].inputGain);
                delayed[c][i] = loudness[c].ring.step (in);
                envelope[c][i] = loud[c].step (std::abs (in));
            }
            // Left, then right: one detector for both channels.
            for (size_t c = 0; c < 2; ++c)
                upperEnvelope[c][i] = upper.step (std::abs (clean (midOut[c][i] + highOut[c][i])));
            // These envelopes are stored now but used only at the end, keyed by the mid bands
            // rather than by the chain's own signal.
            for (size_t c = 0; c < 2; ++c)
                midKeyedEnvelope[c][i] = keyed[c].step (std::abs (clean (midOut[c][i])));
        }
        for (size_t c = 0; c < 2; ++c)
        {
            loudness[c].detector = loud[c];
            midKeyed[c].detector = keyed[c];
        }
        upperKeyed.detector = upper;
        // The filter coefficients do not change, so only their state is carried to the next block.
        sideHighPass.z1 = highPass.z1;
        sideHighPass.z2 = highPass.z2;
        sideShelf.z1 = shelf.z1;
        sideShelf.z2 = shelf.z2;
    }
    for (size_t c = 0; c < 2; ++c)
    {
        // The loudness limiter's output in `signal` is what the upper-keyed rings then delay.
        limit (loudness[c], delayed[c].data(), envelope[c].data(), signal[c].data(), n);

        // Upper-keyed: each channel through its own ring, the gain from the
        // shared detector.
        for (size_t i = 0; i < n; ++i)
            delayed[c][i] = clean (upperKeyed.rings[c].step (signal[c][i]));
        // Both channels take their gain from the one detector stepped left, then right, each
        // frame, as LinkedCompressor::process does.
        upperKeyed.gain.process (upperEnvelope[c].data(), delayed[c].data(), signal[c].data(), n);
    }

    // Ceiling limiters.
    {
        std::array<Detector, 2> d = { ceiling[0].detector, ceiling[1].detector };
        // The two channels' detectors are independent; the frame-major order only mirrors the
        // other loops.
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < 2; ++c)
            {
                const float in = clean (signal[c][i] * ceiling[c].inputGain);
                delayed[c][i] = ceiling[c].ring.step (in);
                envelope[c][i] = d[c].step (std::abs (in));
            }
        for (size_t c = 0; c < 2; ++c)
        {
            ceiling[c].detector = d[c];
            limit (ceiling[c], delayed[c].data(), envelope[c].data(), signal[c].data(), n);
        }
    }

    // Glue: the detector follows the signal itself, left then right.
    {
        Detector d = glue.detector;
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < 2; ++c)
            {
                const float x = signal[c][i];
                // The ring stores x as given; its delayed output and the detector's input are each
                // made finite separately.
                delayed[c][i] = clean (glue.rings[c].step (x));
                envelope[c][i] = d.step (std::abs (clean (x)));
            }
        glue.detector = d;
    }

    // Mid-keyed, on the glue's output.
    for (size_t c = 0; c < 2; ++c)
    {
        // The glue gain acts on each channel's delayed sample, from envelopes of the undelayed
        // signal.
        glue.gain.process (envelope[c].data(), delayed[c].data(), signal[c].data(), n);
        for (size_t i = 0; i < n; ++i)
            signal[c][i] = clean (signal[c][i]);
        midKeyed[c].gain.process (midKeyedEnvelope[c].data(), signal[c].data(), out[c], n);
    }
}
