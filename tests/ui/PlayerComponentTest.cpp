// The transport strip with real widgets: presses go through the framework's
// mouse path; the read-out is the real one.
#include "views/PlayerComponent.h"
#include "UiTestSupport.h"
#include "audio/AudioEngine.h"
#include "scenes/UserFeedbackComponent.h"
#include "support/RecordingProcessor.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using testing_support::RecordingProcessor;

namespace
{
// Every channel gets the same ramp: offset plus 1e-6 per sample index, so offset 0.25 gives 0.25,
// 0.250001, 0.250002 and so on. Because every sample differs, a copied block can be matched sample
// by sample and a shifted read shows up.
std::shared_ptr<juce::AudioBuffer<float>> ramp (int channels, int samples, float offset)
{
    return std::make_shared<juce::AudioBuffer<float>> (
        testing_support::makeBuffer (channels, samples, [offset] (int, int i) { return offset + 1e-6f * static_cast<float> (i); }));
}
} // namespace

// The fixture places the player at (10, 15) inside a 200x60 host, so positions local to the player
// need that offset added before the mouse driver can use them. One RecordingProcessor and one
// feedback component are shared with the player, and viewRefreshes counts onViewChanged calls.
class Player : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.setSize (200, 60);
        host.addAndMakeVisible (player);
        player.setBounds (10, 15, 145, 26);
        player.processor = processor;
        player.feedback = &feedback;
        player.onViewChanged = [this] { ++viewRefreshes; };
        // The feedback component gets a size of its own because it is never added to the host.
        feedback.setSize (1040, 540);
    }

    /** As the main scene does once a file is loaded. */
    void loadSource (int samples, double rate)
    {
        // The source is a two-channel ramp starting at 0.25 with the given length and rate. Only
        // PLAY and A are enabled here; B stays disabled until a test enables it.
        processor->sourceBuffer = ramp (2, samples, 0.25f);
        processor->sourceSampleRate = rate;
        for (auto* b : {&player.playButton, &player.aButton})
        {
            b->setEnabled (true);
            // updateState follows setEnabled so that the button's current look matches its new
            // enabled state.
            b->updateState();
        }
    }

    // The button centre is converted from player to host coordinates: PLAY at (0, 0, 40, 25) has
    // centre (20, 12), and adding (10, 15) gives (30, 27) in the host.
    void click (QVButton& button) { mouse->click (button.getBounds().getCentre().toFloat() + player.getPosition().toFloat()); }

    std::shared_ptr<RecordingProcessor> processor = std::make_shared<RecordingProcessor>();
    juce::Component host;
    PlayerComponent player;
    UserFeedbackComponent feedback;
    int viewRefreshes = 0;
    // mouse is declared after host, so it is constructed from a host that already exists and is
    // destroyed before it.
    std::unique_ptr<ui_test::MouseDriver> mouse = std::make_unique<ui_test::MouseDriver> (host);
};

TEST_F (Player, StartsStoppedWithDisabledButtonsAndFullVolume)
{
    struct Row
    {
        QVButton* button;
        const char* text;
        juce::Rectangle<int> bounds;
        juce::Colour normal, selected;
    };
    // Each row holds one button's expected label, bounds inside the player, and normal and
    // selected colours.
    for (const auto& row : {Row{&player.playButton, "PLAY", {0, 0, 40, 25}, juce::Colour (0xff114422), juce::Colour (0xff44ff44)},
                            Row{&player.aButton, "A", {75, 0, 25, 25}, juce::Colour (0xff111144), juce::Colour (0xff2288ff)},
                            Row{&player.bButton, "B", {105, 0, 25, 25}, juce::Colour (0xff441111), juce::Colour (0xffff4444)}})
    {
        SCOPED_TRACE (row.text);
        EXPECT_EQ (row.button->text, row.text);
        EXPECT_EQ (row.button->getBounds(), row.bounds);
        EXPECT_FALSE (row.button->isEnabled());
        EXPECT_FALSE (row.button->selected);
        EXPECT_EQ (row.button->currentBackground, row.button->backgroundDisabled);
        EXPECT_EQ (row.button->backgroundNormal, row.normal);
        EXPECT_EQ (row.button->backgroundSelected, row.selected);
    }
    // A few colours are checked on a single button only.
    EXPECT_EQ (player.aButton.borderNormal, juce::Colour (0xf22433bb));
    EXPECT_EQ (player.aButton.borderThickness, 0.0f);
    EXPECT_EQ (player.bButton.backgroundHover, juce::Colour (0xffbb2222));
    EXPECT_EQ (player.volumeKnob.getBounds(), juce::Rectangle<int> (45, 0, 25, 25));
    EXPECT_EQ (player.volumeKnob.value, 1.0f);
    EXPECT_EQ (player.volumeKnob.interval, 0.001f);
    EXPECT_EQ (player.volume.load(), 1.0f);
    EXPECT_EQ (player.playState.load(), PlaybackState::stopped);
    EXPECT_EQ (player.playBuffer, nullptr);
    // Before any buffer is chosen, the rate defaults to 44100.
    EXPECT_EQ (player.playBufferSampleRate, 44100.0);
}

