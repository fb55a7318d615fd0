// The main scene with a real processor and a real engine on a JACK dummy
// device (started by the test script). The scene's 50 ms timer is driven by
// hand, so every step is deterministic; message boxes and the file chooser
// are answered through the scene's hooks.
#include "scenes/MainScene.h"
#include "UiTestSupport.h"
#include "audio/AudioEngine.h"
#include "engine/ProcessorTypeI.h"
#include "resources/Palette.h"
#include "support/JackServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using testing_support::TempFolder;
using ui_test::MouseDriver;

namespace
{
/** The real processor, counting the settings calls the scene makes. */
class CountingProcessor : public ProcessorTypeI
{
public:
    // Counts each call before forwarding to the real processor, so a test can read settingsCalls
    // before and after an action to learn how many times the scene notified the processor.
    void settingsChanged() override
    {
        ++settingsCalls;
        ProcessorTypeI::settingsChanged();
    }
    // Records every requested rate before forwarding. The mode-switch test checks that the last
    // entry equals the engine's device rate.
    void initRealTimeSettings (double sampleRate) override
    {
        setUpRates.push_back (sampleRate);
        ProcessorTypeI::initRealTimeSettings (sampleRate);
    }

    // Starts at zero in each test, because SetUp builds a new processor every time.
    int settingsCalls = 0;
    std::vector<double> setUpRates;
};

// One captured dialog. The confirm and inform hooks append these in the order the scene raised
// them, so tests can check both how many dialogs appeared and their wording.
struct Message
{
    juce::String title, text;
};

// getBounds is relative to the parent. The result is in scene coordinates only for direct children
// of the scene, and only because SetUp places the scene at the origin.
juce::Point<float> centreOf (const juce::Component& c) { return c.getBounds().getCentre().toFloat(); }

/** A point inside a view, in scene coordinates. */
juce::Point<float> inView (const juce::Component& view, float x)
{
    // x is an offset from the view's left edge. y is fixed at 60 below its top, the middle of a
    // 120-pixel-high view. For example, sourceView at (12, 68) with x = 100 gives the point (112,
    // 128).
    return { static_cast<float> (view.getX()) + x, static_cast<float> (view.getY()) + 60.0f };
}

// Writes a rendered picture into the build directory so it can be looked at after the run.
void savePng (const juce::Image& image, const juce::String& name)
{
    const juce::File file (juce::String (QUORVEL_TEST_BUILD_DIR) + "/" + name);
    // Removes any file left by an earlier run, so an old picture cannot remain if this write
    // fails.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // ASSERT in a void helper returns from the helper only. The calling test goes on and reports
    // the failure at the end.
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

class MainSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops the test before any setup if no JACK server responds, with a hint on how to run
        // the tests.
        ASSERT_TRUE (testing_support::jackServerAnswers()) << "no default JACK server: run through scripts/test.sh";

        // Mid-range controls and the fastest quality keep the runs short.
        for (auto& p : IProcessor::UserParams)
            p = 0.5f;
        // UserParams is reached through the class and keeps its values between tests, since knob
        // drags write into it. Every test therefore resets all of them to 0.5 first, then sets
        // quality to the fastest, ceiling to -1 and true peak off.
        IProcessor::UserParams[IProcessor::quality] = 0.0f;
        IProcessor::UserParams[IProcessor::ceiling] = -1.0f;
        IProcessor::UserParams[IProcessor::truePeak] = 0.0f;

        // Wired as the main component wires them.
        processor = std::make_shared<CountingProcessor>();
        // The engine and the scene share the same counting processor, so counters and states seen
        // by the test are the ones the scene acts on.
        engine = std::make_shared<AudioEngine> (processor);
        scene = std::make_unique<MainScene> (processor);
        // The processing overlay and the player each get their own reference to the processor,
        // apart from the scene's.
        scene->processingScene.processor = processor;
        scene->player.processor = processor;
        // The engine draws into the scene's real-time display, which the real-time mode test
        // expects to see shown.
        engine->realTimeDisplay = scene->realTimeDisplay;
        scene->setBounds (0, 0, 1040, 540);
        // Opens no inputs and two outputs with no saved state. The last argument lets the device
        // manager fall back to the default device, here the JACK dummy.
        engine->deviceManager.initialise (0, 2, nullptr, true);
        // Once registered, the device calls the engine. Without this, play positions would never
        // advance and the playback wait in the key test would time out.
        engine->deviceManager.addAudioCallback (engine.get());
        // Player and engine are linked both ways, and the engine is told about the scene. The
        // stop-selection test later unlinks the player on purpose.
        scene->player.engine = engine;
        engine->setPlayer (&scene->player);
        engine->setMainScene (scene.get());

        // Every question is recorded and answered with the current value of answer. Tests set
        // answer before pressing PROCESS; it starts false.
        scene->confirm = [this] (const juce::String& title, const juce::String& text)
        {
            questions.push_back ({ title, text });
            return answer;
        };
        // Notices are only recorded. Nothing blocks, so error paths run straight through.
        scene->inform = [this] (const juce::String& title, const juce::String& text) { notices.push_back ({ title, text }); };
        // Counts openings and returns chosenFile. A default-constructed File stands for the user
        // picking nothing.
        scene->chooseSourceFile = [this]
        {
            ++chooserOpened;
            return chosenFile;
        };
    }

    // Stops any load or run and waits for the processor to leave the loading and running states,
    // so no background work is still using the objects released below.
    void TearDown() override
    {
        if (processor != nullptr)
        {
            processor->stopExecution();
            // The result of the wait is ignored. After the 60-second default the fixture is
            // released anyway.
            waitFor (
                [this]
                { return processor->state.load() != IProcessor::stateLoading && processor->state.load() != IProcessor::stateRunning; });
        }
        engine = nullptr;
        scene = nullptr;
        processor = nullptr;
    }

    // Polls every 5 ms. The condition is checked before the clock, so a condition that already
    // holds returns true at once. The function returns false only after the deadline, 60 s by
    // default, has passed with the condition still false.
    static bool waitFor (const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return true;
    }

    /** Runs the scene's timer until `condition` holds; `eachTick` sees every tick. */
    bool tickUntil (const std::function<bool()>& condition, const std::function<void()>& eachTick = {}, int timeoutMs = 120000)
    {
        // Fires the scene's timer on every poll, about every 5 ms instead of every 50 ms. The
        // condition is checked after the tick, so it sees that tick's effect. The timeout defaults
        // to 120 s, which leaves room for slow processing runs.
        return waitFor (
            [&]
            {
                // Called by hand. Nothing in this fixture starts the timer, so the scene reacts
                // only when a test ticks it.
                scene->timerCallback();
                if (eachTick)
                    eachTick();
                return condition();
            },
            timeoutMs);
    }

    // Fires the timer a fixed number of times without waiting. It is used after a state is set by
    // hand, or to show that extra ticks change nothing.
    void tick (int times = 1)
    {
        for (int i = 0; i < times; ++i)
            scene->timerCallback();
    }

