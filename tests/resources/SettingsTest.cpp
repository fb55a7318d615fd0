/*
 * Tests for the single setting fftRenderEngine. SetUpDataFolder creates the data folder under the
 * user folder and resets the setting to its default gpu. ReadSettings takes the setting from
 * settings.xml, and SaveSettings writes it back only while settingsChanged is set. The fixture
 * writes a file and runs setup then read in start-up order, so every read starts from the default.
 */
#include "resources/Settings.h"
#include "resources/Paths.h"
#include "resources/ResourcesTestSupport.h"

#include <gtest/gtest.h>

using resources_testing::DataFolderTest;

namespace
{
// DataFolderTest supplies temp, dataFolder() and settingsFile(), and readFrom gives each case a
// fresh start-up.
class Settings : public DataFolderTest
{
protected:
    /** Writes a settings file, reads it as a start-up would and returns the setting. */
    juce::String readFrom (const juce::String& text)
    {
        resources_testing::writeExactly (settingsFile(), text);
        // Setup runs first because it resets the setting to gpu. A file the reader rejects then
        // shows the default instead of the previous case's value.
        Resources::SetUpDataFolder();
        Resources::ReadSettings();
        return Resources::fftRenderEngine;
    }
};
} // namespace

// The data folder is two nested folders under the user folder, with a trailing separator. Setup
// creates both but no file inside them.
TEST_F (Settings, SetUpMakesTheDataFolderAndPathsUnderTheUserFolder)
{
    const auto expected = temp.get().getFullPathName() + "/Stelvane/Quorvel/";
    EXPECT_EQ (Resources::AppDataDirectory, expected);
    EXPECT_EQ (Resources::AppPresetsFilePath, expected + "presets.2.xml");
    EXPECT_EQ (Resources::AppSettingsFilePath, expected + "settings.xml");
    EXPECT_TRUE (temp.getFile ("Stelvane").getChildFile ("Quorvel").isDirectory());
    EXPECT_EQ (resources_testing::filesIn (dataFolder()), juce::String());

    Resources::fftRenderEngine = "software";
    Resources::SetUpDataFolder(); // an existing folder is fine, the setting goes back to its default
    EXPECT_EQ (Resources::fftRenderEngine, juce::String ("gpu"));
}

