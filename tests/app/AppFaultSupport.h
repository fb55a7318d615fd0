#pragma once

// Helpers for the fault tests that drive the real main component: the message
// loop, a JACK dummy server of the test's own, and the user's steps of loading
// a file and pressing PLAY.

#include "app/MainComponent.h"
#include "resources/ResourcesTestSupport.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace app_faults
{
inline void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** Runs the message loop until `condition` holds or the deadline passes. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (!condition() && std::chrono::steady_clock::now() < end)
        pump (5);
    return condition();
}

/** Points JUCE's JACK client at a server for one test and puts the previous
    choice back afterwards. */
class DefaultJackServer
{
public:
    explicit DefaultJackServer (const std::string& name)
    {
        if (const char* old = std::getenv ("JACK_DEFAULT_SERVER"))
        {
            hadPrevious = true;
            previous = old;
        }
        setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
    }
    ~DefaultJackServer()
    {
        if (hadPrevious)
            setenv ("JACK_DEFAULT_SERVER", previous.c_str(), 1);
        else
            unsetenv ("JACK_DEFAULT_SERVER");
    }
    DefaultJackServer (const DefaultJackServer&) = delete;
    DefaultJackServer& operator= (const DefaultJackServer&) = delete;

private:
    bool hadPrevious = false;
    std::string previous;
};

/** A server name no other test or engineer uses. */
inline std::string uniqueServerName (const std::string& what) { return "quorvel_" + what + "_" + std::to_string (getpid()); }

/** A fixture for tests of the real main component: a temporary data folder,
    a JACK dummy server (the test run's default one, or one of the test's own
    at `sampleRate`), and the user parameters put back afterwards. */
class MainComponentFixture : public resources_testing::DataFolderTest
{
protected:
    MainComponentFixture (std::string serverWhat, int sampleRate) : what (std::move (serverWhat)), rate (sampleRate) {}

    void SetUp() override
    {
        DataFolderTest::SetUp();
        if (!testing_support::jackServerAnswers())
        {
            jack = std::make_unique<testing_support::JackServer> (uniqueServerName (what), rate);
            useJack = std::make_unique<DefaultJackServer> (jack->getName());
        }
        for (size_t i = 0; i < saved.size(); ++i)
            saved[i] = IProcessor::UserParams[i].load();
    }

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pump (20);
        for (size_t i = 0; i < saved.size(); ++i)
            IProcessor::UserParams[i] = saved[i];
        useJack = nullptr;
        jack = nullptr;
        DataFolderTest::TearDown();
    }

private:
    std::string what;
    int rate;
    std::unique_ptr<testing_support::JackServer> jack;
    std::unique_ptr<DefaultJackServer> useJack;
    std::array<float, IProcessor::numParams> saved {};
};

/** Builds the main component as the application does, its start-up lines kept
    off the test output, and with its boxes answered by the test. */
inline std::unique_ptr<MainComponent> startApp (std::vector<juce::String>& notices)
{
    testing::internal::CaptureStdout();
    auto component = std::make_unique<MainComponent>();
    testing::internal::GetCapturedStdout();
    auto& scene = *component->getMainScene();
    const auto note = [&notices] (const juce::String& title, const juce::String& message) { notices.push_back (title + " / " + message); };
    scene.inform = note;
    scene.warn = note;
    scene.optionsScene.warn = note;
    scene.confirm = [] (const juce::String&, const juce::String&) { return true; };
    return component;
}

/** Drops `file` on the scene and waits until it is loaded and drawn, the way
    the scene's own timer follows it: state 2 seen and PLAY enabled again. */
inline ::testing::AssertionResult dropAndWait (MainScene& scene, const juce::File& file)
{
    scene.filesDropped (juce::StringArray (file.getFullPathName()), 10, 10);
    auto& processor = *scene.processor;
    const bool loaded = pumpUntil (
        [&]
        {
            return processor.state.load() == IProcessor::stateLoaded && processor.uiSeenState == IProcessor::stateLoaded
                   && scene.player.playButton.isEnabled() && processor.sourceFile != nullptr && *processor.sourceFile == file;
        });
    if (!loaded)
        return ::testing::AssertionFailure() << file.getFileName() << " did not load: state " << processor.state.load() << ", seen "
                                             << processor.uiSeenState << ", PLAY " << (scene.player.playButton.isEnabled() ? "on" : "off");
    return ::testing::AssertionSuccess();
}

/** Presses PLAY if the player is not playing yet. */
inline void play (MainScene& scene)
{
    if (scene.player.playState.load() != PlaybackState::playing)
        scene.player.qvButtonPressed (&scene.player.playButton);
}
} // namespace app_faults
