#include "engine/ProcessorTypeI.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using testing_support::makeBuffer;
using testing_support::TempFolder;
using testing_support::writeAudioFile;

namespace
{
struct CountingListener : ProcessorListener
{
    std::atomic<int> calls { 0 };
    void processorCallback() override { ++calls; }
};

/** Loads a file the way the main scene does: a detached thread holding a
    shared reference, then waits for the loader to leave state 1. */
std::shared_ptr<ProcessorTypeI> loadDetached (const juce::File& file, std::shared_ptr<ProcessorTypeI> processor = nullptr)
{
    if (processor == nullptr)
        processor = std::make_shared<ProcessorTypeI>();
    processor->stateChanged = false;
    processor->sourceFile = std::make_shared<juce::File> (file);
    processor->state = -1; // a value the loader never writes, to see it finish
    std::thread (&IProcessor::fileReaderThreaded, std::shared_ptr<IProcessor> (processor)).detach();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while ((processor->state == -1 || processor->state == IProcessor::stateLoading) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return processor;
}

juce::AudioBuffer<float> stereoRamp (int samples)
{
    return makeBuffer (2, samples,
                       [samples] (int ch, int i)
                       { return (ch == 0 ? 0.5f : -0.25f) * static_cast<float> (i) / static_cast<float> (samples); });
}
} // namespace

TEST (SourceLoading, ReadsFormatsAndChannelLayouts)
{
    TempFolder temp;
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int bits;
        float tolerance;
    };
    const Case cases[] = {
        { "mono16.wav", 1, 44100.0, 16, 1.0f / 16384.0f },
        { "stereo24.wav", 2, 44100.0, 24, 1.0e-6f },
        { "six24.wav", 6, 44100.0, 24, 1.0e-6f },
        { "rate48.wav", 2, 48000.0, 16, 1.0f / 16384.0f },
        { "float.wav", 2, 44100.0, 32, 0.0f },
        { "stereo.aiff", 2, 44100.0, 24, 1.0e-6f },
        { "stereo16.aif", 2, 96000.0, 16, 1.0f / 16384.0f },
        { "stereo.flac", 2, 44100.0, 24, 1.0e-6f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int length = 20000;
        const auto source =
            makeBuffer (c.channels, length, [] (int ch, int i) { return 0.4f * std::sin (0.01f * static_cast<float> (i * (ch + 1))); });
        const auto file = temp.getFile (c.name);
        ASSERT_TRUE (writeAudioFile (file, source, c.rate, c.bits));

        CountingListener listener;
        auto processor = std::make_shared<ProcessorTypeI>();
        processor->listener = &listener;
        loadDetached (file, processor);

        EXPECT_EQ (processor->state.load(), IProcessor::stateLoaded);
        EXPECT_TRUE (processor->stateChanged.load());
        EXPECT_EQ (listener.calls.load(), 2);
        EXPECT_EQ (processor->numChannels.load(), c.channels);
        EXPECT_EQ (processor->numSamples.load(), length);
        EXPECT_EQ (processor->sourceSampleRate, c.rate);
        ASSERT_EQ (processor->sourceBuffer->getNumChannels(), c.channels);
        ASSERT_EQ (processor->sourceBuffer->getNumSamples(), length);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < length; i += 97)
                ASSERT_NEAR (processor->sourceBuffer->getSample (ch, i), source.getSample (ch, i), c.tolerance);
        EXPECT_TRUE (processor->loadErrorText.isEmpty());
    }
}

TEST (SourceLoading, NameFieldsFollowTheFile)
{
    TempFolder temp;
    const auto file = temp.getFile ("My Track.v2.wav");
    ASSERT_TRUE (writeAudioFile (file, stereoRamp (1000), 44100.0, 16));
    auto processor = loadDetached (file);

    EXPECT_EQ (processor->fileName, "My Track.v2.wav");
    EXPECT_EQ (processor->filePath, file.getFullPathName());
    EXPECT_EQ (processor->fileFolder, temp.get().getFullPathName() + "/");
    EXPECT_EQ (processor->fileExtension, ".wav");
    EXPECT_EQ (processor->fileBaseName, "My Track.v2");
}

