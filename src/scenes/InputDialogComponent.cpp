/*
 * A modal dialog that asks for a new preset's name and saves it. open() keeps the dialog in the
 * caller's slot, sets its host and processor, then shows it in a DialogWindow. A one-shot timer
 * puts the name field into editing. Committing the text calls savePreset(), which builds a Preset
 * from the host's knob values and the shared user parameters, appends it, saves the presets file
 * and closes the window. Cancel closes the window without saving.
 */
#include "scenes/InputDialogComponent.h"

#include "resources/Presets.h"

#include <iostream>

InputDialogComponent::InputDialogComponent()
{
    // A replaceable hook: savePreset() warns only when it is set, so it can be swapped or cleared.
    warn = [] (const juce::String& title, const juce::String& message)
    { juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, title, message); };

    // Edits start on a single click, and losing focus discards them, so only a committed edit
    // reaches labelTextChanged() and saves.
    nameField.setEditable (true, false, true);
    nameField.setColour (juce::Label::backgroundColourId, juce::Colour (0xffeeeeee));
    nameField.setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    nameField.setColour (juce::Label::outlineColourId, juce::Colour (0xffffffff));
    nameField.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xffffffff));
    nameField.setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xff000000));
    nameField.setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xffffffff));
    nameField.addListener (this);
    addAndMakeVisible (nameField);

    cancelButton.text = "CANCEL";
    cancelButton.setBounds (5, 30, 80, 25);
    cancelButton.backgroundNormal = juce::Colour (0xff444444);
    cancelButton.borderThickness = 0.0f;
    cancelButton.setEnabled (true);
    cancelButton.listener = this;
    cancelButton.updateState();
    addAndMakeVisible (cancelButton);

    addKeyListener (this);
    // Opens the editor once, 20 ms later on the message thread; the callback stops the timer, so
    // it never repeats.
    startTimer (20);
}

InputDialogComponent::~InputDialogComponent()
{
    stopTimer();
    removeKeyListener (this);
    nameField.removeListener (this);
}

InputDialogComponent& InputDialogComponent::open (std::unique_ptr<InputDialogComponent>& slot, IPresetDialogHost& host,
                                                  std::shared_ptr<IProcessor> processor)
{
    auto dialog = std::make_unique<InputDialogComponent>();
    // Host and processor are set only after construction; until then savePreset() returns early on
    // a null.
    slot = std::move (dialog);
    slot->host = &host;
    slot->processor = std::move (processor);
    slot->setBounds (0, 20, 300, 65);

    juce::DialogWindow::showDialog ("Save Preset Name", slot.get(), nullptr, juce::Colours::black, true, false, false);
    return *slot;
}

void InputDialogComponent::paint (juce::Graphics& g) { g.fillAll (backgroundColour); }

void InputDialogComponent::resized()
{
    nameField.setBounds (5, 5, getWidth() - 10, 24);
    // Centres the button under the field: at width 300 the field ends at 295, so the button's x is
    // 295 / 2 - 40 = 107.
    cancelButton.setBounds ((nameField.getX() + nameField.getWidth()) / 2 - 40, nameField.getBottom() + 5, 80, 25);
}

void InputDialogComponent::timerCallback()
{
    nameField.showEditor();
    stopTimer();
}

void InputDialogComponent::labelTextChanged (juce::Label* label)
{
    if (label == &nameField)
        savePreset (nameField.getText());
}

void InputDialogComponent::qvButtonPressed (QVButton* button)
{
    if (button != &cancelButton)
        return;

    std::cout << "cancel preset btn:" << std::endl;
    closeWindow();
}

bool InputDialogComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey && !key.getModifiers().isAnyModifierKeyDown())
        std::cout << "enter pressed" << std::endl;

    // Every key is reported as handled, Return included, so none reach other listeners.
    return true;
}

void InputDialogComponent::savePreset (const juce::String& name)
{
    std::cout << "Saving preset name : " << name.toStdString() << std::endl;

    if (name.isEmpty())
    {
        if (warn)
            warn ("No preset name", "Please enter a valid preset name!");
        return;
    }

    if (host == nullptr || processor == nullptr)
        return;

    // The knobs are indexed by IProcessor's parameter indices, while the ceiling and the true-peak
    // switch come from the shared UserParams, with a true-peak value above 0.5 counting as on.
    const auto knobs = host->presetKnobValues();

    Preset preset;
    preset.name = name;
    preset.version = Resources::Version;
    preset.isProtected = false;
    preset.lowCut = knobs[IProcessor::lowCut];
    preset.lowGain = knobs[IProcessor::lowGain];
    preset.bodyGain = knobs[IProcessor::bodyGain];
    preset.clarity = knobs[IProcessor::clarity];
    preset.brightness = knobs[IProcessor::brightness];
    preset.loudness = knobs[IProcessor::loudness];
    preset.compression = knobs[IProcessor::compression];
    preset.quality = knobs[IProcessor::quality];
    preset.lowCutStereo = knobs[IProcessor::lowCutStereo];
    preset.loudnessRelease = knobs[IProcessor::loudnessRelease];
    preset.ceiling = IProcessor::UserParams[IProcessor::ceiling].load();
    preset.truePeak = IProcessor::UserParams[IProcessor::truePeak].load() > 0.5f;

    processor->presets.push_back (preset);

    // The host is told the count before it is raised, which is the new preset's index when the
    // count matches the list size.
    host->presetAdded (processor->presetCount);
    ++processor->presetCount;

    // The preset stays in the list either way; the user must know it will
    // not be there at the next start.
    if (const auto saved = Resources::SavePresets (processor); saved.failed() && warn)
        warn ("Preset not saved",
              "The preset \"" + name + "\" can be used until the program closes, but it could not be saved.\n\n" + saved.getErrorMessage());

    // The window closes whether or not the file was saved; the warning above has already told the
    // user.
    closeWindow();
}

void InputDialogComponent::closeWindow()
{
    // Does nothing when the dialog is not inside a DialogWindow.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (0);
}
