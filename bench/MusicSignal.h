#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>

/** Something with the shape of music, for the benchmarks: a bass line and a
    chord with vibrato, a kick every half second, a hi-hat on the off-beats and
    some noise. The same seed every time, so runs are comparable.

    Rendered piece by piece, so that an hour of it can be written to a file
    without ever being in memory whole; the pieces join into exactly the
    samples of one long render. */
class MusicSignal
{
public:
    explicit MusicSignal (double sampleRate) : rate (sampleRate) {}

    /** The next `count` frames, into channels 0 and 1 of `out` from `start`. */
    void render (juce::AudioBuffer<float>& out, int start, int count)
    {
        const double twoPi = juce::MathConstants<double>::twoPi;
        const double bass[] = { 55.0, 65.41, 73.42, 49.0 };
        const double chord[] = { 261.63, 329.63, 392.0, 493.88 };
        for (int j = 0; j < count; ++j, ++position)
        {
            const double t = static_cast<double> (position) / rate;
            const double beat = std::fmod (t, 0.5);
            const double bar = bass[static_cast<size_t> (t / 2.0) % 4];
            const double kick = std::exp (-beat * 18.0) * std::sin (twoPi * (45.0 + 80.0 * std::exp (-beat * 40.0)) * beat);
            const double hat = std::exp (-std::fmod (t + 0.25, 0.5) * 60.0);
            const double vibrato = 1.0 + 0.003 * std::sin (twoPi * 5.0 * t);
            double pad = 0.0;
            for (const double f : chord)
                pad += std::sin (twoPi * f * vibrato * t);
            const double tone = 0.35 * std::sin (twoPi * bar * t) + 0.06 * pad + 0.5 * kick;
            for (int c = 0; c < 2; ++c)
            {
                const double s = tone * (c == 0 ? 0.9 : 1.1) + 0.12 * hat * noise (rng) + 0.02 * noise (rng);
                out.setSample (c, start + j, static_cast<float> (0.7 * s));
            }
        }
    }

private:
    const double rate;
    juce::int64 position = 0;
    std::mt19937 rng { 3 };
    std::uniform_real_distribution<float> noise { -1.0f, 1.0f };
};

/** `length` frames of the signal from its start, in one buffer. */
inline juce::AudioBuffer<float> makeMusicSignal (double rate, int length)
{
    juce::AudioBuffer<float> b (2, length);
    MusicSignal (rate).render (b, 0, length);
    return b;
}
