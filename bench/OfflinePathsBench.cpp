// The offline run's signal paths side by side, in one process: for each of
// the five qualities the same track goes through the literal reference
// (ProcessorTypeI::executeLiteral) and the fast path (execute), the fast one
// on one core and with the second core allowed, and the results are compared.
// Reported per quality:
//   literal_x_cpu               track length / CPU time of the whole literal
//                               run (stages 0 to 4)
//   fast1_x_cpu, fast1_x_wall   the same for the fast path on one core: CPU
//                               time is the figure to trust on a busy machine
//   fast2_x_wall, fast2_x_cpu   the fast path with its second thread: wall
//                               time is what the user waits; CPU time counts
//                               both threads
//   speedup_cpu                 literal CPU time / one-core fast CPU time
//   max_abs_diff, rms_diff_dB   largest sample difference between the literal
//                               and the fast result, and the RMS of the
//                               difference relative to the literal result's
//   cores_identical             1 when the one- and two-core results agree
//                               to the bit
//   load_avg                    the machine's one-minute load average after
//                               the quality's runs
// The fast path is timed as the median of QUORVEL_BENCH_FAST_RUNS runs
// (default 5) per core count, the literal path once; QUORVEL_BENCH_LITERAL=0
// leaves the literal path out (for profiling). The track is
// QUORVEL_BENCH_SECONDS long (default 180) at 44.1 kHz.
#include "MusicSignal.h"
#include "engine/ProcessorTypeI.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 44100.0;

int setting (const char* name, int fallback)
{
    const char* v = std::getenv (name);
    const int n = v != nullptr ? std::atoi (v) : 0;
    return n > 0 ? n : fallback;
}

int trackSeconds() { return setting ("QUORVEL_BENCH_SECONDS", 180); }

/** The benchmark's music-like track, made once. */
std::shared_ptr<juce::AudioBuffer<float>> musicTrack()
{
    static const auto track = []
    {
        const int length = static_cast<int> (rate) * trackSeconds();
        auto b = std::make_shared<juce::AudioBuffer<float>> (makeMusicSignal (rate, length));
        return b;
    }();
    return track;
}

std::shared_ptr<ProcessorTypeI> loaded()
{
    // The first factory preset; the levels loading would find for this track.
    const float preset[IProcessor::numParams] = { 0.5f, 0.73f, 0.4f, 0.5f, 0.67f, 0.5f, 0.1f, 0.0f, 0.85f, 0.5f, -0.3f, 0.0f };
    for (int i = 0; i < IProcessor::numParams; ++i)
        IProcessor::UserParams[i] = preset[i];

    auto p = std::make_shared<ProcessorTypeI>();
    p->sourceBuffer = musicTrack();
    p->numChannels = 2;
    p->numSamples = p->sourceBuffer->getNumSamples();
    p->sourceSampleRate = rate;
    p->processingSampleRate = rate;
    p->clipLevel = 0.9f;
    p->inputGain = 1.0f;
    p->state = IProcessor::stateLoaded;
    return p;
}

double cpuNow()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + 1e-9 * static_cast<double> (t.tv_nsec);
}

struct Timing
{
    double cpu = 0.0;
    double wall = 0.0;
};

template <typename Run> Timing timed (Run&& run)
{
    const double cpuStart = cpuNow();
    const auto wallStart = std::chrono::steady_clock::now();
    run();
    return { cpuNow() - cpuStart, std::chrono::duration<double> (std::chrono::steady_clock::now() - wallStart).count() };
}

/** The median run of `runs` by CPU time and by wall time. */
Timing median (std::vector<Timing> runs)
{
    Timing m;
    std::sort (runs.begin(), runs.end(), [] (const Timing& a, const Timing& b) { return a.cpu < b.cpu; });
    m.cpu = runs[runs.size() / 2].cpu;
    std::sort (runs.begin(), runs.end(), [] (const Timing& a, const Timing& b) { return a.wall < b.wall; });
    m.wall = runs[runs.size() / 2].wall;
    return m;
}