TEST (SourceLoading, Mp3FromLameLoads)
{
    TempFolder temp;
    const auto wav = temp.getFile ("tone.wav");
    ASSERT_TRUE (writeAudioFile (wav, testing_support::makeSine (2, 44100, 44100.0, 440.0, 0.5f), 44100.0, 16));
    const auto mp3 = temp.getFile ("tone.mp3");
    const auto command = "lame --quiet -b 128 '" + wav.getFullPathName() + "' '" + mp3.getFullPathName() + "'";
    if (std::system (command.toRawUTF8()) != 0 || !mp3.existsAsFile())
        GTEST_SKIP() << "lame is not installed";

    auto processor = loadDetached (mp3);
    EXPECT_EQ (processor->state.load(), IProcessor::stateLoaded);
    EXPECT_EQ (processor->numChannels.load(), 2);
    EXPECT_EQ (processor->sourceSampleRate, 44100.0);
    // The decoder adds its own padding; the length is about one second.
    EXPECT_NEAR (processor->numSamples.load(), 44100, 4000);
    EXPECT_NEAR (processor->sourceBuffer->getMagnitude (0, processor->numSamples.load()), 0.5f, 0.08f);
}

TEST (ClipLevel, HistogramCases)
{
    struct Case
    {
        const char* name;
        int channels, samples;
        std::function<float (int, int)> generator;
        float expected;
    };
    const Case cases[] = {
        // Silence: bins 799..1 are empty, so the level ends on bin 1's edge.
        { "silence", 2, 44100, [] (int, int) { return 0.0f; }, 1.0f / 400.0f },
        // A half-scale square sits entirely in bin 200.
        { "half-scale square", 2, 44100, [] (int, int i) { return (i / 50) % 2 == 0 ? 0.5f : -0.5f; }, 201.0f / 400.0f },
        // Under 6667 samples the threshold is 0: the edge just above the loudest sample.
        { "short file", 1, 5000, [] (int, int i) { return i == 10 ? 0.3f : 0.01f; }, 121.0f / 400.0f },
        // 0.015 % of 100000 is 15: ten loud samples are clipped, the level drops below them.
        { "few loud samples", 1, 100000, [] (int, int i) { return i < 10 ? 0.9f : 0.2f; }, 81.0f / 400.0f },
        // More loud samples than the threshold: the level sits just above them.
        { "many loud samples", 1, 100000, [] (int, int i) { return i < 100 ? 0.9f : 0.2f; }, 361.0f / 400.0f },
        // Values of 2.0 and above land in the top bin; alone over the threshold
        // they would give level 0 (silence), so the top bin's edge is used.
        { "all at or above 2.0", 2, 10000, [] (int ch, int) { return ch == 0 ? 2.0f : -7.5f; }, 799.0f / 400.0f },
        { "a few above 2.0", 1, 100000, [] (int, int i) { return i < 5 ? 3.0f : 0.5f; }, 201.0f / 400.0f },
        { "empty", 2, 0, [] (int, int) { return 0.0f; }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto buffer = makeBuffer (c.channels, c.samples, c.generator);
        EXPECT_FLOAT_EQ (IProcessor::measureClipLevel (buffer, 0.00015f), c.expected);
    }
}

TEST (SourceLoading, ClipLevelAndInputGainFromFile)
{
    TempFolder temp;
    const auto silent = temp.getFile ("silence.wav");
    ASSERT_TRUE (writeAudioFile (silent, makeBuffer (2, 44100, [] (int, int) { return 0.0f; }), 44100.0, 16));
    auto p = loadDetached (silent);
    EXPECT_FLOAT_EQ (p->clipLevel, 0.0025f);
    EXPECT_FLOAT_EQ (p->inputGain, 368.0f);

    const auto square = temp.getFile ("square.wav");
    ASSERT_TRUE (writeAudioFile (square, makeBuffer (2, 44100, [] (int, int i) { return (i / 50) % 2 ? 0.5f : -0.5f; }), 44100.0, 32));
    p = loadDetached (square);
    EXPECT_FLOAT_EQ (p->clipLevel, 0.5025f);
    EXPECT_NEAR (p->inputGain, 1.8308f, 1.0e-4f);
}

TEST (SourceLoading, EmptyFileKeepsAFiniteGain)
{
    TempFolder temp;
    const auto file = temp.getFile ("empty.wav");
    ASSERT_TRUE (writeAudioFile (file, juce::AudioBuffer<float> (2, 0), 44100.0, 16));
    auto p = loadDetached (file);
    EXPECT_EQ (p->state.load(), IProcessor::stateLoaded);
    EXPECT_EQ (p->numSamples.load(), 0);
    EXPECT_EQ (p->clipLevel, 0.0f);
    EXPECT_EQ (p->inputGain, 1.0f);
}

TEST (SourceLoading, NonFiniteSamplesNeverReachTheBuffer)
{
    TempFolder temp;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const auto source = makeBuffer (1, 20000,
                                    [=] (int, int i)
                                    {
                                        if (i % 3 == 0)
                                            return nan;
                                        if (i == 1)
                                            return inf;
                                        if (i == 2)
                                            return -inf;
                                        return 0.5f;
                                    });
    const auto file = temp.getFile ("nan.wav");
    ASSERT_TRUE (writeAudioFile (file, source, 44100.0, 32));
    auto p = loadDetached (file);

    ASSERT_EQ (p->state.load(), IProcessor::stateLoaded);
    const auto& loaded = *p->sourceBuffer;
    for (int i = 0; i < loaded.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (loaded.getSample (0, i))) << i;
    EXPECT_EQ (loaded.getSample (0, 0), 0.0f);
    EXPECT_EQ (loaded.getSample (0, 1), 2.0f);
    EXPECT_EQ (loaded.getSample (0, 2), -2.0f);
    // The NaNs became zeros in bin 0; two infinities (within the threshold of
    // 3) sit in bin 799 and are clipped, the 0.5 samples set the level.
    EXPECT_FLOAT_EQ (p->clipLevel, 0.5025f);
    EXPECT_TRUE (std::isfinite (p->inputGain));
}

TEST (SourceLoading, LoadsWhileThePreviewChainPlaysAndTheSourceIsTaken)
{
    // New tracks load while the audio thread runs the preview chain on the
    // previous one and the message thread keeps taking the source, as when a
    // file is dropped during real-time playback. The chain reads the clip
    // level and gain of whichever load came last, never a torn pair.
    TempFolder temp;
    const auto square = [] (float peak) { return makeBuffer (2, 20000, [peak] (int, int i) { return (i / 50) % 2 ? peak : -peak; }); };
    const auto quiet = temp.getFile ("quiet.wav");
    const auto loud = temp.getFile ("loud.wav");
    ASSERT_TRUE (writeAudioFile (quiet, square (0.1f), 44100.0, 32));
    ASSERT_TRUE (writeAudioFile (loud, square (0.8f), 44100.0, 32));

    auto p = std::make_shared<ProcessorTypeI>();
    p->initRealTimeSettings (44100.0);

    std::atomic<bool> stop { false };
    std::atomic<bool> allFinite { true };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            std::vector<float> left (512), right (512);
            while (!stop)
            {
                for (size_t i = 0; i < left.size(); ++i)
                    left[i] = right[i] = 0.7f * std::sin (0.05f * static_cast<float> (i));
                float* channels[2] = { left.data(), right.data() };
                p->audioDeviceIOCallback (nullptr, 0, channels, 2, 512);
                for (size_t i = 0; i < left.size(); ++i)
                    if (!std::isfinite (left[i]) || !std::isfinite (right[i]))
                        allFinite = false;
                ++blocks;
            }
        });

    std::atomic<bool> sourceAlwaysWhole { true };
    std::thread taker (
        [&]
        {
            while (!stop)
            {
                const auto taken = std::atomic_load (&p->sourceBuffer);
                if (taken == nullptr || (taken->getNumChannels() != 0 && taken->getNumSamples() != 20000))
                    sourceAlwaysWhole = false;
                std::this_thread::yield();
            }
        });

    for (int i = 0; i < 8; ++i)
    {
        const bool isLoud = i % 2 == 1;
        loadDetached (isLoud ? loud : quiet, p);
        EXPECT_EQ (p->state.load(), IProcessor::stateLoaded);
        if (p->state.load() != IProcessor::stateLoaded)
            break; // the threads below must still be joined
        const float expectedLevel = isLoud ? 321.0f / 400.0f : 41.0f / 400.0f;
        EXPECT_FLOAT_EQ (p->clipLevel, expectedLevel);
        EXPECT_FLOAT_EQ (p->inputGain, p->normalisationTarget / expectedLevel);
    }
    // Let the chain run on the last track's settings too.
    const int seen = blocks.load();
    while (blocks.load() < seen + 2)
        std::this_thread::yield();

    stop = true;
    audio.join();
    taker.join();
    EXPECT_TRUE (allFinite.load());
    EXPECT_TRUE (sourceAlwaysWhole.load());
    EXPECT_EQ (p->realTimeLock.load(), 0);
}

