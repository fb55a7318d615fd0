// Fifty files loaded one after another while the track plays, through the
// real main component on the JACK dummy device: each drop stops the player,
// the load is waited for as the scene waits for it, and PLAY starts the new
// file. Formats, rates, channel counts and lengths vary from file to file.
#include "AppFaultSupport.h"
#include "resources/Exporter.h"
#include "resources/ResourcesTestSupport.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <array>

using app_faults::pumpUntil;

namespace
{
class ReloadFault : public app_faults::MainComponentFixture
{
protected:
    ReloadFault() : MainComponentFixture ("reload", 44100) {}
};

struct Source
{
    const char* extension;
    int channels;
    int samples;
    double rate;
    int bits;
};
} // namespace

TEST_F (ReloadFault, FiftyLoadsInARowWhilePlaying)
{
    const Source kinds[] = {
        { ".wav", 2, 22050, 44100.0, 16 }, { ".aiff", 1, 9600, 48000.0, 24 }, { ".flac", 2, 11025, 22050.0, 16 },
        { ".wav", 2, 48000, 96000.0, 32 }, { ".wav", 1, 4000, 8000.0, 16 },
    };
    const testing_support::TempFolder folder;
    std::vector<juce::File> files;
    for (int i = 0; i < 50; ++i)
    {
        const auto& kind = kinds[i % 5];
        const auto file = folder.getFile ("take " + juce::String (i + 1).paddedLeft ('0', 2) + kind.extension);
        const auto buffer = testing_support::makeSine (kind.channels, kind.samples, kind.rate, 220.0 * (1 + i % 7), 0.4f);
        ASSERT_TRUE (testing_support::writeAudioFile (file, buffer, kind.rate, kind.bits)) << file.getFileName();
        files.push_back (file);
    }

    std::vector<juce::String> notices;
    auto component = app_faults::startApp (notices);
    auto& scene = *component->getMainScene();
    auto processor = component->getProcessor();
    auto& player = scene.player;
    ASSERT_NE (component->getEngine()->deviceManager.getCurrentAudioDevice(), nullptr) << "no JACK device";

    for (int i = 0; i < 50; ++i)
    {
        const auto& file = files[static_cast<size_t> (i)];
        const auto& kind = kinds[i % 5];
        SCOPED_TRACE (file.getFileName());
        // The second half plays through the real-time chain.
        if (i == 25)
            scene.setRealTimeMode();

        const auto sourceBefore = processor->sourceBuffer;
        ASSERT_TRUE (app_faults::dropAndWait (scene, file));

        // The new source is in place, whole, and the only thing shown.
        const auto source = processor->sourceBuffer;
        ASSERT_NE (source, nullptr);
        EXPECT_NE (source, sourceBefore);
        EXPECT_EQ (source->getNumChannels(), kind.channels);
        EXPECT_EQ (source->getNumSamples(), kind.samples);
        EXPECT_EQ (processor->numSamples.load(), kind.samples);
        EXPECT_EQ (processor->numChannels.load(), kind.channels);
        EXPECT_EQ (processor->sourceSampleRate, kind.rate);
        EXPECT_EQ (scene.sourceView.getBuffer(), source);
        EXPECT_EQ (processor->processedBuffer->getNumSamples(), 0) << "no result of an earlier file survives a load";
        EXPECT_FALSE (scene.saveButton.isEnabled());

        // The drop stopped the player; PLAY starts the new file, whose
        // buffer and rate the engine now reads.
        EXPECT_NE (player.playState.load(), PlaybackState::playing);
        app_faults::play (scene);
        const int blocksBefore = player.playHeadCounter.load();
        ASSERT_TRUE (pumpUntil ([&] { return player.playHeadCounter.load() >= blocksBefore + 3; })) << "no blocks played";
        EXPECT_EQ (player.playState.load(), PlaybackState::playing);
        {
            const SpinFlag::ScopedLock lock (player.playerBusy);
            EXPECT_EQ (player.playBuffer, source);
            EXPECT_EQ (player.playBufferSampleRate, kind.rate);
        }
        const double position = player.playPosition.load();
        EXPECT_GE (position, 0.0);
        EXPECT_LE (position, static_cast<double> (kind.samples));
    }

    // The last file's names, and the export scene suggests its name.
    const auto& last = files.back();
    EXPECT_EQ (processor->fileName, last.getFileName());
    EXPECT_EQ (processor->fileBaseName, last.getFileNameWithoutExtension());
    EXPECT_EQ (processor->filePath, last.getFullPathName());
    EXPECT_EQ (Exporter::suggestedFile (*processor, "wav"), folder.getFile ("take 50.quorvel.wav"));
    EXPECT_EQ (*processor->sourceFile, last);
    EXPECT_TRUE (notices.empty()) << notices.front();

    // Still playing the last file when the program closes.
    EXPECT_EQ (player.playState.load(), PlaybackState::playing);
    component = nullptr;
}
