/*
 * Connects the header's preset list to the controls and the processor, where each list id is the
 * preset's index plus one. Choosing an entry copies the preset onto the main knobs, the two option
 * knobs, the ceiling slider and the true-peak button. It then mirrors those controls into
 * IProcessor::UserParams and reinitialises the processor's real-time settings. A saved preset is
 * applied later, when the timer sees presetListDirty. Erasing removes the selected unprotected
 * preset once confirmed, rebuilds the list and rewrites the presets file.
 */
#include "scenes/MainScene.h"

#include "resources/Presets.h"

// Preset selection: the preset list in the header, SAVE and ERASE.

void MainScene::initPresets()
{
    fillPresetBox();
    // The synchronous notification lets a listening scene apply preset 1 through comboBoxChanged
    // before initPresets returns.
    presetBox.setSelectedId (1, juce::sendNotificationSync);
}

void MainScene::comboBoxChanged (juce::ComboBox* box)
{
    // The rate box is only read when a run starts.
    if (box == &presetBox)
        updatePresetFromListId (presetBox.getSelectedId());
}

void MainScene::setPresetKnob (QVKnob& knob, float value)
{
    // Clamps to the knob's range and snaps to its grid, like a drag would.
    knob.setDefaultValue (value);
    knob.repaint();
}

void MainScene::updatePresetFromListId (int id)
{
    // An empty list (an unreadable presets file) still selects id 1, and an id
    // may outlive an erase: anything outside the list is ignored.
    if (processor == nullptr || id < 1)
        return;
    // Uses the smaller of presetCount and the vector's size, with a negative count read as zero;
    // for example, presetCount 12 with 10 stored presets accepts only ids 1 to 10.
    const auto count = juce::jmin (static_cast<size_t> (juce::jmax (0, processor->presetCount)), processor->presets.size());
    const auto index = static_cast<size_t> (id - 1);
    if (index >= count)
        return;

    const auto p = processor->presets[index];
    // The loop below indexes this array by position in knobs(), so knobs() must list the same
    // eight knobs in this order and never more than eight.
    const std::array<float, 8> knobValues {
        p.lowCut, p.lowGain, p.bodyGain, p.clarity, p.brightness, p.loudness, p.compression, p.quality
    };
    const auto allKnobs = knobs();
    for (size_t i = 0; i < allKnobs.size(); ++i)
        setPresetKnob (*allKnobs[i], knobValues[i]);
    setPresetKnob (optionsScene.monoBassKnob, p.lowCutStereo);
    setPresetKnob (optionsScene.loudnessReleaseKnob, p.loudnessRelease);
    ceilingSlider.setValue (static_cast<double> (p.ceiling), juce::dontSendNotification);
    truePeakButton.selected = p.truePeak;
    truePeakButton.repaint();
    truePeakButton.updateState();

    // Copies the knobs' own values after clamping and snapping, not the preset's raw numbers, so
    // the processor gets what the knobs show.
    for (size_t i = 0; i < allKnobs.size(); ++i)
        IProcessor::UserParams[i] = allKnobs[i]->value;
    IProcessor::UserParams[IProcessor::lowCutStereo] = optionsScene.monoBassKnob.value;
    IProcessor::UserParams[IProcessor::loudnessRelease] = optionsScene.loudnessReleaseKnob.value;
    IProcessor::UserParams[IProcessor::ceiling] = static_cast<float> (ceilingSlider.getValue());
    IProcessor::UserParams[IProcessor::truePeak] = truePeakButton.selected ? 1.0f : 0.0f;

    // Runs only after every parameter slot is written, at the sample rate of the buffer the player
    // holds.
    processor->initRealTimeSettings (player.playBufferSampleRate);
}

// The preset's ten knob values in preset order: the eight main knobs, then mono bass and loudness
// release; ceiling and true peak are not part of it.
std::array<float, 10> MainScene::presetKnobValues() const
{
    return { lowCutKnob.value,
             lowGainKnob.value,
             bodyGainKnob.value,
             clarityKnob.value,
             brightnessKnob.value,
             loudnessKnob.value,
             compressionKnob.value,
             qualityKnob.value,
             optionsScene.monoBassKnob.value,
             optionsScene.loudnessReleaseKnob.value };
}

void MainScene::presetAdded (int index)
{
    // The timer rebuilds the list and applies the new preset on its next tick.
    presetListSelectIndex = index;
    presetListDirty = 1;
}

void MainScene::savePreset()
{
    if (processor != nullptr)
        InputDialogComponent::open (presetDialog, *this, processor);
}

void MainScene::erasePreset()
{
    if (processor == nullptr)
        return;
    const int id = presetBox.getSelectedId();
    const auto count = juce::jmin (static_cast<size_t> (juce::jmax (0, processor->presetCount)), processor->presets.size());
    if (id < 1 || static_cast<size_t> (id - 1) >= count)
        return;
    const auto index = static_cast<size_t> (id - 1);
    // A copy, so the messages below can still name the preset after the erase.
    const auto name = processor->presets[index].name;

    if (processor->presets[index].isProtected)
    {
        if (warn)
            warn ("Erase preset", "This preset is part of the program and cannot be deleted. Only user defined presets can be "
                                  "deleted!\n\nPreset: "
                                      + name);
        return;
    }
    // A missing confirmDelete callback counts as a no, so nothing is deleted without an answer.
    if (!confirmDelete || !confirmDelete ("Delete Preset", "Are you sure you want to delete the preset: " + name))
        return;

    processor->presets.erase (processor->presets.begin() + static_cast<std::ptrdiff_t> (index));
    --processor->presetCount;
    initPresets();
    if (const auto saved = Resources::SavePresets (processor); saved.failed() && warn)
        warn ("Erase preset", "The preset \"" + name
                                  + "\" is gone from the list, but the presets file could not be rewritten: it will be back at "
                                    "the next start.\n\n"
                                  + saved.getErrorMessage());
}
