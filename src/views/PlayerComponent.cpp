/*
 * Runs the player strip: a volume knob plus PLAY, A and B buttons. A and B choose which buffer is
 * heard, or in the processor's mode 1, whether the processing chain is on. qvButtonPressed routes
 * PLAY to pressPlay and A or B to choose, followed by switchPlayBuffer or the chainEnabled flag;
 * both paths end with viewChanged. Volume and playState are atomics. The buttons start disabled,
 * and stopAll puts them back in that state and releases the play buffer.
 */
#include "views/PlayerComponent.h"

#include "scenes/UserFeedbackComponent.h"

PlayerComponent::PlayerComponent()
{
    volumeKnob.minimum = 0.0f;
    volumeKnob.maximum = 1.0f;
    volumeKnob.interval = 0.001f;
    volumeKnob.rimColour = juce::Colour (0xf0000000);
    volumeKnob.setDefaultValue (1.0f);
    volumeKnob.setBounds (45, 0, 25, 25);
    volumeKnob.listener = this;
    addAndMakeVisible (volumeKnob);

    playButton.text = "PLAY";
    playButton.backgroundNormal = juce::Colour (0xff114422);
    playButton.backgroundHover = juce::Colour (0xff228844);
    playButton.backgroundSelected = juce::Colour (0xff44ff44);
    playButton.borderNormal = juce::Colour (0xff228844);
    playButton.borderSelected = juce::Colour (0xff44ff44);
    playButton.textHover = juce::Colour (0xffffffff);
    playButton.setBounds (0, 0, 40, 25);

    const juce::Colour aAccent (static_cast<juce::uint8> (36), static_cast<juce::uint8> (51), static_cast<juce::uint8> (187),
                                static_cast<juce::uint8> (242));
    aButton.text = "A";
    aButton.backgroundNormal = juce::Colour (0xff111144);
    aButton.backgroundHover = aAccent;
    aButton.borderNormal = aAccent;
    aButton.backgroundSelected = juce::Colour (0xff2288ff);
    aButton.textHover = juce::Colour (0xffffffff);
    aButton.borderThickness = 0.0f;
    aButton.setBounds (75, 0, 25, 25);

    const juce::Colour bAccent (static_cast<juce::uint8> (187), static_cast<juce::uint8> (34), static_cast<juce::uint8> (34),
                                static_cast<juce::uint8> (255));
    bButton.text = "B";
    bButton.backgroundNormal = juce::Colour (0xff441111);
    bButton.backgroundHover = bAccent;
    bButton.borderNormal = bAccent;
    bButton.backgroundSelected = juce::Colour (0xffff4444);
    bButton.textHover = juce::Colour (0xffffffff);
    bButton.borderThickness = 0.0f;
    bButton.setBounds (105, 0, 25, 25);

    // All three start disabled and unselected; qvButtonPressed ignores them until something
    // enables them.
    for (auto* button : {&playButton, &aButton, &bButton})
    {
        button->listener = this;
        button->setEnabled (false);
        button->updateState();
        addAndMakeVisible (*button);
    }
}

PlayerComponent::~PlayerComponent()
{
    // Clears the back pointers so the knob and buttons, destroyed after this body, cannot call
    // into a half-destroyed player.
    volumeKnob.listener = nullptr;
    for (auto* button : {&playButton, &aButton, &bButton})
        button->listener = nullptr;
}

void PlayerComponent::qvKnobValueChanged (QVKnob* knob)
{
    if (knob != &volumeKnob)
        return;
    // Clamped again whatever the knob holds; for example, 0.456 stores 0.456 and shows "Vol: 46%".
    const float v = juce::jlimit (0.0f, 1.0f, knob->value);
    volume.store (v, std::memory_order_relaxed);
    showFeedback ("Vol: " + juce::String (juce::roundToInt (v * 100.0f)) + "%");
}

void PlayerComponent::qvButtonPressed (QVButton* button)
{
    // Disabled buttons still forward presses; here they mean nothing.
    if (!button->isEnabled())
        return;
    if (button == &playButton)
    {
        pressPlay();
        return;
    }
    if ((button != &aButton && button != &bButton) || processor == nullptr)
        return;

    const bool isA = button == &aButton;
    // A run writes its result while it works: that buffer is not there to be
    // heard (the audio thread would read samples the run is writing).
    if (!isA && processor->mode.load() == 0 && processor->state.load() == IProcessor::stateRunning)
        return;
    // The selection is shown before either branch, so the buttons reflect the choice even in mode
    // 1, where no buffer changes.
    choose (*button, isA ? bButton : aButton);

    // In mode 1, A means chain off and B means chain on; the view and read-out are updated before
    // the flag is stored.
    if (processor->mode.load() == 1)
    {
        viewChanged();
        showFeedback (isA ? "CHAIN OFF" : "CHAIN ON");
        processor->chainEnabled.store (!isA);
        return;
    }

    // A plays the source at its own rate, B the processed buffer at the processing rate.
    if (isA)
        switchPlayBuffer (processor->sourceBuffer, processor->sourceSampleRate);
    else
        switchPlayBuffer (processor->processedBuffer, processor->processingSampleRate.load());
    viewChanged();
}

void PlayerComponent::pressPlay()
{
    // Pausing keeps the play buffer and the A/B choice, so the next press resumes without choosing
    // again.
    if (playState.load() == playing)
    {
        playButton.setSelected (false);
        playButton.updateState();
        playState.store (paused);
        return;
    }

    // On a first press with nothing chosen, A is picked if a non-empty source is loaded; otherwise
    // PLAY does nothing.
    if (playBuffer == nullptr)
    {
        // Nothing chosen yet: start with the loaded source, if there is one.
        if (!aButton.isEnabled() || processor == nullptr || processor->sourceBuffer == nullptr
            || processor->sourceBuffer->getNumSamples() == 0)
            return;
        choose (aButton, bButton);
        switchPlayBuffer (processor->sourceBuffer, processor->sourceSampleRate);
        viewChanged();
    }

    playButton.setSelected (true);
    playButton.updateState();
    playState.store (playing);
}

void PlayerComponent::stopAll()
{
    // Marked stopped first, then every button is cleared and disabled, and the buffer is released
    // last.
    playState.store (stopped);
    for (auto* button : {&aButton, &bButton, &playButton})
    {
        button->setSelected (false);
        button->setEnabled (false);
        button->updateState();
    }
    releasePlayBuffer();
}

// Deselects the other button before selecting the chosen one, so at most one of A and B shows as
// selected.
void PlayerComponent::choose (QVButton& chosen, QVButton& other)
{
    other.setSelected (false);
    other.updateState();
    chosen.setSelected (true);
    chosen.updateState();
}

void PlayerComponent::showFeedback (const juce::String& text)
{
    // The player keeps whatever corner the read-out is in.
    if (feedback != nullptr)
        feedback->show (text, feedback->corner);
}

void PlayerComponent::viewChanged()
{
    if (onViewChanged)
        onViewChanged();
}