TEST (SourceLoading, UnreadableFileKeepsThePreviousSource)
{
    TempFolder temp;
    const auto good = temp.getFile ("good.wav");
    ASSERT_TRUE (writeAudioFile (good, stereoRamp (3000), 44100.0, 16));
    const auto garbage = temp.getFile ("noise.wav");
    ASSERT_TRUE (garbage.replaceWithText ("this is not a wave file at all"));
    const auto unknown = temp.getFile ("song.xyz");
    ASSERT_TRUE (unknown.replaceWithText ("RIFF"));

    for (const auto& bad : { garbage, unknown })
    {
        SCOPED_TRACE (bad.getFileName());

        // With nothing loaded before, the processor goes back to empty.
        auto fresh = loadDetached (bad);
        EXPECT_EQ (fresh->state.load(), IProcessor::stateEmpty);
        EXPECT_TRUE (fresh->fileName.isEmpty());
        EXPECT_EQ (fresh->sourceBuffer->getNumChannels(), 0);
        EXPECT_NE (fresh->loadErrorText.get().find (bad.getFileName().toStdString()), std::string::npos);

        // With a source loaded, it stays loaded with the old names and audio.
        auto p = loadDetached (good);
        const auto oldBuffer = p->sourceBuffer;
        const float oldGain = p->inputGain;
        loadDetached (bad, p);
        EXPECT_EQ (p->state.load(), IProcessor::stateLoaded);
        EXPECT_TRUE (p->stateChanged.load());
        EXPECT_EQ (p->sourceBuffer, oldBuffer);
        EXPECT_EQ (p->fileName, "good.wav");
        EXPECT_EQ (p->fileBaseName, "good");
        EXPECT_EQ (p->numSamples.load(), 3000);
        EXPECT_EQ (p->inputGain, oldGain);
        EXPECT_FALSE (p->loadErrorText.take().empty());
        EXPECT_TRUE (p->loadErrorText.isEmpty());
    }
}