    // The sample count is seconds times rate, truncated. For example, 10 s at 44100 gives 441000
    // samples, the length the load test expects back from the processor.
    juce::File writeTrack (const juce::String& name, double seconds, double rate = 44100.0)
    {
        const auto file = folder.getFile (name);
        const int n = static_cast<int> (seconds * rate);
        auto buffer = testing_support::makeBuffer (
            2, n,
            [rate] (int c, int i)
            {
                // Channel 0, the one drawn, is a slow sine: red dots.
                const double w = 2.0 * juce::MathConstants<double>::pi * i / rate;
                // Channel 0 peaks at 0.5. Channel 1 mixes 0.3 and 0.2, so its peak is at most 0.5.
                // The file is written as 24-bit.
                return static_cast<float> (c == 0 ? 0.5 * std::sin (110.0 * w) : 0.3 * std::sin (110.0 * w) + 0.2 * std::sin (3000.0 * w));
            });
        // EXPECT rather than ASSERT, so the file is returned even when the write fails; the
        // failure is still reported.
        EXPECT_TRUE (testing_support::writeAudioFile (file, buffer, rate, 24));
        return file;
    }

    // All three must hold together: waveform drawn, PROCESS enabled and PLAY enabled. Tests wait
    // for this, not just for the processor state, because the scene updates its controls only on
    // timer ticks.
    bool sourceReady()
    {
        return scene->sourceView.getDrawingState() == WaveFormView::shown && scene->processButton.isEnabled()
               && scene->player.playButton.isEnabled();
    }

    // The same check for a finished result: result view drawn, SAVE enabled and the B button
    // enabled.
    bool resultReady()
    {
        return scene->processedView.getDrawingState() == WaveFormView::shown && scene->saveButton.isEnabled()
               && scene->player.bButton.isEnabled();
    }

    /** Drops the file on the scene and follows the load to a drawn waveform. */
    void load (const juce::File& file)
    {
        // The drop point (300, 100) falls inside the source view, which spans x 12–878 and y
        // 68–188.
        scene->filesDropped ({ file.getFullPathName() }, 300, 100);
        // A failed wait returns from load only. The calling test then continues and its own checks
        // fail.
        ASSERT_TRUE (tickUntil ([this] { return processor->state.load() == IProcessor::stateLoaded && sourceReady(); }));
    }

    /** Presses P, answers OK and follows the run to a drawn result. */
    void process()
    {
        // Makes the confirm hook return OK, so the question leads to a run.
        answer = true;
        EXPECT_TRUE (scene->keyPressed (juce::KeyPress ('p'), scene.get()));
        ASSERT_TRUE (tickUntil ([this] { return processor->state.load() == IProcessor::stateFinished && resultReady(); }));
    }

    // Passes the scene as the component the key came from, as a focused window would.
    bool press (const juce::KeyPress& key) { return scene->keyPressed (key, scene.get()); }

    // Held as the counting type so tests can read settingsCalls and setUpRates directly.
    std::shared_ptr<CountingProcessor> processor;
    std::shared_ptr<AudioEngine> engine;
    std::unique_ptr<MainScene> scene;
    // Owns the temporary folder where writeTrack and the error tests create their files.
    TempFolder folder;

    // The answer the next confirm returns. It is reset to false for every test.
    bool answer = false;
    std::vector<Message> questions;
    std::vector<Message> notices;
    // Incremented only when the scene actually asks for a file, so a browse that is refused while
    // busy leaves it unchanged.
    int chooserOpened = 0;
    juce::File chosenFile;
};
} // namespace

//==============================================================================
TEST_F (MainSceneTest, LaysOutTheWindowSize)
{
    // Expected bounds for the default 1040 × 540 size. The drop hint matches the source view's
    // rectangle, and the process hint and real-time display share the result view's rectangle.
    auto& s = *scene;
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> table {
        { &s.logo, { 490, -2, 80, 80 } },
        { &s.sourceView, { 12, 68, 866, 120 } },
        { &s.dropHint, { 12, 68, 866, 120 } },
        { &s.processedView, { 12, 190, 866, 120 } },
        { &s.processHint, { 12, 190, 866, 120 } },
        { s.realTimeDisplay.get(), { 12, 190, 866, 120 } },
        { &s.sampleRateLabel, { 20, 487, 84, 43 } },
        { &s.sampleRateBox, { 104, 496, 180, 25 } },
        { &s.ceilingLabel, { 462, 487, 54, 43 } },
        { &s.ceilingSlider, { 521, 495, 280, 27 } },
        { &s.truePeakButton, { 806, 498, 64, 21 } },
        { &s.player, { 10, 15, 145, 26 } },
        { &s.presetBox, { 155, 15, 244, 26 } },
        { &s.savePresetButton, { 404, 15, 35, 26 } },
        { &s.erasePresetButton, { 444, 15, 35, 26 } },
        { &s.processLabel, { 613, 0, 54, 56 } },
        { &s.modeToggle, { 667, 19, 32, 18 } },
        { &s.realtimeLabel, { 699, 0, 54, 56 } },
        { &s.saveButton, { 773, 15, 60, 26 } },
        { &s.processButton, { 838, 15, 60, 26 } },
        { &s.optionsNavButton, { 918, 0, 56, 56 } },
        { &s.browseNavButton, { 974, 0, 56, 56 } },
        { s.icon.get(), { 375, 146, 140, 140 } },
        { &s.processingScene, { 0, 0, 1040, 540 } },
        { &s.feedback, { 0, 0, 1040, 540 } },
    };
    // The row index is printed on a mismatch, so a failure names the component.
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ (table[i].first->getBounds(), table[i].second) << "row " << i;

    // Header, waveform, knob and bottom bands. The panels start 10 pixels in from the left, which
    // leaves a 10-pixel background margin.
    EXPECT_EQ (s.getHeaderBand(), juce::Rectangle<int> (0, 0, 1040, 56));
    EXPECT_EQ (s.getWaveformPanel(), juce::Rectangle<int> (10, 66, 870, 246));
    EXPECT_EQ (s.getKnobPanel(), juce::Rectangle<int> (10, 322, 870, 155));
    EXPECT_EQ (s.getBottomBar(), juce::Rectangle<int> (10, 487, 870, 43));

    // Knobs are spaced about 103 pixels apart. Each label is 100 × 100 and centred on its 50 × 50
    // knob. For example, knob x 64 has centre 89, and label x 39 + 50 is also 89; vertically 372 +
    // 25 and 347 + 50 both give 397.
    const int knobX[] = { 64, 166, 269, 372, 475, 578, 681, 784 };
    const std::array<QVKnobLabel*, 8> labels { &s.lowCutLabel,     &s.lowGainLabel,  &s.bodyGainLabel,    &s.clarityLabel,
                                               &s.brightnessLabel, &s.loudnessLabel, &s.compressionLabel, &s.qualityLabel };
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (s.knobs()[i]->getBounds(), juce::Rectangle<int> (knobX[i], 372, 50, 50)) << i;
        EXPECT_EQ (labels[i]->getBounds(), juce::Rectangle<int> (knobX[i] - 25, 347, 100, 100)) << i;
    }

    // Painted: the bands in their colours, the orange centre of the header.
    const auto image = ui_test::render (s);
    // Pixel (5, 300) lies left of every panel, so it shows the background. (300, 5) is in the
    // header band, 0–56 high.
    EXPECT_TRUE (ui_test::sameColour (image.getPixelAt (5, 300), Resources::BackgroundClr));
    EXPECT_TRUE (ui_test::sameColour (image.getPixelAt (300, 5), Resources::PanelDark));
    EXPECT_TRUE (ui_test::sameColour (image.getPixelAt (489, 50), Resources::Orange));
    // Each sample falls just inside a panel: (11, 67) in the waveform panel's corner, (15, 330) in
    // the knob panel starting at y 322, and (15, 528) in the bottom bar spanning 487–530.
    EXPECT_TRUE (ui_test::sameColour (image.getPixelAt (11, 67), Resources::PanelLight));
    EXPECT_TRUE (ui_test::sameColour (image.getPixelAt (15, 330), Resources::PanelLight));
    EXPECT_TRUE (ui_test::sameColour (image.getPixelAt (15, 528), Resources::PanelLight));
}

