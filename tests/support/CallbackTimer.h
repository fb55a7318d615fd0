#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include <sys/resource.h>

namespace testing_support
{
/** Stands between a device and the callback under test and times every call
    of it with the steady clock.

    Realtime contract: everything is allocated by the constructor; the device
    callback only reads clocks and writes relaxed atomics (a histogram in 1 us
    bins, counters, maxima, a fixed table of the first overruns), so timing a
    callback adds no allocation, lock or wait to the audio thread. The figures
    may be read at any time; they are exact once the device has stopped. */
class CallbackTimer : public juce::AudioIODeviceCallback
{
public:
    static constexpr int64_t binNanos = 1000;
    /** 0 ... 50 ms in 1 us bins; anything longer counts in the last. */
    static constexpr size_t numBins = 50000;
    static constexpr size_t maxOverrunRecords = 64;

    /** One callback longer than its block: its duration, the audio thread's
        own CPU time in it, and how often the thread was switched out by the
        scheduler (involuntary) or gave up the processor itself (voluntary: a
        spin flag's sleep). */
    struct Overrun
    {
        int64_t wallNanos = 0;
        int64_t cpuNanos = 0;
        long involuntary = 0;
        long voluntary = 0;

        /** Caused from outside: the thread was kept off the processor by the
            scheduler for most of the callback and never waited of its own
            accord. Anything else (work, spinning or sleeping on a flag) is
            the program's. */
        bool fromOutside() const noexcept { return involuntary > 0 && voluntary == 0 && 2 * cpuNanos < wallNanos; }
    };

    explicit CallbackTimer (juce::AudioIODeviceCallback& callbackToTime) :
        inner (callbackToTime), bins (std::make_unique<std::atomic<uint32_t>[]> (numBins))
    {
        for (size_t i = 0; i < numBins; ++i)
            bins[i].store (0, std::memory_order_relaxed);
    }

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputChannels, float* const* outputs, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        const int64_t cpuStart = threadCpuNanos();
        const Switches before = switches();
        const auto start = std::chrono::steady_clock::now();

        inner.audioDeviceIOCallbackWithContext (inputs, numInputChannels, outputs, numOutputChannels, numSamples, context);

        const auto end = std::chrono::steady_clock::now();
        const int64_t cpu = threadCpuNanos() - cpuStart;
        const Switches after = switches();
        const int64_t wall = std::chrono::duration_cast<std::chrono::nanoseconds> (end - start).count();
        const int64_t startNanos = std::chrono::duration_cast<std::chrono::nanoseconds> (start.time_since_epoch()).count();

        const int64_t previousStart = lastStart.exchange (startNanos, std::memory_order_relaxed);
        if (previousStart != 0)
            raise (longestGap, startNanos - previousStart);

        const auto bin = static_cast<size_t> (std::min<int64_t> (wall / binNanos, static_cast<int64_t> (numBins - 1)));
        bins[bin].fetch_add (1, std::memory_order_relaxed);
        raise (longestWall, wall);
        raise (longestCpu, cpu);

        const double rate = sampleRate.load (std::memory_order_relaxed);
        const auto block = static_cast<int64_t> (1.0e9 * numSamples / (rate > 0.0 ? rate : 44100.0));
        if (cpu > block)
            cpuOverruns.fetch_add (1, std::memory_order_relaxed);
        if (wall > block)
        {
            const Overrun overrun { wall, cpu, after.involuntary - before.involuntary, after.voluntary - before.voluntary };
            const auto index = overruns.fetch_add (1, std::memory_order_relaxed);
            if (overrun.fromOutside())
                overrunsFromOutside.fetch_add (1, std::memory_order_relaxed);
            if (index < maxOverrunRecords)
                records[index] = overrun;
        }
        // Last, with release: a reader that sees the count sees the rest.
        callbacks.fetch_add (1, std::memory_order_release);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        if (device != nullptr)
            sampleRate.store (device->getCurrentSampleRate(), std::memory_order_relaxed);
        lastStart.store (0, std::memory_order_relaxed);
        inner.audioDeviceAboutToStart (device);
    }