/** Fast runs on one core or two; the last run's result. */
Timing fastRuns (float quality, bool secondCore, int count, std::shared_ptr<juce::AudioBuffer<float>>& result)
{
    std::vector<Timing> runs;
    for (int r = 0; r < count; ++r)
    {
        auto q = loaded();
        IProcessor::UserParams[IProcessor::quality] = quality;
        q->offlineSecondCore = secondCore;
        runs.push_back (timed ([&] { q->execute(); }));
        result = q->processedBuffer;
    }
    return median (runs);
}

double loadAverage()
{
    double load = 0.0;
    if (FILE* f = std::fopen ("/proc/loadavg", "r"))
    {
        if (std::fscanf (f, "%lf", &load) != 1)
            load = 0.0;
        std::fclose (f);
    }
    return load;
}

void comparePaths (benchmark::State& state, float quality)
{
    const double seconds = trackSeconds();
    const int runs = setting ("QUORVEL_BENCH_FAST_RUNS", 5);
    const char* literalSetting = std::getenv ("QUORVEL_BENCH_LITERAL");
    const bool withLiteral = literalSetting == nullptr || std::string (literalSetting) != "0";
    std::shared_ptr<juce::AudioBuffer<float>> literalResult, oneCoreResult, twoCoreResult;
    Timing literal, oneCore, twoCores;

    for (auto _ : state)
    {
        if (withLiteral)
        {
            auto p = loaded();
            IProcessor::UserParams[IProcessor::quality] = quality;
            literal = timed ([&] { p->executeLiteral(); });
            literalResult = p->processedBuffer;
        }
        oneCore = fastRuns (quality, false, runs, oneCoreResult);
        twoCores = fastRuns (quality, true, runs, twoCoreResult);
        state.SetIterationTime (oneCore.wall);
    }

    bool identical = oneCoreResult->getNumSamples() == twoCoreResult->getNumSamples();
    for (int c = 0; c < 2 && identical; ++c)
        identical = std::equal (oneCoreResult->getReadPointer (c), oneCoreResult->getReadPointer (c) + oneCoreResult->getNumSamples(),
                                twoCoreResult->getReadPointer (c));

    state.counters["fast1_x_cpu"] = seconds / oneCore.cpu;
    state.counters["fast1_x_wall"] = seconds / oneCore.wall;
    state.counters["fast2_x_wall"] = seconds / twoCores.wall;
    state.counters["fast2_x_cpu"] = seconds / twoCores.cpu;
    state.counters["cores_identical"] = identical ? 1.0 : 0.0;
    state.counters["load_avg"] = loadAverage();
    if (!withLiteral)
        return;

    double maxDiff = 0.0, diffEnergy = 0.0, energy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < literalResult->getNumSamples(); ++i)
        {
            const double a = literalResult->getSample (c, i);
            const double d = static_cast<double> (oneCoreResult->getSample (c, i)) - a;
            maxDiff = std::max (maxDiff, std::abs (d));
            diffEnergy += d * d;
            energy += a * a;
        }
    state.counters["literal_x_cpu"] = seconds / literal.cpu;
    state.counters["speedup_cpu"] = literal.cpu / oneCore.cpu;
    state.counters["max_abs_diff"] = maxDiff;
    state.counters["rms_diff_dB"] = diffEnergy > 0.0 ? 10.0 * std::log10 (diffEnergy / energy) : -400.0;
}
} // namespace

BENCHMARK_CAPTURE (comparePaths, quality_0, 0.0f)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (comparePaths, quality_0_25, 0.25f)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (comparePaths, quality_0_5, 0.5f)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (comparePaths, quality_0_75, 0.75f)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);
BENCHMARK_CAPTURE (comparePaths, quality_1, 1.0f)->Iterations (1)->UseManualTime()->Unit (benchmark::kSecond);

BENCHMARK_MAIN();
