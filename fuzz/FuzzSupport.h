#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

/** The entry point libFuzzer calls with each input. */
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

/** A file that holds the current fuzz input under a fixed name, for readers
    that only take a path. One per process, in memory-backed /dev/shm where
    there is one, so each input costs no disk I/O. */
inline juce::File writeFuzzInput (const char* extension, const uint8_t* data, size_t size)
{
    const juce::File shm ("/dev/shm");
    const auto folder = shm.isDirectory() ? shm : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto file = folder.getChildFile ("quorvel-fuzz-" + juce::String (static_cast<int> (getpid())) + extension);
    // A failed write would fuzz yesterday's input: stop rather than report nothing.
    if (!file.replaceWithData (data, size) && size > 0)
        __builtin_trap();
    return file;
}

/** Stops the run as a finding when a property of the code under test fails. */
#define FUZZ_CHECK(condition)                                                                                                              \
    do                                                                                                                                     \
    {                                                                                                                                      \
        if (!(condition))                                                                                                                  \
        {                                                                                                                                  \
            fprintf (stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                                           \
            __builtin_trap();                                                                                                              \
        }                                                                                                                                  \
    } while (false)
