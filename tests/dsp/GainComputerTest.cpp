#include "dsp/GainComputer.h"
#include "dsp/Compressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
struct Law
{
    float thresholdDb;
    float ratio;
};

// The thresholds and ratios of the offline chain's compressors, with the
// extremes of the compression knob.
const Law laws[] = {
    { -9.0f, 1.2f }, { -9.5f, 6.8f }, { -10.0f, 7.3f }, { -2.8f, 1.05f }, { -1.9f, 3.5f }, { -1.8f, 3.0f }, { 0.0f, 1.0f }
};

/** A compressor that shows its gain: no look-ahead, instant attack and
    release, so its envelope is the key's magnitude and process (1, key)
    returns the gain for that envelope. */
DSP::Compressor<float> literalLaw (const Law& law)
{
    DSP::Compressor<float> c;
    c.setup (48000.0, 0.0f, 0.0f, law.thresholdDb, law.ratio, 0.0f, DSP::Compressor<float>::standard);
    return c;
}

DSP::GainComputer computerFor (const DSP::Compressor<float>& c)
{
    DSP::GainComputer g;
    g.setup (c.thresholdDb, c.thresholdLinear, c.ratio);
    return g;
}

/** Envelopes from well below the threshold to far above it, with the
    threshold itself and its neighbours, and odd-length tails for the vector
    kernel. */
std::vector<float> envelopes (float thresholdLinear)
{
    std::vector<float> e;
    for (float v = 1.0e-6f; v < 64.0f; v *= 1.0137f)
        e.push_back (v);
    e.push_back (thresholdLinear);
    e.push_back (std::nextafter (thresholdLinear, 0.0f));
    e.push_back (std::nextafter (thresholdLinear, 2.0f));
    e.push_back (1.0f);
    e.push_back (0.0f);
    e.push_back (3.0e38f);
    return e;
}
} // namespace

TEST (GainComputer, FollowsTheCompressorsLawWithinAFewUlps)
{
    double worst = 0.0;
    for (const auto& law : laws)
    {
        SCOPED_TRACE (law.ratio);
        auto c = literalLaw (law);
        const auto g = computerFor (c);
        const auto env = envelopes (c.thresholdLinear);
        const std::vector<float> ones (env.size(), 1.0f);
        std::vector<float> gains (env.size());
        g.process (env.data(), ones.data(), gains.data(), env.size());

        for (size_t i = 0; i < env.size(); ++i)
        {
            const float expected = c.process (1.0f, env[i]);
            if (env[i] < c.thresholdLinear)
            {
                // Below the threshold the sample passes untouched.
                ASSERT_EQ (gains[i], 1.0f) << env[i];
                continue;
            }
            ASSERT_LE (gains[i], 1.0f) << env[i];
            if (expected < 1.0e-30f)
            {
                ASSERT_LT (gains[i], 1.0e-30f) << env[i];
                continue;
            }
            // Both sides round the exponent in float, the literal law in dB:
            // an error of a few ulps of the exponent, which grows with the
            // ratio and with the depth of the gain reduction.
            const double error = std::abs (static_cast<double> (gains[i]) / static_cast<double> (expected) - 1.0);
            const double allowed = 2.0e-7 * (law.ratio + std::abs (std::log (static_cast<double> (expected))));
            worst = std::max (worst, error / allowed);
            ASSERT_LE (error, allowed) << env[i];
        }
    }
    RecordProperty ("worstErrorOfAllowed", std::to_string (worst));
}

TEST (GainComputer, VectorAndPlainKernelsAgreeToTheBit)
{
    if (!DSP::GainComputer::hasAvx2())
        GTEST_SKIP() << "no AVX2 on this processor: only the plain kernel runs here";

    for (const auto& law : laws)
    {
        SCOPED_TRACE (law.ratio);
        const auto c = literalLaw (law);
        const auto g = computerFor (c);
        auto env = envelopes (c.thresholdLinear);
        env.push_back (std::numeric_limits<float>::quiet_NaN());
        env.push_back (std::numeric_limits<float>::infinity());
        std::vector<float> in (env.size());
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = std::sin (static_cast<float> (i)) * 1.5f;

        // Every length up to a few vectors, so that each tail size is seen.
        for (size_t n : { env.size(), env.size() - 1, size_t { 13 }, size_t { 8 }, size_t { 7 }, size_t { 1 } })
        {
            std::vector<float> plain (n), vector (n);
            g.processPlain (env.data(), in.data(), plain.data(), n);
            g.processAvx2 (env.data(), in.data(), vector.data(), n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ (std::memcmp (&plain[i], &vector[i], sizeof (float)), 0) << "n " << n << ", envelope " << env[i];
        }

        // In place gives the same.
        std::vector<float> inPlace (in);
        std::vector<float> separate (in.size());
        g.processAvx2 (env.data(), in.data(), separate.data(), in.size());
        g.processAvx2 (env.data(), inPlace.data(), inPlace.data(), in.size());
        EXPECT_EQ (std::memcmp (inPlace.data(), separate.data(), in.size() * sizeof (float)), 0);
    }
}