TEST_F (Player, PlayWithNothingChosenStartsTheSourceFromTheBeginning)
{
    ASSERT_TRUE (mouse->isReady());
    loadSource (100000, 48000.0);

    // With neither A nor B chosen, PLAY falls back to A and plays the source.
    click (player.playButton);

    EXPECT_TRUE (player.aButton.selected);
    EXPECT_FALSE (player.bButton.selected);
    EXPECT_TRUE (player.playButton.selected);
    EXPECT_EQ (player.playButton.currentBackground, juce::Colour (0xff44ff44));
    EXPECT_EQ (player.playState.load(), PlaybackState::playing);
    EXPECT_EQ (player.playBuffer, processor->sourceBuffer);
    // The play rate follows the source's rate, 48000, not the 44100 default.
    EXPECT_EQ (player.playBufferSampleRate, 48000.0);
    EXPECT_EQ (player.playPosition.load(), 0.0);
    // Exactly one view refresh results from the single press.
    EXPECT_EQ (viewRefreshes, 1);
}

TEST_F (Player, PlayWithoutAnythingToPlayDoesNothing)
{
    ASSERT_TRUE (mouse->isReady());
    // Enabled PLAY, but A is disabled: nothing loaded to fall back on.
    player.playButton.setEnabled (true);
    // A is disabled, so there is nothing to fall back on, and the press changes nothing.
    click (player.playButton);
    EXPECT_EQ (player.playState.load(), PlaybackState::stopped);
    EXPECT_FALSE (player.playButton.selected);
    EXPECT_FALSE (player.aButton.selected);
    EXPECT_EQ (player.playBuffer, nullptr);

    // A enabled but the source is empty.
    player.aButton.setEnabled (true);
    // A is now enabled but no source buffer was ever set, so playback still does not start.
    click (player.playButton);
    EXPECT_EQ (player.playState.load(), PlaybackState::stopped);
    EXPECT_EQ (player.playBuffer, nullptr);
}

TEST_F (Player, DisabledPlayIgnoresPresses)
{
    ASSERT_TRUE (mouse->isReady());
    loadSource (1000, 44100.0);
    // A buffer is switched in directly, so only the disabled button can explain why playback stays
    // stopped.
    player.switchPlayBuffer (processor->sourceBuffer, 44100.0);
    // As while the waveform picture is still being drawn.
    player.playButton.setEnabled (false);
    click (player.playButton);
    EXPECT_EQ (player.playState.load(), PlaybackState::stopped);
    EXPECT_FALSE (player.playButton.selected);
}

TEST_F (Player, PlayPausesAndResumesWhereItWas)
{
    ASSERT_TRUE (mouse->isReady());
    loadSource (100000, 44100.0);
    click (player.playButton);
    // Position and counter are set by hand as if audio had advanced; pausing and resuming must
    // keep both.
    player.playPosition = 1234.5;
    player.playHeadCounter = 9;

    click (player.playButton);
    EXPECT_EQ (player.playState.load(), PlaybackState::paused);
    EXPECT_FALSE (player.playButton.selected);
    EXPECT_EQ (player.playPosition.load(), 1234.5);

    click (player.playButton);
    EXPECT_EQ (player.playState.load(), PlaybackState::playing);
    EXPECT_TRUE (player.playButton.selected);
    EXPECT_EQ (player.playPosition.load(), 1234.5);
    EXPECT_EQ (player.playHeadCounter.load(), 9);
}