TEST (SourceLoading, TruncatedFileLoadsWhatItHolds)
{
    TempFolder temp;
    const auto full = temp.getFile ("full.wav");
    ASSERT_TRUE (writeAudioFile (full, makeBuffer (2, 40000, [] (int, int) { return 0.25f; }), 44100.0, 16));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (full.loadFileAsData (bytes));
    const auto cut = temp.getFile ("cut.wav");
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));

    auto p = loadDetached (cut);
    ASSERT_EQ (p->state.load(), IProcessor::stateLoaded);
    const auto& b = *p->sourceBuffer;
    ASSERT_EQ (b.getNumChannels(), 2);
    // What the file still holds is intact; nothing past it is invented.
    EXPECT_NEAR (b.getSample (0, 100), 0.25f, 1.0e-4f);
    for (int i = 20000; i < b.getNumSamples(); i += 111)
        ASSERT_EQ (b.getSample (1, i), 0.0f);
}

TEST (SourceLoading, HostileHeaderIsRefusedWithoutAllocating)
{
    TempFolder temp;
    const auto file = temp.getFile ("huge.wav");
    ASSERT_TRUE (writeAudioFile (file, makeBuffer (2, 100, [] (int, int) { return 0.1f; }), 44100.0, 16));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Claim a data chunk of ~2 GB in the header of a 600-byte file.
    auto* data = static_cast<uint8_t*> (bytes.getData());
    for (size_t i = 0; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "data", 4) == 0)
        {
            const uint32_t claimed = 0x7ffffff0u;
            std::memcpy (data + i + 4, &claimed, 4);
            break;
        }
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    auto p = loadDetached (file);
    // Either the reader trims the claim to the data present, or loading refuses.
    if (p->state.load() == IProcessor::stateLoaded)
        EXPECT_LE (p->numSamples.load(), 1000);
    else
        EXPECT_FALSE (p->loadErrorText.isEmpty());
}

namespace
{
/** A 16-bit PCM WAV of `channels` x `frames` of silence, written byte by byte:
    JUCE's writer would not produce the header cases these tests need. */
juce::MemoryBlock pcmWav (int channels, int frames, const juce::MemoryBlock& trailingChunk = {})
{
    juce::MemoryOutputStream out;
    const auto frameBytes = static_cast<uint32_t> (channels * 2);
    const auto dataBytes = frameBytes * static_cast<uint32_t> (frames);
    out.write ("RIFF", 4);
    out.writeInt (static_cast<int> (4 + 24 + 8 + dataBytes + trailingChunk.getSize()));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (static_cast<short> (channels));
    out.writeInt (44100);
    out.writeInt (static_cast<int> (44100 * frameBytes));
    out.writeShort (static_cast<short> (frameBytes));
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (static_cast<int> (dataBytes));
    out.writeRepeatedByte (0, dataBytes);
    out << trailingChunk;
    return out.getMemoryBlock();
}

juce::MemoryBlock chunk (const char* id, uint32_t claimedLength, size_t actualLength)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    out.writeInt (static_cast<int> (claimedLength));
    out.writeRepeatedByte (0, actualLength);
    return out.getMemoryBlock();
}

