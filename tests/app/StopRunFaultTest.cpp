// The offline run stopped at random moments, 200 times in a row, the way the
// user does it: PROCESS, then the processing scene's cancel button at a
// seeded random delay after the scene has shown it. Every stop must end in
// state 2 with the previous result back in place; a run that was over before
// the stop arrived must show its own, complete result.
#include "AppFaultSupport.h"
#include "resources/ResourcesTestSupport.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <random>
#include <set>
#include <thread>

namespace
{
class StopRunFault : public resources_testing::DataFolderTest
{
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        for (size_t i = 0; i < saved.size(); ++i)
            saved[i] = IProcessor::UserParams[i].load();
    }

    void TearDown() override
    {
        for (size_t i = 0; i < saved.size(); ++i)
            IProcessor::UserParams[i] = saved[i];
        DataFolderTest::TearDown();
    }

    std::array<float, IProcessor::numParams> saved {};
};

/** Polls (without the message loop) until the run's thread has set its final
    state. */
int waitForRunEnd (const IProcessor& processor)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    for (;;)
    {
        const int state = processor.state.load();
        if (state != IProcessor::stateRunning || std::chrono::steady_clock::now() > end)
            return state;
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
}

/** Ticks the scene's timer (as its 50 ms timer would, only sooner) until
    `condition` holds. */
bool tickUntil (MainScene& scene, const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (!condition() && std::chrono::steady_clock::now() < end)
    {
        scene.timerCallback();
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return condition();
}
} // namespace

