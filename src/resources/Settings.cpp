#include "resources/Settings.h"

#include "resources/AtomicFileWriter.h"
#include "resources/Paths.h"
#include "resources/XmlText.h"

namespace Resources
{
juce::String fftRenderEngine { "gpu" };
bool settingsChanged = false;

void ReadSettings()
{
    const juce::File file (AppSettingsFilePath);
    if (!file.existsAsFile())
        return;

    const auto document = XmlText::parseFile (file);
    if (const auto* element = XmlText::findChild (document.get(), "fftRenderEngine"))
        fftRenderEngine = XmlText::allText (element);
}

namespace
{
std::string settingsText()
{
    // Escaped so that a stray value read from a hand-edited file cannot make
    // the file unreadable; "gpu" and "software" are written unchanged.
    return "<xml>\n<fftRenderEngine>" + XmlText::escape (fftRenderEngine.toStdString()) + "</fftRenderEngine>\n</xml>";
}
} // namespace

juce::Result CheckSettingsCanBeSaved()
{
    const auto text = settingsText();
    AtomicFileWriter file { juce::File (AppSettingsFilePath) };
    auto stream = file.openStream();
    if (stream == nullptr)
        return file.commit(); // fails, naming the file and the reason
    stream->write (text.data(), text.size());
    stream.reset();
    return file.discard();
}

juce::Result SaveSettings()
{
    if (!settingsChanged)
        return juce::Result::ok();
    return AtomicFileWriter::writeText (juce::File (AppSettingsFilePath), settingsText());
}
} // namespace Resources
