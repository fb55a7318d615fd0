#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <sched.h>

/** The busy flags shared between threads are plain 32-bit words used as spin
    locks: wait while the word is non-zero, take it with a compare-and-swap
    from 0 to 1, release it with a decrement. These are the only waits allowed
    on the audio thread; every holder keeps them for a bounded, allocation-free
    stretch of work.

    A waiter yields the processor for its first tries, then sleeps in short
    steps. Yielding alone is not enough: a real-time audio thread yields only
    to threads of its own priority, so a message thread holding the flag that
    lost its core to the waiting audio thread would get no processor time
    until the kernel throttles real-time threads, up to a second later. */
namespace SpinFlag
{
/** Tries that only yield before the waiter starts sleeping: a flag held by a
    thread that is running is usually free again within them. */
constexpr int yieldingTries = 16;
/** One sleep step: short against a 512-frame block (11.6 ms at 44.1 kHz),
    long enough for a holder of lower priority to run. */
constexpr long sleepNanos = 20000;

inline void acquire (std::atomic<int32_t>& flag) noexcept
{
    int tries = 0;
    for (;;)
    {
        int32_t expected = 0;
        if (flag.compare_exchange_weak (expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        if (tries < yieldingTries)
        {
            ++tries;
            sched_yield();
        }
        else
        {
            const timespec step { 0, sleepNanos };
            nanosleep (&step, nullptr);
        }
    }
}

inline void release (std::atomic<int32_t>& flag) noexcept { flag.fetch_sub (1, std::memory_order_release); }

/** Holds a flag for the lifetime of the scope. */
class ScopedLock
{
public:
    explicit ScopedLock (std::atomic<int32_t>& f) noexcept : flag (f) { acquire (flag); }
    ~ScopedLock() { release (flag); }
    ScopedLock (const ScopedLock&) = delete;
    ScopedLock& operator= (const ScopedLock&) = delete;

private:
    std::atomic<int32_t>& flag;
};
} // namespace SpinFlag
