// The busy flags between the audio thread and the message thread. The audio
// thread runs with real-time priority (JACK gives its client thread SCHED_FIFO)
// while the message thread does not; a knob move holds the flag while the
// chain is retuned.
#include "engine/SpinFlag.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <thread>

#include <pthread.h>
#include <sched.h>

namespace
{
using Clock = std::chrono::steady_clock;

void pinToCpu (int cpu)
{
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (static_cast<size_t> (cpu), &set);
    pthread_setaffinity_np (pthread_self(), sizeof (set), &set);
}

/** The time the kernel lets real-time threads use of each period, after which
    ordinary ones run anyway; 0 when it is not limited. */
std::chrono::microseconds realTimeRuntime()
{
    std::ifstream file ("/proc/sys/kernel/sched_rt_runtime_us");
    long runtime = -1;
    file >> runtime;
    return std::chrono::microseconds (runtime > 0 ? runtime : 0);
}
} // namespace

TEST (SpinFlag, ARealTimeWaiterLetsAnOrdinaryHolderOnItsOwnCoreFinish)
{
    // Both threads on one core: the waiter, of real-time priority, takes it
    // from the holder the moment it starts waiting. The holder can only
    // release the flag if the waiter gives the core away; yielding does not,
    // since a real-time thread yields only to its own priority.
    const int cpu = sched_getcpu();
    ASSERT_GE (cpu, 0);

    std::atomic<int32_t> flag { 0 };
    std::atomic<bool> realTime { false }, waiting { false }, done { false };
    std::atomic<int64_t> waitedNanos { -1 };

    std::thread holder (
        [&]
        {
            pinToCpu (cpu);
            SpinFlag::acquire (flag);
            std::thread waiter (
                [&]
                {
                    pinToCpu (cpu);
                    const sched_param priority { 1 };
                    realTime = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority) == 0;
                    const auto start = Clock::now();
                    waiting = true;
                    SpinFlag::acquire (flag);
                    waitedNanos = std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();
                    SpinFlag::release (flag);
                    done = true;
                });
            // Runs again only once the waiting real-time thread lets it.
            while (!waiting)
                std::this_thread::yield();
            SpinFlag::release (flag);
            waiter.join();
        });

    // Were the holder starved, the kernel's real-time throttling would run
    // it after the runtime at the latest (where there is such a limit); a
    // waiter that lets it run gets the flag within a few scheduler slices.
    const auto runtime = realTimeRuntime();
    const auto limit =
        runtime.count() > 0 ? std::chrono::duration_cast<std::chrono::milliseconds> (runtime / 4) : std::chrono::milliseconds (250);
    const auto giveUp = Clock::now() + std::chrono::seconds (10);
    while (!done && Clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    if (!done)
    {
        // Starved with no throttling to end it: free the waiter from here.
        ADD_FAILURE() << "the holder never ran while the real-time thread waited";
        SpinFlag::release (flag);
    }
    holder.join();

    if (!realTime)
        GTEST_SKIP() << "no permission for real-time scheduling here";
    EXPECT_LT (waitedNanos.load(), std::chrono::duration_cast<std::chrono::nanoseconds> (limit).count())
        << "the holder waited until the kernel's real-time throttling ran it";
}