TEST_F (StopRunFault, TwoHundredStopsAtRandomMomentsAlwaysEndLoadedWithTheLastResult)
{
    const testing_support::TempFolder folder;
    const auto wav = folder.getFile ("short.wav");
    // A quarter of a second: a whole run takes milliseconds.
    const auto source = testing_support::makeBuffer (
        2, 11025,
        [] (int ch, int i)
        {
            const auto x = static_cast<unsigned> (i) * 2654435761u + static_cast<unsigned> (ch);
            return 0.5f * std::sin (0.03f * static_cast<float> (i)) + 0.2f * (static_cast<float> ((x >> 9) & 0xffff) / 65535.0f - 0.5f);
        });
    ASSERT_TRUE (testing_support::writeAudioFile (wav, source, 44100.0, 24));

    std::vector<juce::String> notices;
    auto component = app_faults::startApp (notices);
    auto& scene = *component->getMainScene();
    auto processor = component->getProcessor();
    ASSERT_TRUE (app_faults::dropAndWait (scene, wav));
    IProcessor::UserParams[IProcessor::quality] = 0.0f;                // the shortest filters
    scene.sampleRateBox.setSelectedId (2, juce::sendNotificationSync); // 48 kHz: the resampler works too

    const auto processTrack = [&]
    {
        scene.qvButtonPressed (&scene.processButton);
        return processor->state.load() == IProcessor::stateRunning;
    };
    const auto resultShown = [&]
    {
        return processor->uiSeenState == IProcessor::stateFinished && scene.processedView.getBuffer() == processor->processedBuffer
               && scene.saveButton.isEnabled() && scene.processButton.isEnabled() && !scene.processingScene.isVisible();
    };

    // Whole runs first: a result to keep, and how long a run lasts after the
    // tick that shows the cancel button (the only time a stop can land).
    auto runTime = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 5; ++run)
    {
        ASSERT_TRUE (processTrack());
        scene.timerCallback();
        const auto cancelShown = std::chrono::steady_clock::now();
        ASSERT_EQ (waitForRunEnd (*processor), IProcessor::stateFinished);
        runTime = std::min (runTime, std::chrono::steady_clock::now() - cancelShown);
        ASSERT_TRUE (tickUntil (scene, resultShown));
    }
    const int resultLength = processor->processedBuffer->getNumSamples();
    ASSERT_EQ (resultLength, static_cast<int> (std::ceil (48000.0 / 44100.0 * 11025.0))); // the run's own rule, 12001

    // Delays from nothing to the length of the quickest run: stops in every
    // stage, and some runs that end first.
    std::mt19937 random (20261211u);
    const auto longest = std::chrono::duration_cast<std::chrono::microseconds> (runTime).count();
    std::uniform_int_distribution<long long> delay (0, std::max (1LL, static_cast<long long> (longest)));

    // The runs' and drawings' diagnostic lines, 600 of them, stay out of the log.
    testing::internal::CaptureStdout();
    struct StdoutBack
    {
        ~StdoutBack() { testing::internal::GetCapturedStdout(); }
    };
    auto stdoutBack = std::make_unique<StdoutBack>();

    int stopped = 0, finished = 0;
    std::set<int> stagesStoppedIn;
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        SCOPED_TRACE (attempt);
        const auto previous = processor->processedBuffer;
        const juce::AudioBuffer<float> previousCopy (*previous);
        const double previousRate = processor->processingSampleRate.load();

        ASSERT_TRUE (processTrack());
        scene.timerCallback(); // the tick that shows the processing scene and its cancel button
        ASSERT_TRUE (scene.processingScene.isVisible());
        std::this_thread::sleep_for (std::chrono::microseconds (delay (random)));
        scene.processingScene.nComponentCallback (&scene.processingScene.cancelButton, 0, nullptr);

        const int ended = waitForRunEnd (*processor);
        ASSERT_TRUE (ended == IProcessor::stateStopped || ended == IProcessor::stateFinished) << "state " << ended;
        if (ended == IProcessor::stateStopped)
        {
            ++stopped;
            stagesStoppedIn.insert (processor->stageIndex.load());
            // The scene notices the stop and goes back to loaded, with the
            // result it showed before: B and SAVE never meet a partial one.
            ASSERT_TRUE (tickUntil (scene, [&]
                                    { return processor->state.load() == IProcessor::stateLoaded && !scene.processingScene.isVisible(); }));
            EXPECT_EQ (processor->processedBuffer, previous);
            EXPECT_EQ (processor->processingSampleRate.load(), previousRate);
            EXPECT_EQ (scene.processedView.getBuffer(), previous);
            EXPECT_TRUE (scene.processButton.isEnabled());
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (std::memcmp (previous->getReadPointer (c), previousCopy.getReadPointer (c),
                                        sizeof (float) * static_cast<size_t> (resultLength)),
                           0)
                    << "the kept result changed";
        }
        else
        {
            ++finished;
            // Over before the stop arrived: the new, complete result is shown.
            ASSERT_TRUE (tickUntil (scene, resultShown));
            EXPECT_NE (processor->processedBuffer, previous);
            EXPECT_EQ (processor->processedBuffer->getNumSamples(), resultLength);
        }
        EXPECT_EQ (scene.player.playState.load(), PlaybackState::stopped);
    }

    stdoutBack = nullptr;
    EXPECT_EQ (stopped + finished, 200);
    EXPECT_GT (stopped, 0) << "no delay was short enough to stop a run";
    EXPECT_TRUE (notices.empty()) << notices.front();
    std::cout << "[ stops    ] " << stopped << " stopped (in stages " <<
        [&]
    {
        juce::StringArray s;
        for (const int stage : stagesStoppedIn)
            s.add (juce::String (stage));
        return s.joinIntoString (",");
    }() << "), "
              << finished << " finished first; a whole run took " << std::chrono::duration_cast<std::chrono::microseconds> (runTime).count()
              << " us" << std::endl;

    // Whatever happened last, the program is still in a usable state: a last
    // whole run goes through.
    ASSERT_TRUE (processTrack());
    EXPECT_EQ (waitForRunEnd (*processor), IProcessor::stateFinished);
    EXPECT_TRUE (tickUntil (scene, resultShown));
    component = nullptr;
}
