// Arbitrary bytes loaded as a track through the processor's own loading path,
// under one registered extension (QUORVEL_FUZZ_EXTENSION), so each format's
// reader gets a target and a corpus of its own.

#include "FuzzSupport.h"

#include "engine/ProcessorTypeI.h"

#include <cmath>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // One processor for the whole run, as in the app: a load after a failed
    // one must behave like a first load.
    static auto processor = std::make_shared<ProcessorTypeI>();

    const auto file = writeFuzzInput (QUORVEL_FUZZ_EXTENSION, data, size);
    processor->sourceFile = std::make_shared<juce::File> (file);
    processor->fileReaderThreaded();

    const auto state = processor->state.load();
    FUZZ_CHECK (state == IProcessor::stateEmpty || state == IProcessor::stateLoaded);
    // A load either fails with a message or leaves a usable track.
    const bool failed = !processor->loadErrorText.take().empty();
    FUZZ_CHECK (failed || state == IProcessor::stateLoaded);
    const auto buffer = std::atomic_load (&processor->sourceBuffer);
    if (!failed)
    {
        FUZZ_CHECK (buffer != nullptr);
        FUZZ_CHECK (buffer->getNumChannels() == processor->numChannels.load());
        FUZZ_CHECK (buffer->getNumSamples() == processor->numSamples.load());
        FUZZ_CHECK (processor->sourceSampleRate > 0.0 && std::isfinite (processor->sourceSampleRate));
        // No sample that could poison the chains gets past loading.
        for (int ch = 0; ch < buffer->getNumChannels(); ++ch)
            for (int i = 0; i < buffer->getNumSamples(); ++i)
                FUZZ_CHECK (std::isfinite (buffer->getSample (ch, i)));
        FUZZ_CHECK (std::isfinite (processor->inputGain) && processor->inputGain > 0.0f);
    }
    return 0;
}