TEST_F (Player, ProcessModeABSwitchBuffersAtTheSamePointInTime)
{
    ASSERT_TRUE (mouse->isReady());
    processor->mode = 0;
    // The source is 20 s at 44100.
    loadSource (44100 * 20, 44100.0);
    // The processed result is 20 s at 48000 with a different offset, so the two buffers never hold
    // equal samples.
    processor->processedBuffer = ramp (2, 48000 * 20, -0.25f);
    processor->processingSampleRate = 48000.0;
    player.bButton.setEnabled (true);
    click (player.playButton);
    player.playPosition = 441000.0; // 10 s

    click (player.bButton);
    EXPECT_TRUE (player.bButton.selected);
    EXPECT_FALSE (player.aButton.selected);
    EXPECT_EQ (player.playBuffer, processor->processedBuffer);
    EXPECT_EQ (player.playBufferSampleRate, 48000.0);
    // The position is rescaled through time: 441000 / 44100 = 10 s, and 10 s * 48000 = 480000.
    EXPECT_DOUBLE_EQ (player.playPosition.load(), 480000.0);
    EXPECT_EQ (player.playState.load(), PlaybackState::playing);

    click (player.aButton);
    EXPECT_TRUE (player.aButton.selected);
    EXPECT_FALSE (player.bButton.selected);
    EXPECT_EQ (player.playBuffer, processor->sourceBuffer);
    // Switching back maps 480000 / 48000 * 44100 = 441000, the same 10 s point.
    EXPECT_DOUBLE_EQ (player.playPosition.load(), 441000.0);
    // Three refreshes: the PLAY press, B and A.
    EXPECT_EQ (viewRefreshes, 3);
    // Process mode never touches the chain switch.
    EXPECT_TRUE (processor->chainEnabled.load());
}

TEST_F (Player, DisabledABPressesAreIgnored)
{
    ASSERT_TRUE (mouse->isReady());
    processor->mode = 0;
    loadSource (1000, 44100.0);
    processor->processedBuffer = ramp (2, 1000, 0.5f);
    // loadSource leaves B disabled, so this press must not reach the player.
    click (player.bButton); // B disabled
    EXPECT_FALSE (player.bButton.selected);
    EXPECT_EQ (player.playBuffer, nullptr);
    EXPECT_EQ (viewRefreshes, 0);
}

TEST_F (Player, BIsRefusedWhileARunWritesTheResult)
{
    ASSERT_TRUE (mouse->isReady());
    processor->mode = 0;
    loadSource (1000, 44100.0);
    processor->processedBuffer = ramp (2, 1000, 0.5f);
    player.bButton.setEnabled (true);
    click (player.playButton);
    const auto playing = player.playBuffer;

    // While the processor reports it is running, B is refused and the current buffer keeps
    // playing.
    processor->state = IProcessor::stateRunning;
    click (player.bButton);
    EXPECT_FALSE (player.bButton.selected);
    EXPECT_EQ (player.playBuffer, playing);

    // Once the state is finished, the same press is accepted.
    processor->state = IProcessor::stateFinished;
    click (player.bButton);
    EXPECT_TRUE (player.bButton.selected);
    EXPECT_EQ (player.playBuffer, processor->processedBuffer);
}

TEST_F (Player, RealTimeModeABSwitchTheChainWithoutTouchingTheBuffer)
{
    ASSERT_TRUE (mouse->isReady());
    // Mode 1 makes A and B toggle the processor's chain instead of switching buffers.
    processor->mode = 1;
    loadSource (100000, 44100.0);
    player.bButton.setEnabled (true);
    click (player.playButton);
    const auto playing = player.playBuffer;

    click (player.aButton);
    EXPECT_FALSE (processor->chainEnabled.load());
    EXPECT_EQ (feedback.area.text, "CHAIN OFF");
    EXPECT_TRUE (player.aButton.selected);
    EXPECT_FALSE (player.bButton.selected);
    EXPECT_EQ (player.playBuffer, playing);

    click (player.bButton);
    EXPECT_TRUE (processor->chainEnabled.load());
    EXPECT_EQ (feedback.area.text, "CHAIN ON");
    // The feedback level equals its start level after the message is shown.
    EXPECT_EQ (feedback.level, feedback.startLevel);
    EXPECT_TRUE (player.bButton.selected);
    EXPECT_FALSE (player.aButton.selected);
    EXPECT_EQ (player.playBuffer, playing);
}

