#include "resources/XmlText.h"

namespace Resources::XmlText
{
std::string escape (const std::string& utf8)
{
    std::string out;
    out.reserve (utf8.size());
    for (const char c : utf8)
    {
        switch (c)
        {
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

const juce::XmlElement* findChild (const juce::XmlElement* parent, const juce::String& tag)
{
    if (parent == nullptr)
        return nullptr;
    // Our own loop rather than getChildByName: JUCE asserts on a case mismatch.
    for (const auto* child : parent->getChildIterator())
        if (!child->isTextElement() && child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

juce::String allText (const juce::XmlElement* element) { return element != nullptr ? element->getAllSubText() : juce::String(); }

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    // JUCE's parser never returns from a processing instruction followed by
    // text inside an element ("<a><?pi?>x</a>"), and a document type's
    // entities can put one there without it appearing in the text. Our files
    // hold neither (only a leading declaration), so either marks a file we
    // did not write.
    const auto body = text.trimStart();
    const int declarationEnd = body.startsWith ("<?xml") ? body.indexOf ("?>") : -1;
    if (body.indexOf (declarationEnd < 0 ? 0 : declarationEnd + 2, "<?") >= 0 || body.containsIgnoreCase ("<!DOCTYPE"))
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
{
    if (!file.existsAsFile())
        return nullptr;
    // Parsed from the text rather than the file, so nothing outside the file
    // (an external DTD named in it) is ever opened.
    return parseText (file.loadFileAsString());
}
} // namespace Resources::XmlText
