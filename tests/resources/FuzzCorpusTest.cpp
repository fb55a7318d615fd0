// Writes the fuzz targets' seed corpus (scripts/fuzz.sh reads it from
// <build>/fuzz-corpus/<target>/) and checks that every seed is a file the
// program accepts, so the fuzzers start from inputs that reach deep into the
// readers rather than from bytes refused at the first check.

#include "engine/ProcessorTypeI.h"
#include "resources/Paths.h"
#include "resources/Presets.h"
#include "resources/ResourcesTestSupport.h"
#include "resources/Settings.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::File corpusFolder (const juce::String& target)
{
    auto folder = juce::File (QUORVEL_TEST_BUILD_DIR).getChildFile ("fuzz-corpus").getChildFile (target);
    folder.createDirectory();
    return folder;
}

/** Silent MPEG-1 layer III frames (44.1 kHz, 128 kbit/s, mono): a header and
    zero side information decode as silence. No MP3 writer is needed. */
juce::MemoryBlock silentMp3 (int frames)
{
    constexpr size_t frameBytes = 417; // 144 * 128000 / 44100
    juce::MemoryBlock block (frameBytes * static_cast<size_t> (frames), true);
    auto* bytes = static_cast<uint8_t*> (block.getData());
    for (int f = 0; f < frames; ++f)
    {
        auto* frame = bytes + frameBytes * static_cast<size_t> (f);
        frame[0] = 0xff;
        frame[1] = 0xfb; // MPEG-1, layer III, no CRC
        frame[2] = 0x90; // 128 kbit/s, 44.1 kHz, no padding
        frame[3] = 0xc4; // mono, original
    }
    return block;
}

bool writeOgg (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
        return false;
    juce::OggVorbisAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

/** Loads a file through the processor's loading path; the error text, empty on success. */
std::string load (ProcessorTypeI& processor, const juce::File& file)
{
    processor.sourceFile = std::make_shared<juce::File> (file);
    processor.fileReaderThreaded();
    return processor.loadErrorText.take();
}

class FuzzCorpus : public resources_testing::DataFolderTest
{
};
} // namespace

TEST_F (FuzzCorpus, AudioSeedsOfEveryFormatLoad)
{
    const auto sine = testing_support::makeSine (2, 600, 44100.0, 440.0, 0.5f);
    const auto mono = testing_support::makeSine (1, 300, 48000.0, 1000.0, 0.9f);

    struct Seed
    {
        const char* target;
        const char* name;
        int channels;
    };
    const Seed seeds[] = {
        { "wav", "stereo16.wav", 2 },   { "wav", "mono24.wav", 1 },   { "wav", "stereo32.wav", 2 },
        { "aiff", "stereo16.aiff", 2 }, { "aiff", "mono24.aiff", 1 }, { "flac", "stereo16.flac", 2 },
        { "flac", "mono24.flac", 1 },   { "ogg", "stereo.ogg", 2 },   { "mp3", "silence.mp3", 1 },
    };

    ProcessorTypeI processor;
    for (const auto& seed : seeds)
    {
        SCOPED_TRACE (seed.name);
        const auto file = corpusFolder (juce::String ("load_") + seed.target).getChildFile (seed.name);
        const juce::String name (seed.name);
        const auto& buffer = seed.channels == 2 ? sine : mono;
        const double rate = seed.channels == 2 ? 44100.0 : 48000.0;
        bool written = false;
        if (name.endsWith (".mp3"))
        {
            const auto frames = silentMp3 (8);
            written = file.replaceWithData (frames.getData(), frames.getSize());
        }
        else if (name.endsWith (".ogg"))
            written = writeOgg (file, buffer, rate);
        else
            written = testing_support::writeAudioFile (file, buffer, rate, name.contains ("32") ? 32 : name.contains ("24") ? 24 : 16);
        ASSERT_TRUE (written);
        // Seeds stay small: the fuzzer mutates every byte of them.
        EXPECT_LT (file.getSize(), 8192);

        EXPECT_EQ (load (processor, file), "");
        EXPECT_EQ (processor.state.load(), IProcessor::stateLoaded);
        EXPECT_EQ (processor.numChannels.load(), seed.channels);
        EXPECT_GT (processor.numSamples.load(), 0);
    }
}

TEST_F (FuzzCorpus, PresetsSettingsAndRenderSeedsAreReadAsWritten)
{
    ProcessorTypeI processor;

    // The factory document, and a user's list with text that needs escaping.
    const auto factory = corpusFolder ("presets").getChildFile ("factory.xml");
    ASSERT_TRUE (factory.replaceWithText (Resources::XmlPresets));
    Resources::AppPresetsFilePath = factory.getFullPathName();
    Resources::ReadPresets (processor);
    EXPECT_EQ (processor.presetCount, 7);

    processor.presets.resize (2);
    processor.presets[1].name = juce::String::fromUTF8 ("Mix <\"B\"> & 'C' \xc3\xa9");
    processor.presets[1].ceiling = -1.5f;
    processor.presets[1].truePeak = true;
    processor.presetCount = 2;
    const auto user = corpusFolder ("presets").getChildFile ("user.xml");
    const auto userText = Resources::PresetsText (processor);
    ASSERT_TRUE (user.replaceWithData (userText.data(), userText.size()));
    Resources::AppPresetsFilePath = user.getFullPathName();
    Resources::ReadPresets (processor);
    ASSERT_EQ (processor.presetCount, 2);
    EXPECT_EQ (processor.presets[1].name, juce::String::fromUTF8 ("Mix <\"B\"> & 'C' \xc3\xa9"));
    EXPECT_FLOAT_EQ (processor.presets[1].ceiling, -1.5f);
    EXPECT_TRUE (processor.presets[1].truePeak);

    for (const char* engine : { "software", "gpu" })
    {
        const auto file = corpusFolder ("settings").getChildFile (juce::String (engine) + ".xml");
        ASSERT_TRUE (file.replaceWithText (juce::String ("<xml>\n<fftRenderEngine>") + engine + "</fftRenderEngine>\n</xml>"));
        Resources::AppSettingsFilePath = file.getFullPathName();
        Resources::fftRenderEngine = "other";
        Resources::ReadSettings();
        EXPECT_EQ (Resources::fftRenderEngine, engine);
    }

    // --set pieces, NUL-separated as the target splits them.
    const std::string sets[] = { std::string ("lowCut=0.5\0ceiling=-1\0truePeak=1", 32), "quality=1e-3", "compression=.75" };
    int n = 0;
    for (const auto& text : sets)
        ASSERT_TRUE (corpusFolder ("render_set").getChildFile ("set" + juce::String (++n)).replaceWithData (text.data(), text.size()));
}
