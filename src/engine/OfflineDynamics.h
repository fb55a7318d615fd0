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

    Real-time contract: the constructor allocates; `process` never does. */
class OfflineDynamics
{
public:
    /** Most frames one `process` call takes. */
    static constexpr size_t maxFrames = 256;

    OfflineDynamics (const OfflineSettings& settings, double rate);

    /** Channel c's low, mid and high band signals in, its output out, for
        n <= maxFrames frames. The outputs may not alias the inputs. */
    void process (const std::array<const float*, 2>& low, const std::array<const float*, 2>& mid, const std::array<const float*, 2>& high,
                  const std::array<float*, 2>& out, size_t n) noexcept;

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

    /** The chain over one block; `checked` keeps the tests for samples that
        are not finite, needed only when the band signals hold one (or
        something huge). */
    template <bool checked>
    void run (const std::array<const float*, 2>& low, const std::array<const float*, 2>& mid, const std::array<const float*, 2>& high,
              const std::array<float*, 2>& out, size_t n) noexcept;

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
    std::array<Block, 6> bandIn, bandEnvelope, bandOut;
    Pair delayed, envelope, signal, upperEnvelope, midKeyedEnvelope;
};
