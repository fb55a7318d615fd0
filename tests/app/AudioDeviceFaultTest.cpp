// The audio device going away under the running program and coming back: the
// JACK dummy server the app plays on is stopped while it plays, then started
// again, and the user picks the output again in the options scene's device
// selector. The server is the test's own, so no one else's is touched.
#include "AppFaultSupport.h"
#include "resources/ResourcesTestSupport.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using app_faults::pump;
using app_faults::pumpUntil;

namespace
{
class AudioDeviceFault : public resources_testing::DataFolderTest
{
};

/** Every combo box inside `parent`, depth first. */
void findComboBoxes (juce::Component& parent, std::vector<juce::ComboBox*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            found.push_back (box);
        findComboBoxes (*child, found);
    }
}

/** The selector's output list: the box offering the JACK server's "system"
    ports as a device. */
juce::ComboBox* outputDeviceBox (OptionsScene& options)
{
    std::vector<juce::ComboBox*> boxes;
    if (options.deviceSelector != nullptr)
        findComboBoxes (*options.deviceSelector, boxes);
    for (auto* box : boxes)
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemText (i) == "system")
                return box;
    return nullptr;
}

/** True once the block count has stood still for `quietMs` (the device has
    stopped calling), within the deadline. */
bool callbacksStop (const std::atomic<int32_t>& counter, int quietMs = 300, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    int last = counter.load();
    auto quietSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end)
    {
        pump (20);
        const int now = counter.load();
        if (now != last)
        {
            last = now;
            quietSince = std::chrono::steady_clock::now();
        }
        else if (std::chrono::steady_clock::now() - quietSince >= std::chrono::milliseconds (quietMs))
            return true;
    }
    return false;
}
} // namespace

TEST_F (AudioDeviceFault, TheServerStopsWhilePlayingAndTheDeviceChosenAgainPlaysOn)
{
    const auto serverName = app_faults::uniqueServerName ("devfault");
    auto server = std::make_unique<testing_support::JackServer> (serverName, 44100);
    ASSERT_TRUE (server->isReady()) << "jackd did not start";
    const app_faults::DefaultJackServer useIt (serverName);

    const testing_support::TempFolder folder;
    const auto wav = folder.getFile ("tone.wav");
    ASSERT_TRUE (testing_support::writeAudioFile (wav, testing_support::makeSine (2, 44100 * 2, 44100.0, 440.0, 0.3f), 44100.0, 16));

    std::vector<juce::String> notices;
    auto component = app_faults::startApp (notices);
    auto& scene = *component->getMainScene();
    auto engine = component->getEngine();
    auto& devices = engine->deviceManager;
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr) << "the app should open the JACK device";

    ASSERT_TRUE (app_faults::dropAndWait (scene, wav));
    app_faults::play (scene);
    auto& blocks = scene.player.playHeadCounter;
    const int startedAt = blocks.load();
    ASSERT_TRUE (pumpUntil ([&] { return blocks.load() >= startedAt + 20; })) << "no audio callbacks";

    // The server goes away mid-playback: the callbacks stop, the program
    // keeps running its timers and stays usable.
    server = nullptr;
    ASSERT_TRUE (callbacksStop (blocks));
    pump (500); // a few rounds of every timer with the device gone
    EXPECT_EQ (scene.player.playState.load(), PlaybackState::playing) << "the transport is the user's, not the device's";
    scene.player.qvButtonPressed (&scene.player.playButton); // pause
    scene.player.qvButtonPressed (&scene.player.playButton); // and play again
    EXPECT_EQ (scene.player.playState.load(), PlaybackState::playing);

    // The server comes back; the user opens the options and picks the
    // output again, as the device selector offers it.
    server = std::make_unique<testing_support::JackServer> (serverName, 44100);
    ASSERT_TRUE (server->isReady()) << "jackd did not restart";
    scene.nComponentCallback (&scene.optionsNavButton, scene.optionsNavButton.kind, nullptr);
    pump (300);
    auto* box = outputDeviceBox (scene.optionsScene);
    ASSERT_NE (box, nullptr) << "no output device list in the options";
    // The lost device is no longer offered as the chosen one: picking the
    // output is a change again.
    EXPECT_TRUE (pumpUntil ([&] { return devices.getCurrentAudioDevice() == nullptr; }));
    EXPECT_NE (box->getText(), "system");
    const int stoppedAt = blocks.load();
    int systemId = 0;
    for (int i = 0; i < box->getNumItems(); ++i)
        if (box->getItemText (i) == "system")
            systemId = box->getItemId (i);
    box->setSelectedId (systemId, juce::sendNotificationSync);
    pump (100);

    ASSERT_TRUE (pumpUntil ([&] { return blocks.load() >= stoppedAt + 20; }))
        << "audio did not resume; the list shows \"" << box->getText() << "\", device "
        << (devices.getCurrentAudioDevice() != nullptr ? devices.getCurrentAudioDevice()->getName() : juce::String ("none"));
    auto* device = devices.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isPlaying());
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (engine->deviceSampleRate.load(), 44100.0);
    EXPECT_TRUE (notices.empty()) << notices.front();

    component = nullptr;
}