TEST_F (MainSceneTest, ClampsTheBandsAtOtherSizes)
{
    // One size narrower and shorter than the default, one that cannot hold the bands at all, and
    // one larger. The bands must stay non-negative and fixed-size parts must not grow.
    for (const auto size : { juce::Point<int> (600, 300), juce::Point<int> (300, 120), juce::Point<int> (1400, 900) })
    {
        scene->setSize (size.x, size.y);
        SCOPED_TRACE (size.toString());
        for (const auto& band : { scene->getHeaderBand(), scene->getWaveformPanel(), scene->getKnobPanel(), scene->getBottomBar() })
        {
            EXPECT_GE (band.getWidth(), 0);
            EXPECT_GE (band.getHeight(), 0);
            // A band may not end below the window unless it already starts below it, which the
            // jmax allows at 300 × 120.
            EXPECT_LE (band.getBottom(), juce::jmax (size.y, band.getY()));
        }
        EXPECT_LE (scene->getWaveformPanel().getHeight(), 246);
        EXPECT_LE (scene->getKnobPanel().getHeight(), 155);
        EXPECT_LE (scene->sourceView.getHeight(), 120);
        EXPECT_LE (scene->processedView.getHeight(), 120);
        EXPECT_GE (scene->processedView.getHeight(), 0);
    }
    // With room to spare the bands keep their heights and the bar takes the rest.
    EXPECT_EQ (scene->getWaveformPanel(), juce::Rectangle<int> (10, 66, 1230, 246));
    EXPECT_EQ (scene->getBottomBar(), juce::Rectangle<int> (10, 487, 1230, 403));
}

TEST_F (MainSceneTest, StartsWithTheControlsOfTheTable)
{
    auto& s = *scene;
    EXPECT_FALSE (s.processButton.isEnabled());
    EXPECT_FALSE (s.saveButton.isEnabled());
    EXPECT_TRUE (s.modeToggle.isEnabled());
    EXPECT_TRUE (s.dropHint.isVisible());
    EXPECT_TRUE (s.icon->isVisible());
    EXPECT_FALSE (s.processHint.isVisible());
    EXPECT_FALSE (s.processingScene.isVisible());
    // A disabled button shows its disabled background, while its normal colour is still set to
    // green.
    EXPECT_EQ (s.processButton.backgroundNormal, Resources::Green);
    EXPECT_EQ (s.processButton.currentBackground, s.processButton.backgroundDisabled);
    EXPECT_EQ (s.processButton.text, "PROCESS");
    EXPECT_EQ (s.saveButton.backgroundNormal, Resources::Purple);
    EXPECT_EQ (s.dropHint.text, "Drag and Drop source audio file here or click browse!");
    EXPECT_EQ (s.processHint.text, "Highlight and process or process the entire track!");
    EXPECT_EQ (s.processLabel.getText(), "PROCESS");
    EXPECT_EQ (s.realtimeLabel.getText(), "REALTIME");
    EXPECT_EQ (s.browseNavButton.kind, 3);
    EXPECT_EQ (s.optionsNavButton.kind, 2);

    // TRUE PEAK: green when on, green darkened by 0.4 (bytes / 1.4, truncated) when off.
    EXPECT_EQ (s.truePeakButton.backgroundNormal, juce::Colour (0xff67880f));
    EXPECT_EQ (s.truePeakButton.backgroundSelected, Resources::Green);

    // Id 5, "Same as source", is both the default and the first item, ahead of the fixed rates 1
    // to 4.
    EXPECT_EQ (s.sampleRateBox.getSelectedId(), 5);
    const std::vector<std::pair<int, juce::String>> rates {
        { 5, "Same as source" }, { 1, "44.1 khz" }, { 2, "48.0 khz" }, { 3, "88.2 khz" }, { 4, "96.0 khz" }
    };
    ASSERT_EQ (s.sampleRateBox.getNumItems(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (s.sampleRateBox.getItemId (i), rates[static_cast<size_t> (i)].first);
        EXPECT_EQ (s.sampleRateBox.getItemText (i), rates[static_cast<size_t> (i)].second);
    }

    EXPECT_DOUBLE_EQ (s.ceilingSlider.getMinimum(), -6.0);
    EXPECT_DOUBLE_EQ (s.ceilingSlider.getMaximum(), 0.0);
    EXPECT_DOUBLE_EQ (s.ceilingSlider.getInterval(), 0.01);
    // A linear −6..0 range would put −1.5 at 0.75. Expecting 0.5 shows the slider maps values
    // non-linearly.
    EXPECT_NEAR (s.ceilingSlider.valueToProportionOfLength (-1.5), 0.5, 1e-9);
    EXPECT_EQ (s.ceilingSlider.getTextValueSuffix(), " db");

    struct Knob
    {
        const char* title;
        int ticks;
        const char* firstTick;
        float interval, value;
    };
    // QUALITY steps in quarters; the other knobs move in steps of 0.001. The values are the knobs'
    // starting values, not the 0.5 written into UserParams.
    const Knob table[] = { { "LOW FREQ CUT", 7, "0hz", 0.001f, 0.25f }, { "SUB ENHANCE", 5, "-6db", 0.001f, 0.7f },
                           { "BODY LEVEL", 5, "-4db", 0.001f, 0.25f },  { "CLARITY", 5, "-20%", 0.001f, 0.5f },
                           { "BRIGHTNESS", 5, "-4db", 0.001f, 0.45f },  { "LOUDNESS", 5, "0db", 0.001f, 0.33f },
                           { "COMPRESSION", 5, "1.0x", 0.001f, 0.15f }, { "QUALITY", 5, "Fast", 0.25f, 0.75f } };
    const std::array<QVKnobLabel*, 8> labels { &s.lowCutLabel,     &s.lowGainLabel,  &s.bodyGainLabel,    &s.clarityLabel,
                                               &s.brightnessLabel, &s.loudnessLabel, &s.compressionLabel, &s.qualityLabel };
    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (table[i].title);
        const auto& knob = *s.knobs()[i];
        EXPECT_EQ (labels[i]->title, table[i].title);
        EXPECT_EQ (labels[i]->knob, &knob);
        EXPECT_EQ (labels[i]->tickCount, table[i].ticks);
        EXPECT_EQ (labels[i]->ticks.front(), table[i].firstTick);
        // The parameter index equals the position in knobs(), so the knob order must follow the
        // processor's parameter order.
        EXPECT_EQ (knob.parameterIndex, static_cast<int> (i));
        EXPECT_FLOAT_EQ (knob.interval, table[i].interval);
        EXPECT_FLOAT_EQ (knob.value, table[i].value);
        // Every knob reports to the scene, which turns changes into parameter writes and
        // read-outs.
        EXPECT_EQ (knob.listener, &s);
    }
}

