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
                // A carriage return or other control character would come back
                // changed (a CR as a line feed) if written as it is.
                if (static_cast<unsigned char> (c) < 0x20 && c != '\t' && c != '\n')
                    out += "&#" + std::to_string (static_cast<int> (c)) + ";";
                else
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

juce::String allText (const juce::XmlElement* element)
{
    if (element == nullptr)
        return {};
    // JUCE turns a character reference beyond Unicode ("&#99999999999;") or a
    // surrogate into a character that UTF-8 cannot carry: such a text would
    // be written back as something else. No real text holds one.
    const auto text = element->getAllSubText();
    juce::String kept;
    kept.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const auto code = static_cast<juce::uint32> (c);
        if (code <= 0x10ffff && (code < 0xd800 || code > 0xdfff))
            kept += c;
    }
    return kept;
}

namespace
{
/** Whether every character reference ("&#13;", "&#x1F;") is well formed. */
bool referencesAreClosed (const juce::String& text)
{
    for (int at = text.indexOf ("&#"); at >= 0; at = text.indexOf (at + 2, "&#"))
    {
        auto p = text.getCharPointer() + (at + 2);
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        int digits = 0;
        for (; hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : juce::CharacterFunctions::isDigit (*p); ++p)
            ++digits;
        if (digits == 0 || *p != ';')
            return false;
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
{
    // JUCE's parser reads past the end of the text after a hexadecimal
    // reference left open there ("&#x8"); ours are always closed.
    if (!referencesAreClosed (text))
        return nullptr;

    // It also never returns from a processing instruction followed by text
    // inside an element ("<a><?pi?>x</a>"), and a document type's entities can
    // put one there without it appearing in the text. Our files hold neither
    // (only a leading declaration), so either marks a file we did not write.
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