    void audioDeviceStopped() override { inner.audioDeviceStopped(); }
    void audioDeviceError (const juce::String& message) override { inner.audioDeviceError (message); }

    uint64_t getCallbacks() const noexcept { return callbacks.load (std::memory_order_acquire); }
    uint64_t getOverruns() const noexcept { return overruns.load (std::memory_order_relaxed); }
    /** Overruns caused from outside (Overrun::fromOutside). */
    uint64_t getOverrunsFromOutside() const noexcept { return overrunsFromOutside.load (std::memory_order_relaxed); }
    /** Callbacks whose own CPU time exceeded the block. */
    uint64_t getCpuOverruns() const noexcept { return cpuOverruns.load (std::memory_order_relaxed); }
    double getLongestMs() const noexcept { return 1.0e-6 * static_cast<double> (longestWall.load (std::memory_order_relaxed)); }
    double getLongestCpuMs() const noexcept { return 1.0e-6 * static_cast<double> (longestCpu.load (std::memory_order_relaxed)); }
    /** Longest time from the start of one callback to the start of the next. */
    double getLongestGapMs() const noexcept { return 1.0e-6 * static_cast<double> (longestGap.load (std::memory_order_relaxed)); }

    /** The callback duration that `fraction` of all callbacks did not exceed,
        to the bin's upper edge (the longest one when it lies in the last bin). */
    double percentileMs (double fraction) const noexcept
    {
        uint64_t total = 0;
        for (size_t i = 0; i < numBins; ++i)
            total += bins[i].load (std::memory_order_relaxed);
        if (total == 0)
            return 0.0;
        const auto wanted = static_cast<uint64_t> (std::ceil (fraction * static_cast<double> (total)));
        uint64_t seen = 0;
        for (size_t i = 0; i + 1 < numBins; ++i)
        {
            seen += bins[i].load (std::memory_order_relaxed);
            if (seen >= wanted)
                return 1.0e-6 * static_cast<double> (static_cast<int64_t> (i + 1) * binNanos);
        }
        return getLongestMs();
    }

    /** The first overruns, up to maxOverrunRecords. Read after the device stopped. */
    std::vector<Overrun> getOverrunRecords() const
    {
        const auto n = std::min<uint64_t> (getOverruns(), maxOverrunRecords);
        return std::vector<Overrun> (records.begin(), records.begin() + static_cast<std::ptrdiff_t> (n));
    }

private:
    static int64_t threadCpuNanos() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<int64_t> (t.tv_sec) * 1000000000 + static_cast<int64_t> (t.tv_nsec);
    }

    struct Switches
    {
        long involuntary, voluntary;
    };

    static Switches switches() noexcept
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return { usage.ru_nivcsw, usage.ru_nvcsw };
    }

    static void raise (std::atomic<int64_t>& maximum, int64_t value) noexcept
    {
        int64_t seen = maximum.load (std::memory_order_relaxed);
        while (value > seen && !maximum.compare_exchange_weak (seen, value, std::memory_order_relaxed))
        {
        }
    }

    juce::AudioIODeviceCallback& inner;
    std::unique_ptr<std::atomic<uint32_t>[]> bins;
    std::array<Overrun, maxOverrunRecords> records {};
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<uint64_t> callbacks { 0 };
    std::atomic<uint64_t> overruns { 0 };
    std::atomic<uint64_t> overrunsFromOutside { 0 };
    std::atomic<uint64_t> cpuOverruns { 0 };
    std::atomic<int64_t> longestWall { 0 };
    std::atomic<int64_t> longestCpu { 0 };
    std::atomic<int64_t> longestGap { 0 };
    std::atomic<int64_t> lastStart { 0 };
};
} // namespace testing_support
