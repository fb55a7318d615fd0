/*
 * Builds and runs the options panel: two 0-to-1 knobs that write straight into
 * IProcessor::UserParams and show a scaled read-out, a GPU or software switch for spectrum
 * drawing, the output device selector and the close controls. Knob changes arrive through
 * qvKnobValueChanged and the switch through nComponentCallback. The close button and a background
 * click both go through requestClose, which only notifies the parent. installDeviceSelector
 * rebuilds the selector for each engine handed over, and resized puts it on the right half.
 */
#include "scenes/OptionsScene.h"

#include "engine/IProcessor.h"
#include "resources/Drawings.h"
#include "resources/Settings.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace
{
const juce::Colour descriptionColour (juce::Colour::fromRGB (187, 204, 221));
// The read-out corner used for both knobs' values.
constexpr int readOutCorner = 1;

// Gives the knob a 0 to 1 range in 0.001 steps, its UserParams slot and this scene as listener. It
// then sizes the label to surround the knob by label.margin on every side, so the knob must
// already have its size; for example, a 60-pixel knob with margin 10 gets an 80-pixel label.
void setUpKnob (QVKnob& knob, QVKnobLabel& label, OptionsScene& scene, const char* name, int parameterIndex, float defaultValue)
{
    knob.setName (name);
    knob.parameterIndex = parameterIndex;
    knob.minimum = 0.0f;
    knob.maximum = 1.0f;
    knob.interval = 0.001f;
    knob.listener = &scene;
    knob.setDefaultValue (defaultValue);

    label.knob = &knob;
    label.setSize (knob.getWidth() + 2 * label.margin, knob.getHeight() + 2 * label.margin);
    label.resized();
}

void setUpDescription (juce::Label& label, const char* text)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, descriptionColour);
    label.setJustificationType (juce::Justification::topLeft);
}
} // namespace

OptionsScene::OptionsScene()
{
    setOpaque (true);

    // Not blocking: it comes from a click on the switch.
    warn = [] (const juce::String& title, const juce::String& message)
    { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); };

    iconDrawing = Resources::getDrawing (Resources::IconQuorvel);
    if (iconDrawing != nullptr)
    {
        iconDrawing->setTransform (juce::AffineTransform::scale (0.15f));
        iconHolder.addAndMakeVisible (*iconDrawing);
    }
    iconHolder.setBounds (15, 15, 80, 80);
    addAndMakeVisible (iconHolder);

    loudnessReleaseLabel.title = "LOUDNESS RELEASE";
    loudnessReleaseLabel.ticks = { "1ms", "10ms", "20ms", "30ms", "40ms" };
    loudnessReleaseLabel.tickCount = 5;
    addAndMakeVisible (loudnessReleaseLabel);
    loudnessReleaseKnob.setTopLeftPosition (80, 90);
    addAndMakeVisible (loudnessReleaseKnob);
    // Default 0.5, which the read-out shows as 20ms (0.5 × 40).
    setUpKnob (loudnessReleaseKnob, loudnessReleaseLabel, *this, "LOUDNESS_RELEASE", IProcessor::loudnessRelease, 0.5f);
    setUpDescription (loudnessReleaseDescription,
                      "Loudness release time in ms. Longer release times will produce a smoother sound but will be quiter overall!");
    loudnessReleaseDescription.setBounds (170, 90, 220, 70);
    addAndMakeVisible (loudnessReleaseDescription);

    monoBassLabel.title = "MONO BASS FREQ";
    monoBassLabel.ticks = { "0hz", "50", "100", "150", "200" };
    monoBassLabel.tickCount = 5;
    addAndMakeVisible (monoBassLabel);
    monoBassKnob.setTopLeftPosition (80, 210);
    addAndMakeVisible (monoBassKnob);
    // Default 0.75, which the read-out shows as 150hz (0.75 × 200).
    setUpKnob (monoBassKnob, monoBassLabel, *this, "LFC_FREQ_STEREO", IProcessor::lowCutStereo, 0.75f);
    setUpDescription (monoBassDescription,
                      "Stereo roll off frequency to center bass. Will drop 24db of stereo image every octave below this frequency!");
    monoBassDescription.setBounds (170, 210, 220, 70);
    addAndMakeVisible (monoBassDescription);

    closeButton.listener = this;
    addAndMakeVisible (closeButton);

    link.setButtonText ("www.stelvane.example");
    link.setURL (juce::URL ("https://www.stelvane.example/"));
    link.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffddeeff));
    // Only x, y and height matter here; the next call sets the width from the text.
    link.setBounds (630, 360, 10, 24);
    link.changeWidthToFitText();
    addAndMakeVisible (link);

    renderEngineHeading.setText ("FFT Display Render Engine", juce::dontSendNotification);
    renderEngineHeading.setFont (juce::Font (13.0f));
    renderEngineHeading.setJustificationType (juce::Justification::centredLeft);
    renderEngineHeading.setColour (juce::Label::textColourId, descriptionColour);
    addAndMakeVisible (renderEngineHeading);

    // Starts off, which means GPU drawing; with this scene as its parent, its clicks come back
    // through nComponentCallback.
    renderEngineToggle.id = 0;
    renderEngineToggle.value = false;
    renderEngineToggle.setOpaque (false);
    renderEngineToggle.nAddParent (this);
    addAndMakeVisible (renderEngineToggle);

    gpuLabel.setText ("GPU", juce::dontSendNotification);
    gpuLabel.setFont (juce::Font (11.0f));
    gpuLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (gpuLabel);

    softwareLabel.setText ("SOFTWARE", juce::dontSendNotification);
    softwareLabel.setFont (juce::Font (11.0f));
    softwareLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (softwareLabel);
}