TEST (MainSceneFtos, RoundsAndTrims)
{
    const struct
    {
        float v;
        int n;
        const char* text;
    } cases[] = { { 20.0f, 0, "20" },    { 1.5f, 1, "1.5" },         { -0.3f, 1, "-0.3" }, { 2.25f, 1, "2.3" },
                  { -2.25f, 1, "-2.3" }, { 1.0f, 1, "1" },           { -1.5f, 2, "-1.5" }, { 29.97f, 0, "30" },
                  { -0.04f, 1, "0" },    { 123456.7f, 1, "123457" }, { 0.001f, 2, "0" },   { 3.0f, 1, "3" } };
    for (const auto& c : cases)
        EXPECT_EQ (MainScene::ftos (c.v, c.n), c.text) << c.v << " with " << c.n;
}

TEST_F (MainSceneTest, KnobDragsWriteTheParametersAndShowReadOuts)
{
    MouseDriver mouse (*scene);
    ASSERT_TRUE (mouse.isReady());

    // Every stored value fits a drag of 0.005 per pixel, clamped to 0..1. For example, body 0.25 +
    // 100 × 0.005 = 0.75. Brightness 0.45 − 90 × 0.005 gives exactly 0. Loudness 0.33 + 1.0 clamps
    // to 1. Quality 0.75 − 0.15 = 0.6 snaps to 0.5.
    const struct
    {
        QVKnob* knob;
        float dy; // upwards is positive
        IProcessor::Param param;
        float stored;
        const char* text;
        // Which side the read-out appears on. In this table it is 1 for the first four knobs and 0
        // for the rest.
        int corner;
    } cases[] = {
        { &scene->lowCutKnob, 50.0f, IProcessor::lowCut, 0.5f, "Frq: 30hz", 1 },
        { &scene->lowGainKnob, -40.0f, IProcessor::lowGain, 0.5f, "Gain: 0dB", 1 },
        { &scene->bodyGainKnob, 100.0f, IProcessor::bodyGain, 0.75f, "Gain: 2dB", 1 },
        { &scene->clarityKnob, 10.0f, IProcessor::clarity, 0.55f, "Amt: 2%", 1 },
        { &scene->brightnessKnob, -90.0f, IProcessor::brightness, 0.0f, "Gain: -4dB", 0 },
        { &scene->loudnessKnob, 200.0f, IProcessor::loudness, 1.0f, "Gain: 8dB", 0 },
        { &scene->compressionKnob, -200.0f, IProcessor::compression, 0.0f, "Multi: 1(x)", 0 },
        { &scene->compressionKnob, 400.0f, IProcessor::compression, 1.0f, "Multi: 3(x)", 0 },
        { &scene->qualityKnob, -30.0f, IProcessor::quality, 0.5f, "Amt: 50%", 0 }, // raw 0.6 snaps to 0.5
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const int callsBefore = processor->settingsCalls;
        const auto start = centreOf (*c.knob);
        mouse.press (start);
        // Screen y grows downwards, so an upward drag of dy moves the mouse by −dy.
        mouse.dragTo (start.translated (0.0f, -c.dy));
        mouse.release (start.translated (0.0f, -c.dy));

        EXPECT_FLOAT_EQ (c.knob->value, c.stored);
        EXPECT_FLOAT_EQ (IProcessor::UserParams[c.param].load(), c.stored);
        EXPECT_EQ (scene->feedback.area.text, c.text);
        EXPECT_EQ (scene->feedback.corner, c.corner);
        // Each case has exactly one drag event, and press and release add no call, so each drag
        // notifies the processor exactly once.
        EXPECT_EQ (processor->settingsCalls, callsBefore + 1);
    }

    // A drag event that leaves the value where it was still notifies once per event.
    const int callsBefore = processor->settingsCalls;
    const auto start = centreOf (scene->loudnessKnob);
    mouse.press (start);
    mouse.dragTo (start.translated (0.0f, -20.0f)); // already at 1
    mouse.dragTo (start.translated (0.0f, -30.0f));
    mouse.release (start);
    EXPECT_EQ (processor->settingsCalls, callsBefore + 2);
    EXPECT_FLOAT_EQ (IProcessor::UserParams[IProcessor::loudness].load(), 1.0f);
}

