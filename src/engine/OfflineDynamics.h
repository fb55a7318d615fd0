#pragma once

#include "dsp/Biquad.h"
#include "dsp/GainComputer.h"
#include "engine/OfflineSettings.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

/** The offline chain after the band split (band compressors, mid/side,
    limiters, linked and keyed compressors), worked stage by stage over a
    block of frames instead of frame by frame.

    Every stage is sequential only in its own state, and no stage feeds an
    earlier one, so running each over the whole block before the next gives
    the frame-by-frame result. Each detector step and limiter step is the
    arithmetic of `DSP::Compressor`, `DSP::Limiter` and `LinkedCompressor`
    (the objects are built to take their settings); independent detectors
    share one pass so that their dependency chains overlap; the linked stages
    keep their left-then-right detector order. Only the gain law differs, by
    a few float ulps: `DSP::GainComputer` evaluates it over the block.

    Real-time contract: the constructor allocates; `compressBands` and
    `finish` never do. */
class OfflineDynamics
{
public:
    /** Most frames one call takes. */
    static constexpr size_t maxFrames = 256;

    OfflineDynamics (const OfflineSettings& settings, double rate);

    /** The first stage: the six band compressors (low, mid, high,
        left then right in each: in[0] low left, in[1] low right, in[2] mid
        left ...), n <= maxFrames frames; `out` may be `in`. */
    void compressBands (const std::array<const float*, 6>& in, const std::array<float*, 6>& out, size_t n) noexcept;

    /** The rest of the chain, from the band compressors' outputs. It shares
        nothing with `compressBands`: one thread may run the band
        compressors of a later block while another finishes an earlier one. */
    void finish (const std::array<const float*, 2>& lowOut, const std::array<const float*, 2>& midOut,
                 const std::array<const float*, 2>& highOut, const std::array<float*, 2>& out, size_t n) noexcept;

private:
    using Block = std::array<float, maxFrames>;
    using Pair = std::array<Block, 2>;

    /** An envelope follower's state and coefficients, stepped exactly as
        `DSP::Envelope::process`. */
    struct Detector
    {
        float envelope = 0.0f;
        float attack = 0.0f;
        float release = 0.0f;

        float step (float level) noexcept
        {
            const float coeff = level > envelope ? attack : release;
            envelope = (envelope - level) * coeff + level;
            return envelope;
        }
    };

    /** A look-ahead ring read before it is written, as in the compressor and
        the limiter. */
    struct Ring
    {
        std::vector<float> data;
        int32_t length = 0;
        int32_t writeIndex = 0;

        void setup (int32_t entries);

        float step (float x) noexcept
        {
            if (length < 1)
                return x;
            int32_t r = writeIndex + 1;
            if (r >= length)
                r = 0;
            const float out = data[static_cast<size_t> (r)];
            data[static_cast<size_t> (writeIndex)] = x;
            writeIndex = r;
            return out;
        }
    };

    /** A biquad's coefficients and state in registers, stepped exactly as
        `Biquad::process`. */
    struct SideFilter
    {
        double a0, a1, a2, b1, b2, z1, z2;

        static SideFilter from (const Biquad& b) noexcept;

        template <bool checked> float step (float in) noexcept
        {
            double x = static_cast<double> (in);
            if constexpr (checked)
                x = std::isfinite (in) ? x : 0.0;
            const double out = x * a0 + z1;
            z1 = x * a1 + z2 - b1 * out;
            z2 = x * a2 - b2 * out;
            return static_cast<float> (out);
        }
    };

    struct Compressor
    {
        Detector detector;
        DSP::GainComputer gain;
    };

    struct Linked
    {
        std::array<Ring, 2> rings;
        Detector detector;
        DSP::GainComputer gain;
    };

    struct Limiter
    {
        Ring ring;
        Detector detector;
        float inputGain = 1.0f;
        float thresholdLinear = 1.0f;
        float outputGain = 1.0f;
    };

    /** The two halves over one block; `checked` keeps the tests for
        samples that are not finite, needed only when the block's inputs hold
        one (or something huge). */
    template <bool checked>
    void compressBandsIn (const std::array<const float*, 6>& in, const std::array<float*, 6>& out, size_t n) noexcept;
    template <bool checked>
    void finishIn (const std::array<const float*, 2>& lowOut, const std::array<const float*, 2>& midOut,
                   const std::array<const float*, 2>& highOut, const std::array<float*, 2>& out, size_t n) noexcept;

    /** The limiter's output step over a block, from its delayed samples and
        envelopes. */
    static void limit (const Limiter& l, const float* delayed, const float* envelope, float* out, size_t n) noexcept;

    /** Bands in the order low, mid, high; left then right in each. */
    std::array<Compressor, 6> bands;
    std::array<Compressor, 2> midKeyed;
    std::array<Limiter, 2> loudness, ceiling;
    Linked upperKeyed, glue;
    Biquad sideHighPass, sideShelf;

    // Scratch, one block each, reused from stage to stage.
    std::array<Block, 6> bandIn, bandEnvelope;
    Pair delayed, envelope, signal, upperEnvelope, midKeyedEnvelope;
};