TEST_F (Settings, WithoutTheOverrideTheFolderIsTheSystemsUserFolder)
{
    // An empty File as the override means no override, so the system's own user application data
    // folder is used.
    Resources::OverrideUserApplicationDataFolder (juce::File());
    EXPECT_EQ (Resources::UserApplicationDataFolder(), juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}

// Each value is written inside the xml element with its tag on its own line, and reading that file
// gives the value back.
TEST_F (Settings, FileTextsForEachValue)
{
    struct Case
    {
        const char* value;
        const char* text;
    };
    for (const auto& c : { Case { "gpu", "<xml>\n<fftRenderEngine>gpu</fftRenderEngine>\n</xml>" },
                           Case { "software", "<xml>\n<fftRenderEngine>software</fftRenderEngine>\n</xml>" } })
    {
        Resources::fftRenderEngine = c.value;
        // SaveSettings writes nothing unless this flag is set.
        Resources::settingsChanged = true;
        ASSERT_TRUE (Resources::SaveSettings().wasOk());
        EXPECT_EQ (settingsFile().loadFileAsString(), juce::String (c.text));
        EXPECT_EQ (readFrom (settingsFile().loadFileAsString()), juce::String (c.value));
    }
}

// Whatever a hand-edited file held is written back so that it reads the same:
// control characters as references, and characters UTF-8 cannot carry (from
// references beyond Unicode, found by fuzzing) never kept.
TEST_F (Settings, WhatIsReadIsWrittenBackUnchanged)
{
    struct Case
    {
        juce::String file;
        juce::String value;
    };
    const Case cases[] = {
        { "<xml><fftRenderEngine>soft&#13;ware</fftRenderEngine></xml>", "soft\rware" },
        { "<xml><fftRenderEngine>a&#1;b&#9;c\nd &lt;&amp;&gt;</fftRenderEngine></xml>", "a\x01"
                                                                                        "b\tc\nd <&>" },
        { "<xml><fftRenderEngine>x&#99999999999;y&#xD800;z</fftRenderEngine></xml>", "xyz" },
        { juce::File (QUORVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/regressions/settings/reference-beyond-unicode.xml").loadFileAsString(),
          {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto read = readFrom (c.file);
        // The last case has no fixed expected value, so only its round trip is checked.
        if (c.value.isNotEmpty())
        {
            EXPECT_EQ (read, c.value);
        }
        Resources::settingsChanged = true;
        ASSERT_TRUE (Resources::SaveSettings().wasOk());
        // Reading the saved file must give what the hand-edited file gave, whatever characters
        // that included.
        EXPECT_EQ (readFrom (settingsFile().loadFileAsString()), read) << settingsFile().loadFileAsString();
    }
}

// With settingsChanged unset, SaveSettings succeeds without writing. No file is created, and an
// existing file with odd case and trailing spaces keeps its bytes.
TEST_F (Settings, NothingIsWrittenUnlessASettingChanged)
{
    Resources::fftRenderEngine = "software";
    ASSERT_TRUE (Resources::SaveSettings().wasOk());
    EXPECT_FALSE (settingsFile().exists());

    const juce::String odd = "<xml>\n<fftRenderEngine>GPU</fftRenderEngine>\n</xml>  ";
    resources_testing::writeExactly (settingsFile(), odd);
    ASSERT_TRUE (Resources::SaveSettings().wasOk());
    EXPECT_EQ (settingsFile().loadFileAsString(), odd);
}

// Tag case is ignored, the value is neither trimmed nor checked, and nested element text is
// joined. Numeric references are decoded only when closed by a semicolon. Unparsable text, an
// empty file, processing instructions and document types all leave the default gpu.
TEST_F (Settings, ReadingTakesTheTextAsItIs)
{
    struct Case
    {
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        { "<xml>\n<FFTRENDERENGINE>software</FFTRENDERENGINE>\n</xml>", "software" }, // tag case ignored
        { "<settings><fftRenderEngine>GPU</fftRenderEngine></settings>", "GPU" },     // value kept, unchecked
        { "<xml><fftRenderEngine> software </fftRenderEngine></xml>", " software " },
        { "<xml><fftRenderEngine>soft<b>ware</b></fftRenderEngine></xml>", "software" },
        { "<xml><fftRenderEngine></fftRenderEngine></xml>", "" },
        { "<xml><other>software</other></xml>", "gpu" }, // no element: the default stays
        { "<xml><fftRenderEngine>software", "gpu" },     // not XML: the default stays
        { "", "gpu" },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xml><fftRenderEngine>software</fftRenderEngine></xml>", "software" },
        // Markup our files never hold, which JUCE's parser can loop on for ever.
        { "<?xml version=\"1.0\"?><xml><?pi?><fftRenderEngine>software</fftRenderEngine></xml>", "gpu" },
        { "<!DOCTYPE xml [<!ENTITY e \"software\">]><xml><fftRenderEngine>&e;</fftRenderEngine></xml>", "gpu" },
        { "<xml><fftRenderEngine>&#x73;oft&#119;are</fftRenderEngine></xml>", "software" },
        { "<xml><fftRenderEngine>&#x73oft</fftRenderEngine></xml>", "gpu" },
        { "<xml><fftRenderEngine>soft&#x8", "gpu" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (readFrom (c.file), juce::String (c.expected)) << c.file;

    // Found by fuzzing: the first never finished parsing, the second (a
    // hexadecimal reference left open at the end) was read past its end.
    for (const char* name : { "instruction-then-text.xml", "open-hex-reference-at-end.xml" })
    {
        const auto found = juce::File (QUORVEL_TEST_SOURCE_DIR).getChildFile ("fuzz/regressions/settings").getChildFile (name);
        // Asserting the file exists keeps an absent regression file from passing as a default
        // read.
        ASSERT_TRUE (found.existsAsFile());
        EXPECT_EQ (readFrom (found.loadFileAsString()), juce::String ("gpu")) << name;
    }

    // With no settings file at all, setup and read leave the default.
    settingsFile().deleteFile();
    Resources::SetUpDataFolder();
    Resources::ReadSettings();
    EXPECT_EQ (Resources::fftRenderEngine, juce::String ("gpu"));
}

// While the folder is locked, the save fails with a message naming settings.xml, and the old file
// keeps its text.
TEST_F (Settings, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    const juce::String old = "<xml>\n<fftRenderEngine>gpu</fftRenderEngine>\n</xml>";
    resources_testing::writeExactly (settingsFile(), old);
    Resources::fftRenderEngine = "software";
    Resources::settingsChanged = true;

    resources_testing::UnwritableFolder locked (dataFolder());
    if (!locked.isLocked())
        GTEST_SKIP() << "cannot make a folder unwritable here";
    const auto result = Resources::SaveSettings();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("settings.xml")) << result.getErrorMessage();
    EXPECT_EQ (settingsFile().loadFileAsString(), old);
}