TEST_F (MainSceneTest, CeilingSliderAndTruePeakSwitch)
{
    const int callsBefore = processor->settingsCalls;
    // Sent synchronously, so the parameter and read-out are updated before the next line.
    scene->ceilingSlider.setValue (-1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (IProcessor::UserParams[IProcessor::ceiling].load(), -1.5f);
    EXPECT_EQ (scene->feedback.area.text, "Ceil: -1.5dB");
    EXPECT_EQ (scene->feedback.corner, 1);
    // The ceiling writes its parameter without calling settingsChanged. The true-peak switch below
    // behaves the same way.
    EXPECT_EQ (processor->settingsCalls, callsBefore);

    MouseDriver mouse (*scene);
    ASSERT_TRUE (mouse.isReady());
    // Kept to check that the second click restores the unselected look.
    const auto firstLook = scene->truePeakButton.currentBackground;
    mouse.click (centreOf (scene->truePeakButton));
    EXPECT_FLOAT_EQ (IProcessor::UserParams[IProcessor::truePeak].load(), 1.0f);
    EXPECT_TRUE (scene->truePeakButton.selected);
    EXPECT_EQ (scene->truePeakButton.currentBackground, Resources::Green);

    mouse.click (centreOf (scene->truePeakButton));
    // Moves the mouse away so a hover look does not affect the background compared below.
    mouse.leave();
    EXPECT_FLOAT_EQ (IProcessor::UserParams[IProcessor::truePeak].load(), 0.0f);
    EXPECT_FALSE (scene->truePeakButton.selected);
    EXPECT_EQ (scene->truePeakButton.currentBackground, firstLook);
    EXPECT_EQ (processor->settingsCalls, callsBefore);

    // A disabled switch ignores presses.
    scene->truePeakButton.setEnabled (false);
    mouse.click (centreOf (scene->truePeakButton));
    EXPECT_FLOAT_EQ (IProcessor::UserParams[IProcessor::truePeak].load(), 0.0f);
}

TEST_F (MainSceneTest, LoadingARealFileDrawsItAndEnablesTheTransport)
{
    // The upper-case extension is accepted. Ten seconds gives 441000 samples at 44100.
    const auto file = writeTrack ("song.WAV", 10.0); // capitals are accepted
    const auto other = writeTrack ("other.wav", 1.0);
    // Two files are dropped; only the first becomes the source.
    scene->filesDropped ({ file.getFullPathName(), other.getFullPathName() }, 300, 100);

    // At once: hints gone, views dimmed, the switch locked, the transport silent.
    EXPECT_FALSE (scene->dropHint.isVisible());
    EXPECT_FALSE (scene->icon->isVisible());
    // Both views are dimmed to 77 while the load runs.
    EXPECT_EQ (MainScene::transparencyOf (scene->sourceView), 77);
    EXPECT_EQ (MainScene::transparencyOf (scene->processedView), 77);
    EXPECT_FALSE (scene->modeToggle.isEnabled());
    EXPECT_FALSE (scene->processButton.isEnabled());
    EXPECT_FALSE (scene->player.playButton.isEnabled());
    EXPECT_EQ (processor->listener.load(), scene.get());
    ASSERT_NE (processor->sourceFile, nullptr);
    EXPECT_EQ (*processor->sourceFile, file); // the first of the dropped files
    ASSERT_NE (processor->processedBuffer, nullptr);
    // The result buffer is emptied when a load starts, so no earlier result stays on offer.
    EXPECT_EQ (processor->processedBuffer->getNumSamples(), 0);

    ASSERT_TRUE (tickUntil ([this] { return processor->state.load() == IProcessor::stateLoaded && sourceReady(); }));

    EXPECT_EQ (scene->sourceView.getBuffer(), processor->sourceBuffer);
    // 10 s × 44100 = 441000; the sample count is the written length.
    EXPECT_EQ (processor->sourceBuffer->getNumSamples(), 441000);
    EXPECT_TRUE (scene->modeToggle.isEnabled());
    EXPECT_TRUE (scene->player.aButton.isEnabled());
    EXPECT_TRUE (scene->player.aButton.selected);
    EXPECT_FALSE (scene->player.bButton.isEnabled());
    EXPECT_FALSE (scene->saveButton.isEnabled());
    EXPECT_TRUE (scene->processHint.isVisible());
    EXPECT_FALSE (scene->realTimeDisplay->isVisible());
    EXPECT_EQ (scene->player.playBuffer, processor->sourceBuffer);
    // The result's view stays dimmed as the load left it.
    EXPECT_EQ (MainScene::transparencyOf (scene->sourceView), 0);
    // After loading, the source view is fully shown while the result view keeps the 77 it got at
    // the start of the load.
    EXPECT_EQ (MainScene::transparencyOf (scene->processedView), 77);
    EXPECT_EQ (scene->feedback.area.text, "PROCESS MODE");
    EXPECT_TRUE (notices.empty());

    // The picture is drawn: the sine of peak 0.5 fills the rows within half
    // the amplitude scale around the centre line, and nothing beyond them.
    const auto image = ui_test::render (*scene);
    // The centre line is the view top (68) plus half its 120-pixel height. Peak 0.5 on a 54-pixel
    // scale reaches 27 rows either side. Rows 3 pixels inside that band should be bright; rows 6
    // outside should be dark.
    const int centre = 68 + 60, half = static_cast<int> (0.5 * 54.0);
    int inside = 0, outside = 0;
    // x runs from 20 to 867 in steps of 7, giving 122 columns and 244 inside samples. More than
    // 200 of them must be bright.
    for (int x = 20; x < 870; x += 7)
    {
        inside += image.getPixelAt (x, centre - half + 3).getBrightness() > 0.5f ? 1 : 0;
        inside += image.getPixelAt (x, centre + half - 3).getBrightness() > 0.5f ? 1 : 0;
        outside += image.getPixelAt (x, centre - half - 6).getBrightness() > 0.1f ? 1 : 0;
        outside += image.getPixelAt (x, centre + half + 6).getBrightness() > 0.1f ? 1 : 0;
    }
    EXPECT_GT (inside, 200);
    EXPECT_EQ (outside, 0);
    savePng (image, "main-scene-loaded.png");
}

TEST_F (MainSceneTest, OfflineRunThroughProcessEndsWithAResultToCompare)
{
    load (writeTrack ("song.wav", 4.0));
    // The player is set to playing by hand, to check that PROCESS stops it before asking.
    scene->player.playState = PlaybackState::playing;
    scene->player.playButton.selected = true;

    MouseDriver mouse (*scene);
    ASSERT_TRUE (mouse.isReady());
    answer = true;
    mouse.click (centreOf (scene->processButton));

    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Process entire track!");
    EXPECT_EQ (questions[0].text, "You are about to process this track. This process may take a while depending on your selected quality "
                                  "setting. Please note any previous processing will be overwritten!\n\nContinue?");
    EXPECT_EQ (scene->player.playState.load(), PlaybackState::stopped);
    EXPECT_FALSE (scene->player.playButton.selected);
    // Nothing is selected, so the run covers the whole track.
    EXPECT_FALSE (processor->selectionActive);
    EXPECT_FALSE (scene->processHint.isVisible());

    bool overlayShown = false, processDisabled = false;
    // The overlay and the disabled PROCESS only last while the run goes on, so every tick records
    // whether each was ever seen.
    ASSERT_TRUE (tickUntil ([this] { return processor->state.load() == IProcessor::stateFinished && resultReady(); },
                            [&]
                            {
                                overlayShown = overlayShown || scene->processingScene.isVisible();
                                processDisabled = processDisabled || !scene->processButton.isEnabled();
                            }));
    EXPECT_TRUE (overlayShown);
    EXPECT_TRUE (processDisabled);
    EXPECT_FALSE (scene->processingScene.isVisible());
    // "Same as source" runs at the file's own rate, here 44100.
    EXPECT_DOUBLE_EQ (processor->processingSampleRate.load(), 44100.0); // "Same as source"
    EXPECT_EQ (scene->processedView.getBuffer(), processor->processedBuffer);
    for (auto* button :
         { &scene->player.aButton, &scene->player.bButton, &scene->player.playButton, &scene->saveButton, &scene->processButton })
        EXPECT_TRUE (button->isEnabled()) << button->text;
    EXPECT_TRUE (notices.empty());

    // The down arrow makes the result current, the up arrow the source.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (scene->player.playBuffer, processor->processedBuffer);
    EXPECT_TRUE (scene->player.bButton.selected);
    EXPECT_FALSE (scene->player.aButton.selected);
    // The view not being heard is dimmed to 127, more than the 77 used during a load.
    EXPECT_EQ (MainScene::transparencyOf (scene->sourceView), 127);
    EXPECT_EQ (MainScene::transparencyOf (scene->processedView), 0);
    savePng (ui_test::render (*scene), "main-scene-processed.png");

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (scene->player.playBuffer, processor->sourceBuffer);
    EXPECT_TRUE (scene->player.aButton.selected);
    EXPECT_EQ (MainScene::transparencyOf (scene->sourceView), 0);
    EXPECT_EQ (MainScene::transparencyOf (scene->processedView), 127);

    // A second run at a chosen rate.
    scene->sampleRateBox.setSelectedId (2, juce::sendNotificationSync);
    process();
    EXPECT_DOUBLE_EQ (processor->processingSampleRate.load(), 48000.0);
    // 176400 samples taken to 48 kHz: 192000.00000000003, rounded up.
    EXPECT_EQ (processor->processedBuffer->getNumSamples(), 192001);
}

TEST_F (MainSceneTest, CancellingTheQuestionLeavesProcessModeAndAStoppedPlayer)
{
    load (writeTrack ("song.wav", 2.0));
    // Space starts playback, so the later checks can show that PROCESS stops it.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    ASSERT_EQ (scene->player.playState.load(), PlaybackState::playing);
    // Sent as a toggle callback, this switches to real-time mode (mode 1).
    scene->nComponentCallback (&scene->modeToggle, 0, nullptr);
    ASSERT_EQ (processor->mode.load(), 1);

    // The question will be cancelled.
    answer = false;
    EXPECT_TRUE (press (juce::KeyPress ('P')));
    ASSERT_EQ (questions.size(), 1u);
    // Even when cancelled, PROCESS switches back to process mode and stops the player.
    EXPECT_EQ (processor->mode.load(), 0);
    EXPECT_FALSE (scene->modeToggle.value);
    EXPECT_EQ (scene->player.playState.load(), PlaybackState::stopped);
    EXPECT_FALSE (scene->player.playButton.selected);
    // Several ticks with no run started: the state stays loaded and no overlay appears.
    tick (3);
    EXPECT_EQ (processor->state.load(), IProcessor::stateLoaded);
    EXPECT_FALSE (scene->processingScene.isVisible());

    // "p" asks as well; PROCESS while nothing is ready switches mode and stops, no more.
    EXPECT_TRUE (press (juce::KeyPress ('p')));
    EXPECT_EQ (questions.size(), 2u);
    // With the processor forced into loading, P still switches mode and stops playback but asks
    // nothing. The state is restored right after.
    processor->state = IProcessor::stateLoading;
    EXPECT_TRUE (press (juce::KeyPress ('p')));
    EXPECT_EQ (questions.size(), 2u);
    processor->state = IProcessor::stateLoaded;

    // A disabled PROCESS ignores the key altogether.
    scene->processButton.setEnabled (false);
    EXPECT_TRUE (press (juce::KeyPress ('p')));
    EXPECT_EQ (questions.size(), 2u);
}

TEST_F (MainSceneTest, StopDuringARunReturnsToTheLoadedTrack)
{
    // The slowest quality and a 60-second track keep the run going long enough to click CANCEL
    // while the overlay is up.
    IProcessor::UserParams[IProcessor::quality] = 1.0f; // the slowest run
    load (writeTrack ("long.wav", 60.0));

    answer = true;
    EXPECT_TRUE (press (juce::KeyPress ('p')));
    ASSERT_TRUE (tickUntil ([this] { return scene->processingScene.isVisible(); }));
    EXPECT_EQ (processor->state.load(), IProcessor::stateRunning);

    // The overlay takes every click; its CANCEL stops the run.
    MouseDriver mouse (*scene);
    ASSERT_TRUE (mouse.isReady());
    // This click at PROCESS's position lands on the overlay, so no second question is raised.
    mouse.click (centreOf (scene->processButton));
    EXPECT_EQ (questions.size(), 1u);
    // The point in scene coordinates where the overlay's CANCEL is expected.
    mouse.click ({ 324.0f, 229.0f });

    ASSERT_TRUE (tickUntil ([this] { return processor->state.load() == IProcessor::stateLoaded && sourceReady(); }));
    EXPECT_FALSE (scene->processingScene.isVisible());
    EXPECT_TRUE (scene->processButton.isEnabled());
    // The unfinished result is not offered for listening.
    EXPECT_FALSE (scene->player.bButton.isEnabled());
    EXPECT_FALSE (scene->saveButton.isEnabled());
    // The stopped run leaves the result buffer empty, which is why B and SAVE stay disabled.
    EXPECT_EQ (processor->processedBuffer->getNumSamples(), 0);
    EXPECT_TRUE (scene->player.aButton.isEnabled());

    // The track can be processed again.
    IProcessor::UserParams[IProcessor::quality] = 0.0f;
    process();
}

TEST_F (MainSceneTest, KeysPlayPauseLoopAndSwitchOnlyInProcessMode)
{
    // Every key is consumed, with or without an action.
    EXPECT_TRUE (press (juce::KeyPress ('x')));
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::F1Key)));
    // Space does nothing while PLAY is disabled.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (scene->player.playState.load(), PlaybackState::stopped);

    load (writeTrack ("song.wav", 3.0));
    process();

    // Space plays and pauses; with shift it does nothing.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (scene->player.playState.load(), PlaybackState::stopped);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (scene->player.playState.load(), PlaybackState::playing);
    EXPECT_TRUE (scene->player.playButton.selected);
    const double before = scene->player.playPosition.load();
    // Waits up to 5 s for the device to move playback more than 2048 samples. This shows the JACK
    // dummy really pulls audio through the engine.
    ASSERT_TRUE (waitFor ([&] { return scene->player.playPosition.load() > before + 2048; }, 5000)) << "the device does not play";
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (scene->player.playState.load(), PlaybackState::paused);
    EXPECT_FALSE (scene->player.playButton.selected);

    // Shortcuts reach the scene through the window once it has the focus.
    {
        // The peer is used only within this block, while the driver exists; the key goes through
        // the window's own key handling.
        MouseDriver window (*scene);
        ASSERT_TRUE (window.isReady());
        scene->grabKeyboardFocus();
        ASSERT_TRUE (scene->hasKeyboardFocus (false));
        EXPECT_TRUE (scene->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
        EXPECT_EQ (scene->player.playState.load(), PlaybackState::playing);
        scene->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey));
        EXPECT_EQ (scene->player.playState.load(), PlaybackState::paused);
    }

    // L loops over the range of the last run (the whole track here).
    EXPECT_TRUE (press (juce::KeyPress ('l', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (scene->player.loop.load());
    EXPECT_DOUBLE_EQ (scene->player.loopStart.load(), 0.0);
    EXPECT_DOUBLE_EQ (scene->player.loopEnd.load(), 1.0);
    EXPECT_TRUE (scene->sourceView.selection.isVisible());
    EXPECT_TRUE (scene->processedView.selection.isVisible());

    // Arrows with a modifier do nothing; plain ones switch in process mode.
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (scene->player.playBuffer, processor->sourceBuffer);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (scene->player.playBuffer, processor->processedBuffer);

    // Real-time mode: the arrows leave everything as it is.
    scene->nComponentCallback (&scene->modeToggle, 0, nullptr);
    ASSERT_EQ (processor->mode.load(), 1);
    const auto current = scene->player.playBuffer;
    const bool aSelected = scene->player.aButton.selected, bSelected = scene->player.bButton.selected;
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (scene->player.playBuffer, current);
    EXPECT_EQ (scene->player.aButton.selected, aSelected);
    EXPECT_EQ (scene->player.bButton.selected, bSelected);
}

TEST_F (MainSceneTest, ClicksSeekAndSwitchBetweenSourceAndResult)
{
    load (writeTrack ("song.wav", 2.0));
    process();
    const int length = processor->sourceBuffer->getNumSamples();

    MouseDriver mouse (*scene);
    ASSERT_TRUE (mouse.isReady());

    // A click on the result seeks there and makes B current.
    mouse.click (inView (scene->processedView, 433.0f));
    EXPECT_EQ (scene->player.playBuffer, processor->processedBuffer);
    EXPECT_TRUE (scene->player.bButton.selected);
    EXPECT_NEAR (scene->player.playPosition.load(), length * 0.5, 1.0);
    EXPECT_EQ (MainScene::transparencyOf (scene->processedView), 0);

    // The timer moves both play heads there.
    tick();
    // The play head is 2 pixels wide at x 432, set by one timer tick in both views.
    for (auto* view : { &scene->sourceView, &scene->processedView })
        EXPECT_EQ (view->playhead.getBounds(), juce::Rectangle<int> (432, 0, 2, 120));

    // 216.5 / 866 = 0.25 of the track.
    mouse.click (inView (scene->sourceView, 216.5f));
    EXPECT_EQ (scene->player.playBuffer, processor->sourceBuffer);
    EXPECT_TRUE (scene->player.aButton.selected);
    EXPECT_NEAR (scene->player.playPosition.load(), length * 0.25, 1.0);

    // In real-time mode a click only seeks.
    scene->nComponentCallback (&scene->modeToggle, 0, nullptr);
    ASSERT_EQ (processor->mode.load(), 1);
    const bool bSelected = scene->player.bButton.selected;
    // 649.5 / 866 = 0.75. In real-time mode the click seeks but leaves the B selection as it was.
    mouse.click (inView (scene->sourceView, 649.5f));
    EXPECT_EQ (scene->player.playBuffer, processor->sourceBuffer);
    EXPECT_EQ (scene->player.bButton.selected, bSelected);
    EXPECT_NEAR (scene->player.playPosition.load(), length * 0.75, 1.0);
}

TEST_F (MainSceneTest, DragSelectsLoopsAndAPressOnTheSelectionClearsIt)
{
    load (writeTrack ("song.wav", 2.0));
    const auto length = static_cast<double> (processor->sourceBuffer->getNumSamples());
    MouseDriver mouse (*scene);
    ASSERT_TRUE (mouse.isReady());

    // Selection bounds are view x over the 866-pixel width.
    const double a = 100.0 / 866.0, b = 300.0 / 866.0;
    mouse.press (inView (scene->sourceView, 100.0f));
    mouse.dragTo (inView (scene->sourceView, 300.0f));
    mouse.release (inView (scene->sourceView, 300.0f));

    // A single drag sets the processor's selection, the player's loop and both views' selection to
    // the same fractions.
    EXPECT_EQ (scene->hasSelection, 1);
    EXPECT_DOUBLE_EQ (processor->selectionStart.load(), a);
    EXPECT_DOUBLE_EQ (processor->selectionEnd.load(), b);
    EXPECT_TRUE (scene->player.loop.load());
    EXPECT_DOUBLE_EQ (scene->player.loopStart.load(), a);
    EXPECT_DOUBLE_EQ (scene->player.loopEnd.load(), b);
    for (auto* view : { &scene->sourceView, &scene->processedView })
    {
        EXPECT_TRUE (view->selection.isVisible());
        EXPECT_DOUBLE_EQ (view->selection.getStart(), a);
        EXPECT_DOUBLE_EQ (view->selection.getEnd(), b);
    }

    // PROCESS now asks about the selection and processes only it.
    answer = true;
    EXPECT_TRUE (press (juce::KeyPress ('p')));
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions[0].title, "Process selection");
    EXPECT_EQ (questions[0].text,
               "You are about to process your current selection. This process may take a while depending on your selected "
               "quality setting. Please note any previous processing will be overwritten!\n\nContinue?");
    // The selection is passed on to the processor, and the finished run records the processed
    // range as the same fractions.
    EXPECT_TRUE (processor->selectionActive);
    ASSERT_TRUE (tickUntil ([this] { return processor->state.load() == IProcessor::stateFinished && resultReady(); }));
    EXPECT_DOUBLE_EQ (processor->processedStart.load(), a);
    EXPECT_DOUBLE_EQ (processor->processedEnd.load(), b);

    // A press on the selection removes it from both views and ends the loop.
    mouse.click (inView (scene->processedView, 500.0f));
    EXPECT_EQ (scene->hasSelection, 0);
    EXPECT_FALSE (scene->player.loop.load());
    EXPECT_FALSE (scene->sourceView.selection.isVisible());
    EXPECT_FALSE (scene->processedView.selection.isVisible());

    // L brings the loop back over the processed range.
    EXPECT_TRUE (press (juce::KeyPress ('L')));
    EXPECT_TRUE (scene->player.loop.load());
    EXPECT_DOUBLE_EQ (scene->player.loopStart.load(), a);
    EXPECT_DOUBLE_EQ (scene->player.loopEnd.load(), b);
    EXPECT_TRUE (scene->sourceView.selection.isVisible());
    // A click near the start clears the loop again before the next drags.
    mouse.click (inView (scene->sourceView, 10.0f));
    ASSERT_FALSE (scene->player.loop.load());

    // Backwards and beyond the edge: the same kind of range, limited to 0..1.
    mouse.press (inView (scene->sourceView, 800.0f));
    mouse.dragTo (inView (scene->sourceView, 1000.0f));
    mouse.release (inView (scene->sourceView, 1000.0f));
    EXPECT_DOUBLE_EQ (scene->player.loopStart.load(), 800.0 / 866.0);
    EXPECT_DOUBLE_EQ (scene->player.loopEnd.load(), 1.0);
    mouse.click (inView (scene->sourceView, 10.0f));
    // A backwards drag gives the same ordered range as a forwards one.
    mouse.press (inView (scene->sourceView, 300.0f));
    mouse.dragTo (inView (scene->sourceView, 100.0f));
    mouse.release (inView (scene->sourceView, 100.0f));
    EXPECT_DOUBLE_EQ (scene->player.loopStart.load(), a);
    EXPECT_DOUBLE_EQ (scene->player.loopEnd.load(), b);

    // A stopped player outside the new range moves to its start, play heads too;
    // a playing one stays where it is.
    scene->player.playPosition = 0.0;
    scene->sourceView.onSelectionDragged (0.5, 0.25);
    EXPECT_DOUBLE_EQ (scene->player.playPosition.load(), 0.25 * length);
    EXPECT_EQ (scene->sourceView.playhead.getBounds(), juce::Rectangle<int> (216, 0, 2, 120));
    EXPECT_EQ (scene->processedView.playhead.getX(), 216);
    // (Taken off the device, so that only the drag could move it.)
    engine->setPlayer (nullptr);
    scene->player.playState = PlaybackState::playing;
    // A playing player keeps its position even though the new loop starts at 0.75.
    scene->sourceView.onSelectionDragged (0.75, 0.9);
    EXPECT_DOUBLE_EQ (scene->player.playPosition.load(), 0.25 * length);
    EXPECT_DOUBLE_EQ (scene->player.loopStart.load(), 0.75);
    scene->player.playState = PlaybackState::stopped;
    engine->setPlayer (&scene->player);
}

TEST_F (MainSceneTest, RefusesUnsupportedFilesAndLoadsWhileBusy)
{
    // None of these files exist, so they are turned down before anything is read: one by its
    // extension, one for having none, and one whose last extension is zip.
    for (const auto& name : { "notes.txt", "song", "archive.wav.zip" })
    {
        notices.clear();
        scene->filesDropped ({ folder.getFile (name).getFullPathName() }, 10, 10);
        ASSERT_EQ (notices.size(), 1u) << name;
        EXPECT_EQ (notices[0].title, "Drag and drop error");
        EXPECT_EQ (notices[0].text, "File type not supported!");
    }
    // An empty drop raises a notice too, raising the count from 1 to 2.
    scene->filesDropped ({}, 10, 10);
    EXPECT_EQ (notices.size(), 2u);
    EXPECT_TRUE (scene->dropHint.isVisible());
    EXPECT_EQ (processor->state.load(), IProcessor::stateEmpty);
    EXPECT_EQ (processor->sourceFile, nullptr);

    // Browsing: nothing picked changes nothing; a pick loads.
    scene->nComponentCallback (&scene->browseNavButton, 3, nullptr);
    EXPECT_EQ (chooserOpened, 1);
    EXPECT_TRUE (scene->dropHint.isVisible());
    EXPECT_EQ (processor->sourceFile, nullptr);

    chosenFile = writeTrack ("picked.aiff", 1.0);
    // Calling browse opens the chooser a second time and loads the picked AIFF.
    scene->browse();
    EXPECT_FALSE (scene->dropHint.isVisible());
    ASSERT_NE (processor->sourceFile, nullptr);
    EXPECT_EQ (*processor->sourceFile, chosenFile);

    ASSERT_TRUE (tickUntil ([this] { return processor->state.load() == IProcessor::stateLoaded && sourceReady(); }));
    EXPECT_EQ (processor->fileName, "picked.aiff");

    // While a load runs, further drops and browsing are refused.
    processor->state = IProcessor::stateLoading;
    notices.clear();
    const auto second = writeTrack ("second.wav", 1.0);
    scene->filesDropped ({ second.getFullPathName() }, 10, 10);
    scene->browse();
    EXPECT_EQ (chooserOpened, 2);
    ASSERT_EQ (notices.size(), 2u);
    EXPECT_EQ (notices[0].title, "Please wait");
    EXPECT_EQ (notices[1].title, "Please wait");
    EXPECT_EQ (*processor->sourceFile, chosenFile);
    processor->state = IProcessor::stateLoaded;

    // And while a run is in progress.
    IProcessor::UserParams[IProcessor::quality] = 1.0f;
    // Slow quality and a long track keep the run going while a drop is tried.
    scene->filesDropped ({ writeTrack ("long.wav", 60.0).getFullPathName() }, 10, 10);
    ASSERT_TRUE (tickUntil ([this] { return processor->state.load() == IProcessor::stateLoaded && sourceReady(); }));
    answer = true;
    press (juce::KeyPress ('p'));
    ASSERT_TRUE (tickUntil ([this] { return scene->processingScene.isVisible(); }));
    notices.clear();
    scene->filesDropped ({ second.getFullPathName() }, 10, 10);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Please wait");
    // The refused drop leaves the loaded file name unchanged.
    EXPECT_EQ (processor->fileName, "long.wav");
}

TEST_F (MainSceneTest, ShowsLoadAndRunErrorsOnce)
{
    // Not audio at all: the load fails, the message is shown once and the
    // switch is usable again.
    const auto bad = folder.getFile ("broken.wav");
    // Text content makes the load fail even though the extension is accepted.
    bad.replaceWithText ("this is not a wave file");
    scene->filesDropped ({ bad.getFullPathName() }, 10, 10);
    ASSERT_TRUE (tickUntil ([this] { return !notices.empty(); }));
    // Extra ticks show the error is reported only once.
    tick (3);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Loading error");
    EXPECT_TRUE (notices[0].text.contains ("broken.wav"));
    EXPECT_EQ (processor->state.load(), IProcessor::stateEmpty);
    EXPECT_TRUE (scene->modeToggle.isEnabled());
    EXPECT_FALSE (scene->processButton.isEnabled());

    // A run that ends with an error text: shown, the overlay goes away.
    processor->state = IProcessor::stateRunning;
    tick();
    EXPECT_TRUE (scene->processingScene.isVisible());
    // An error text followed by a return to loaded: within two ticks the scene shows a processing
    // error with exactly that text and hides the overlay.
    processor->runErrorText = std::string ("There is not enough memory to process this track.");
    processor->state = IProcessor::stateLoaded;
    tick (2);
    ASSERT_EQ (notices.size(), 2u);
    EXPECT_EQ (notices[1].title, "Processing error");
    EXPECT_EQ (notices[1].text, "There is not enough memory to process this track.");
    EXPECT_FALSE (scene->processingScene.isVisible());
}

TEST_F (MainSceneTest, ModeSwitchChangesWhatIsShownAndHeard)
{
    load (writeTrack ("song.wav", 2.0));
    MouseDriver mouse (*scene);
    ASSERT_TRUE (mouse.isReady());

    // Switching to real-time mode sets up the processor at the device's rate and shows the live
    // display in place of the result view.
    mouse.click (centreOf (scene->modeToggle));
    EXPECT_EQ (processor->mode.load(), 1);
    EXPECT_TRUE (scene->modeToggle.value);
    ASSERT_FALSE (processor->setUpRates.empty());
    EXPECT_EQ (processor->setUpRates.back(), engine->deviceSampleRate.load());
    EXPECT_EQ (scene->feedback.area.text, "REALTIME MODE");
    EXPECT_EQ (scene->feedback.corner, 0);
    EXPECT_TRUE (processor->chainEnabled.load());
    EXPECT_EQ (scene->player.playBuffer, processor->sourceBuffer);
    EXPECT_TRUE (scene->player.aButton.isEnabled());
    EXPECT_FALSE (scene->player.aButton.selected);
    EXPECT_TRUE (scene->player.bButton.isEnabled());
    EXPECT_TRUE (scene->player.bButton.selected);
    EXPECT_EQ (MainScene::transparencyOf (scene->sourceView), 0);
    EXPECT_FALSE (scene->processedView.isVisible());
    EXPECT_TRUE (scene->realTimeDisplay->isVisible());
    EXPECT_FALSE (scene->sampleRateBox.isEnabled());
    EXPECT_FALSE (scene->processHint.isVisible());
    EXPECT_FALSE (scene->icon->isVisible());

    mouse.click (centreOf (scene->modeToggle));
    EXPECT_EQ (processor->mode.load(), 0);
    EXPECT_FALSE (scene->modeToggle.value);
    EXPECT_EQ (scene->feedback.area.text, "PROCESS MODE");
    EXPECT_TRUE (scene->player.aButton.isEnabled());
    EXPECT_TRUE (scene->player.aButton.selected);
    // Back in process mode, B is disabled because no run has finished yet.
    EXPECT_FALSE (scene->player.bButton.isEnabled()); // nothing processed yet
    EXPECT_FALSE (scene->player.bButton.selected);
    EXPECT_TRUE (scene->processedView.isVisible());
    // The result view returns with the 77 dimming left by the load.
    EXPECT_EQ (MainScene::transparencyOf (scene->processedView), 77);
    EXPECT_FALSE (scene->realTimeDisplay->isVisible());
    EXPECT_TRUE (scene->processHint.isVisible());
    EXPECT_TRUE (scene->sampleRateBox.isEnabled());

    // A state change in real-time mode keeps the mode: a new load comes back in it.
    mouse.click (centreOf (scene->modeToggle));
    load (writeTrack ("next.wav", 1.0));
    EXPECT_EQ (processor->mode.load(), 1);
    EXPECT_TRUE (scene->realTimeDisplay->isVisible());
    EXPECT_TRUE (scene->player.bButton.selected);
}