juce::File regressionInput (const char* name)
{
    return juce::File (QUORVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/regressions").getChildFile (name);
}
} // namespace

// A metadata chunk claiming ~4 GB made JUCE's readers allocate the claim and
// read into it (a crash where the allocation fails); a frame larger than the
// AIFF reader's buffer (an absurd sample size or channel count) made it loop
// for ever, and one of less than a byte made it divide by zero. Each is refused with a message that says why, and the checks
// leave honest metadata alone.
TEST (SourceLoading, DamagedHeadersAreRefusedWithAMessage)
{
    TempFolder temp;
    const auto write = [&temp] (const char* name, const juce::MemoryBlock& bytes)
    {
        const auto file = temp.getFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    };

    struct Case
    {
        juce::File file;
        const char* expectedError; // empty: loads
        int channels;
    };
    const Case cases[] = {
        { regressionInput ("load_wav/oversized-bext-chunk.wav"), "is damaged", 0 },
        { regressionInput ("load_aiff/oversized-inst-chunk.aiff"), "is damaged", 0 },
        { regressionInput ("load_aiff/huge-sample-size-loops.aiff"), "it claims samples of", 0 },
        { regressionInput ("load_aiff/sub-byte-frame-divides-by-zero.aiff"), "it claims samples of", 0 },
        { write ("cue.wav", pcmWav (2, 100, chunk ("cue ", 0x10000000u, 4))), "is damaged", 0 },
        { write ("65.wav", pcmWav (65, 10)), "has 65 channels", 0 },
        { write ("64.wav", pcmWav (64, 10)), "", 64 },
        // Honest metadata, and a chunk cut short that JUCE reads only as far as it goes.
        { write ("bext.wav", pcmWav (2, 100, chunk ("bext", 602, 602))), "", 2 },
        { write ("list-cut.wav", pcmWav (2, 100, chunk ("LIST", 0x10000000u, 12))), "", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        auto p = loadDetached (c.file);
        const auto error = p->loadErrorText.take();
        if (*c.expectedError != 0)
        {
            EXPECT_NE (error.find (c.expectedError), std::string::npos) << error;
            EXPECT_EQ (p->state.load(), IProcessor::stateEmpty);
        }
        else
        {
            EXPECT_EQ (error, "");
            ASSERT_EQ (p->state.load(), IProcessor::stateLoaded);
            EXPECT_EQ (p->numChannels.load(), c.channels);
        }
    }
}

// Every input that once crashed, hung or broke a property of the loading fuzz
// targets, loaded as the app would under its own extension: it is refused
// with a message, or it loads as a track the chains can take (a real rate,
// channels, finite samples). Under the sanitizer build this also replays the
// memory and undefined-behaviour findings.
TEST (SourceLoading, EveryFuzzFindingLoadsSafelyOrIsRefused)
{
    const auto root = juce::File (QUORVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/regressions");
    int replayed = 0;
    for (const auto& folder : root.findChildFiles (juce::File::findDirectories, false, "load_*"))
    {
        for (const auto& input : folder.findChildFiles (juce::File::findFiles, false))
        {
            SCOPED_TRACE (input.getFullPathName());
            TempFolder temp;
            // The target named by the folder chose the extension.
            const auto copy = temp.getFile ("input." + folder.getFileName().fromFirstOccurrenceOf ("load_", false, false));
            ASSERT_TRUE (input.copyFileTo (copy));

            auto p = loadDetached (copy);
            ++replayed;
            const auto error = p->loadErrorText.take();
            if (!error.empty())
            {
                EXPECT_EQ (p->state.load(), IProcessor::stateEmpty);
                continue;
            }
            ASSERT_EQ (p->state.load(), IProcessor::stateLoaded);
            EXPECT_GT (p->sourceSampleRate, 0.0);
            EXPECT_TRUE (std::isfinite (p->sourceSampleRate));
            ASSERT_NE (p->sourceBuffer, nullptr);
            EXPECT_EQ (p->sourceBuffer->getNumChannels(), p->numChannels.load());
            for (int ch = 0; ch < p->sourceBuffer->getNumChannels(); ++ch)
                for (int i = 0; i < p->sourceBuffer->getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (p->sourceBuffer->getSample (ch, i)));
        }
    }
    EXPECT_GE (replayed, 7);
}
