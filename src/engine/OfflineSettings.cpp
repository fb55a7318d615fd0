/*
 * Turns the run's parameter array and processing rate into the fixed numbers of the offline chain:
 * FIR length, low-pass cut-offs, band gains, compressor ratios, loudness drive, side-filter
 * corners, true-peak switch and ceiling. fromParams computes each value once, in the float or
 * double precision and order written. sideHighPass and sideShelf then design their biquads from
 * the stored normalised corners.
 */
#include "engine/OfflineSettings.h"

#include <algorithm>
#include <cmath>

namespace
{
// Computed in double and rounded to float; for example, 6 dB gives a gain of about 1.995.
float decibelsToGain (double db) noexcept { return static_cast<float> (std::pow (10.0, db / 20.0)); }

// Q is fixed at 0.707, and fc is a normalised frequency. calcBiquad runs only after every field is
// set.
Biquad designed (int32_t type, double fc, double peakGainDb) noexcept
{
    Biquad b;
    b.type = type;
    b.Fc = fc;
    b.Q = 0.707;
    b.peakGain = peakGainDb;
    b.calcBiquad();
    return b;
}
} // namespace

int OfflineSettings::tapsForQuality (float quality) noexcept
{
    // Compared as floats, so that NaN or a huge value falls through to the
    // shortest filter instead of an undefined integer conversion.
    const float r = std::round (4.0f * quality);
    // Quality 0.6 gives round(2.4) = 2, so 256 taps. Quality 0.625 gives 2.5, which rounds away
    // from zero to 3, so 512 taps.
    if (r == 1.0f)
        return 128;
    if (r == 2.0f)
        return 256;
    if (r == 3.0f)
        return 512;
    if (r == 4.0f)
        return 1024;
    if (r == 5.0f)
        return 2048;
    return 64;
}

OfflineSettings OfflineSettings::fromParams (const Params& p, double processingRate) noexcept
{
    OfflineSettings s;
    s.taps = tapsForQuality (p[IProcessor::quality]);

    // The 5 Hz floor keeps a lowCut of 0 from giving a 0 Hz cut-off; a lowCut of 0.5 gives 30 Hz.
    s.cutoffHz = { static_cast<double> (std::max (5.0f, 60.0f * p[IProcessor::lowCut])),
                   100.0,
                   180.0,
                   360.0,
                   1000.0,
                   1800.0,
                   2500.0,
                   4000.0,
                   5000.0,
                   6500.0,
                   8000.0 };

    // Tone offsets in dB: the differences and their scaling in double, kept as
    // floats; the divisions by 3 and 2.5 below are made on those floats.
    const auto offset = [&p] (int index, double scale)
    { return static_cast<float> ((static_cast<double> (p[static_cast<size_t> (index)]) - 0.5) * scale); };
    // (Scaling by 2 is exact, so one product per offset gives the same float.)
    const float low = offset (IProcessor::lowGain, 2.0 * 6.0);
    const float body = offset (IProcessor::bodyGain, 2.0 * 4.0);
    const float presence = offset (IProcessor::clarity, 4.0);
    const float top = offset (IProcessor::brightness, 2.0 * 4.0);

    // Band 2 takes a third of the low offset, inverted. Low +6 dB gives bands of +6 and -2 dB.
    // Presence +2 dB gives bands 5, 6 and 7 of +2, -2 and +0.8 dB. Bands 4 and 8 stay at unity.
    s.bandGains = { decibelsToGain (static_cast<double> (low)),
                    static_cast<float> (std::pow (10.0, static_cast<double> (low / 3.0f) / -20.0)),
                    decibelsToGain (static_cast<double> (body)),
                    1.0f,
                    decibelsToGain (static_cast<double> (presence)),
                    static_cast<float> (std::pow (10.0, static_cast<double> (presence) / -20.0)),
                    decibelsToGain (static_cast<double> (presence / 2.5f)),
                    1.0f,
                    decibelsToGain (0.3 * static_cast<double> (top)),
                    decibelsToGain (0.6 * static_cast<double> (top)),
                    decibelsToGain (0.6 * static_cast<double> (top)) };

    // With compression 0 the ratios are 1.2, 1.3 and 1.8; upper keyed is 1.4 × 0.75 = 1.05, glue
    // is 2.4 and mid keyed is 1.9.
    const float e = 5.5f * p[IProcessor::compression];
    const float y = (e + 4.0f) / 5.0f;
    const float x = (3.0f + e) * 0.25f;
    s.lowRatio = 1.2f + e;
    s.midRatio = 1.3f + e;
    s.highRatio = 1.8f + e;
    s.upperKeyedRatio = 1.4f * x;
    s.glueRatio = 1.6f + y;
    s.midKeyedRatio = y + 1.1f;

    s.loudnessReleaseMs = 40.0f * p[IProcessor::loudnessRelease];
    // Multiplying by 0.05 divides the dB value by 20; a loudness of 1 gives 8 dB, about 2.51
    // linear.
    s.loudnessInputGain = static_cast<float> (std::pow (10.0, static_cast<double> (8.0f * p[IProcessor::loudness]) * 0.05));

    // Dividing by the rate gives cycles per sample; 5000 Hz at 44100 Hz gives about 0.113.
    s.sideHighPassFc = static_cast<double> (200.0f * p[IProcessor::lowCutStereo]) / processingRate;
    s.sideShelfFc = 5000.0 / processingRate;

    s.truePeak = p[IProcessor::truePeak] > 0.5f;
    s.ceilingDb = p[IProcessor::ceiling];
    return s;
}

// Each call designs a fresh filter, so every caller gets its own copy.
Biquad OfflineSettings::sideHighPass() const noexcept { return designed (Biquad::highPass, sideHighPassFc, 0.0); }

Biquad OfflineSettings::sideShelf() const noexcept { return designed (Biquad::highShelf, sideShelfFc, 3.0); }