TEST_F (Player, VolumeKnobSetsTheVolumeAndShowsItInPercent)
{
    struct Row
    {
        float value;
        const char* text;
    };
    // The corner is set beforehand and checked after the loop, so showing the volume must leave it
    // unchanged.
    feedback.corner = 2;
    // 0.333 is shown as 33%.
    for (const auto& row : {Row{0.333f, "Vol: 33%"}, Row{0.75f, "Vol: 75%"}, Row{0.0f, "Vol: 0%"}, Row{1.0f, "Vol: 100%"}})
    {
        player.volumeKnob.value = row.value;
        // The listener callback is called directly, with no mouse, so only the value-to-text path
        // is tested.
        player.qvKnobValueChanged (&player.volumeKnob);
        EXPECT_EQ (player.volume.load(), row.value);
        EXPECT_EQ (feedback.area.text, row.text);
    }
    EXPECT_EQ (feedback.corner, 2);
}

TEST_F (Player, VolumeKnobDragReachesThePlayer)
{
    ASSERT_TRUE (mouse->isReady());
    const auto centre = player.volumeKnob.getBounds().getCentre().toFloat() + player.getPosition().toFloat();
    mouse->press (centre);
    // Dragging 100 px down lowers the value by about half its range, from 1.0 to about 0.5.
    mouse->dragTo (centre + juce::Point<float> (0.0f, 100.0f)); // down: half the range off
    mouse->release (centre + juce::Point<float> (0.0f, 100.0f));
    EXPECT_NEAR (player.volume.load(), 0.5f, 0.001f);
    // The player's volume must equal the knob's value exactly, not just approximately.
    EXPECT_EQ (player.volume.load(), player.volumeKnob.value);
    EXPECT_TRUE (feedback.area.text.startsWith ("Vol: "));
}

TEST_F (Player, StopAllSilencesAndDisablesEverything)
{
    ASSERT_TRUE (mouse->isReady());
    loadSource (100000, 44100.0);
    player.bButton.setEnabled (true);
    click (player.playButton);
    // A non-zero position shows that stopAll resets it to 0.
    player.playPosition = 5000.0;

    player.stopAll();

    for (auto* b : {&player.playButton, &player.aButton, &player.bButton})
    {
        EXPECT_FALSE (b->isEnabled());
        EXPECT_FALSE (b->selected);
        EXPECT_EQ (b->currentBackground, b->backgroundDisabled);
    }
    EXPECT_EQ (player.playState.load(), PlaybackState::stopped);
    EXPECT_EQ (player.playBuffer, nullptr);
    EXPECT_EQ (player.playPosition.load(), 0.0);
}

TEST_F (Player, TheEnginePlaysWhatThePlayerChose)
{
    ASSERT_TRUE (mouse->isReady());
    // The engine is built on the same processor the player uses, and setPlayer gives it the player
    // to read state from.
    auto engine = std::make_shared<AudioEngine> (processor);
    player.engine = engine;
    engine->setPlayer (&player);
    processor->mode = 0;
    loadSource (100000, 44100.0);
    // A volume of 0.5 makes the scaling visible in the output.
    player.volumeKnob.value = 0.5f;
    player.qvKnobValueChanged (&player.volumeKnob);
    click (player.playButton);

    juce::AudioBuffer<float> out (2, 256);
    // Called with no inputs and two 256-sample output channels.
    engine->audioDeviceIOCallback (nullptr, 0, out.getArrayOfWritePointers(), 2, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (out.getSample (1, i), processor->sourceBuffer->getSample (1, i) * 0.5f);
    // The play position advances by one block, 256 samples.
    EXPECT_EQ (player.playPosition.load(), 256.0);

    click (player.playButton); // pause
    engine->audioDeviceIOCallback (nullptr, 0, out.getArrayOfWritePointers(), 2, 256);
    // While paused, the callback writes silence and leaves the position where it was.
    EXPECT_EQ (out.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (player.playPosition.load(), 256.0);
    // This clears the engine's pointer to the player; player.engine keeps the engine alive until
    // the player itself is destroyed.
    engine->setPlayer (nullptr);
}