// Drops the selector before any member goes, so it never outlives the engine whose device manager
// it listens to.
OptionsScene::~OptionsScene() { deviceSelector = nullptr; }

void OptionsScene::installDeviceSelector (std::shared_ptr<AudioEngine> engineToUse)
{
    // The old selector listens to the old engine's device manager: it goes
    // before that engine can.
    deviceSelector = nullptr;
    engine = std::move (engineToUse);

    if (engine == nullptr)
        return;

    deviceSelector = std::make_unique<juce::AudioDeviceSelectorComponent> (engine->deviceManager, 0, 0, 0, 256, false, false, true, false);
    addAndMakeVisible (*deviceSelector);
    deviceSelector->setColour (juce::Label::textColourId, juce::Colours::white);
    // Lays out the new selector at once; otherwise it would keep a zero size until the next
    // resize.
    resized();
}

void OptionsScene::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void OptionsScene::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Only the loudness release row is placed again here, at the constructor's positions; the mono
    // bass row keeps the place the constructor gave it.
    loudnessReleaseKnob.setTopLeftPosition (80, 90);
    loudnessReleaseLabel.resized();
    loudnessReleaseDescription.setBounds (170, 90, 220, 70);
    closeButton.setBounds (w - 52, 20, 32, 32);

    // Takes the right half from y 95, leaving 40 px on the right and 105 px below; for example, an
    // 800 × 500 panel gives bounds 400, 95, 360, 300.
    if (deviceSelector != nullptr)
        deviceSelector->setBounds (w / 2, 95, w / 2 - 40, h - 200);

    renderEngineHeading.setBounds (40, 380, 200, 16);
    // One row 10 px under the heading: GPU label, toggle and SOFTWARE label, each starting where
    // the previous one ends.
    gpuLabel.setBounds (renderEngineHeading.getX(), renderEngineHeading.getBottom() + 10, 40, 16);
    renderEngineToggle.setBounds (gpuLabel.getRight(), gpuLabel.getY(), 26, 16);
    softwareLabel.setBounds (renderEngineToggle.getRight(), gpuLabel.getY(), 64, 16);
}

void OptionsScene::qvKnobValueChanged (QVKnob* knob)
{
    if (knob == nullptr || knob->parameterIndex < 0 || knob->parameterIndex >= IProcessor::numParams)
        return;

    // Stored before the read-out check, so a knob with a valid slot reaches UserParams even when
    // it has no read-out text.
    IProcessor::UserParams[knob->parameterIndex].store (knob->value);

    juce::String text;
    // Scales the 0 to 1 value for display: mono bass to 0 to 200 Hz, loudness release to 0 to 40
    // ms. For example, 0.333 on mono bass gives 66.6, which ftos rounds to "67hz".
    if (knob == &monoBassKnob)
        text = "Frq: " + ftos (knob->value * 200.0f, 0) + "hz";
    else if (knob == &loudnessReleaseKnob)
        text = "Gain: " + ftos (knob->value * 40.0f, 0) + "ms";
    else
        return;

    if (feedback != nullptr)
        feedback->show (text, readOutCorner);
}

void OptionsScene::qvCloseButtonPressed (QVCloseButton* button)
{
    if (button == &closeButton)
        requestClose();
}

void OptionsScene::mouseDown (const juce::MouseEvent& e)
{
    // Only clicks on the panel itself count; a click whose event component is a child is ignored.
    if (e.eventComponent == this)
        requestClose();
}

void OptionsScene::requestClose()
{
    // isEnabled() already asks every ancestor.
    if (parent != nullptr && isEnabled())
        parent->nComponentCallback (this, 1000, nullptr);
}

void OptionsScene::nComponentCallback (NComponent* sender, int, void*)
{
    if (sender != &renderEngineToggle)
        return;

    // The flip happens here on each callback, and the new value then picks the engine: true means
    // software.
    renderEngineToggle.setValue (!renderEngineToggle.value);
    const auto software = renderEngineToggle.value;
    Resources::fftRenderEngine = software ? "software" : "gpu";

    if (onRenderEngineChanged)
        onRenderEngineChanged (software);

    // Raised even when the toggle comes back: the file written at exit then
    // holds the final value whatever the file said before.
    Resources::settingsChanged = true;

    // The file is only written at exit; say now, while the user is here, if
    // that write cannot work.
    if (const auto check = Resources::CheckSettingsCanBeSaved(); check.failed() && warn)
        warn ("Setting not saved",
              "The spectrum drawing changes now, but the setting cannot be kept for the next start.\n\n" + check.getErrorMessage());
}

// Rounds by scaling with ten to the power of decimals: 1.25 with 1 decimal gives factor 10 and
// round(12.5) = 13, so "1.3". Zero or negative decimals leave factor 1, which rounds to a whole
// number.
juce::String OptionsScene::ftos (float value, int decimals)
{
    float factor = 1.0f;
    for (int i = 0; i < decimals; ++i)
        factor *= 10.0f;

    const float rounded = std::round (value * factor) / factor;

    std::ostringstream out;
    // The classic locale keeps a point as the decimal separator whatever the user's locale, and
    // the stream's default format drops trailing zeros.
    out.imbue (std::locale::classic());
    out << rounded;
    return out.str();
}
