/*
 * Counts heap allocations on the current thread by replacing malloc, calloc and realloc with
 * wrappers that bump a thread-local counter and forward to glibc's internal functions. An
 * AllocationCounter records the counter when built, and count() returns the allocations since
 * then. Under address or thread sanitizers, or without glibc or Linux, nothing is replaced and
 * isAvailable() is false.
 */
#include "support/AllocationCounter.h"

#include <cstddef>

// gcc names a sanitizer build by a macro, clang by a feature test.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVEL_SANITIZED 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(QUORVEL_SANITIZED)
#define QUORVEL_COUNT_ALLOCATIONS 0
#elif defined(__GLIBC__) || defined(__linux__)
#define QUORVEL_COUNT_ALLOCATIONS 1
#else
#define QUORVEL_COUNT_ALLOCATIONS 0
#endif

namespace
{
// thread_local, so allocations on other threads never change this thread's count.
thread_local long allocations = 0;
}

#if QUORVEL_COUNT_ALLOCATIONS
// glibc's own entry points, which stay reachable when malloc is interposed.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);

extern "C" void* malloc (std::size_t size)
{
    ++allocations;
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    ++allocations;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    ++allocations;
    return __libc_realloc (p, size);
}
#endif

AllocationCounter::AllocationCounter() noexcept : start (allocations) {}
long AllocationCounter::count() const noexcept { return allocations - start; }
bool AllocationCounter::isAvailable() noexcept { return QUORVEL_COUNT_ALLOCATIONS != 0; }
