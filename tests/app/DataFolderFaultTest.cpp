// A data folder the program cannot create or write, run through the real main
// component: it must start with the factory presets, leave whatever is on
// disk exactly as it was, and tell the user which action did not stick. The
// tests run as root, so permission bits are no obstacle: the faults here are
// ones no user can write through (a file where a folder must be, a folder
// where a file must be, a file-size limit that stands in for a full disk).
#include "AppFaultSupport.h"
#include "resources/Presets.h"
#include "resources/ResourcesTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/JackServer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

using testing_support::FileSizeLimit;

namespace
{
constexpr int factoryCount = 7;

/** Every file and folder below `root`, hidden ones included, with the bytes
    of each file: two equal snapshots mean nothing was created, removed or
    changed. */
std::map<juce::String, juce::String> snapshot (const juce::File& root)
{
    std::map<juce::String, juce::String> tree;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        juce::MemoryBlock bytes;
        if (!entry.isDirectory())
            file.loadFileAsData (bytes);
        tree[file.getRelativePathFrom (root)] = entry.isDirectory() ? juce::String ("<folder>") : bytes.toBase64Encoding();
    }
    return tree;
}

using app_faults::pump;
using app_faults::pumpUntil;

class DataFolderFault : public app_faults::MainComponentFixture
{
protected:
    DataFolderFault() : MainComponentFixture ("datafault", 44100) {}

    /** Starts the program on the user folder `userFolder` with every message
        box answered by the test. */
    std::unique_ptr<MainComponent> start (const juce::File& userFolder)
    {
        Resources::OverrideUserApplicationDataFolder (userFolder);
        testing::internal::CaptureStdout();
        auto component = std::make_unique<MainComponent>();
        testing::internal::GetCapturedStdout();
        auto& scene = *component->getMainScene();
        scene.warn = [this] (const juce::String& title, const juce::String& message) { warnings.push_back (title + " / " + message); };
        scene.confirmDelete = [] (const juce::String&, const juce::String&) { return true; };
        // The options scene's own warning box stays: it does not block, so
        // the test can read the window the user would see.
        return component;
    }

    /** SAVE (preset) in the header, a name typed into the real dialog and
        Return, as the user does it. */
    void savePresetAs (MainScene& scene, const juce::String& name)
    {
        testing::internal::CaptureStdout();
        scene.qvButtonPressed (&scene.savePresetButton);
        ASSERT_NE (scene.presetDialog, nullptr);
        auto& dialog = *scene.presetDialog;
        dialog.warn = scene.warn;
        ASSERT_TRUE (pumpUntil ([&dialog] { return dialog.nameField.getCurrentTextEditor() != nullptr; }));
        auto* editor = dialog.nameField.getCurrentTextEditor();
        editor->setText (name, false);
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pump (50);
        testing::internal::GetCapturedStdout();
    }

    /** Erases the preset with list id `id` through ERASE, confirmed. */
    static void erasePreset (MainScene& scene, int id)
    {
        scene.presetBox.setSelectedId (id, juce::sendNotificationSync);
        scene.qvButtonPressed (&scene.erasePresetButton);
    }

    /** The text (title, ". ", message) of the warning window on the screen,
        closed again once read; empty if none opened. */
    static juce::String takeAlertWindow()
    {
        const auto find = []() -> juce::AlertWindow*
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                    return alert;
            return nullptr;
        };
        if (!pumpUntil ([&] { return find() != nullptr; }, 2000))
            return {};
        auto* alert = find();
        const auto text = alert->getDescription();
        EXPECT_TRUE (alert->isShowing());
        alert->exitModalState (0);
        pumpUntil ([&] { return find() == nullptr; }, 2000);
        return text;
    }

    static void flipRenderEngine (MainScene& scene)
    {
        scene.optionsScene.nComponentCallback (&scene.optionsScene.renderEngineToggle, scene.optionsScene.renderEngineToggle.id, nullptr);
    }

    std::vector<juce::String> warnings;
};
} // namespace

TEST_F (DataFolderFault, AFolderThatCannotBeMadeStillStartsAndEveryFailedSaveIsTold)
{
    // Three ways the data folder or its files cannot exist, whoever runs.
    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File& root)> build; // returns the user folder
    };
    const Case cases[] = {
        { "the user folder is a file",
          [] (const juce::File& root)
          {
              const auto file = root.getChildFile ("appdata");
              file.replaceWithText ("not a folder");
              return file;
          } },
        { "the data folder's own name is taken by a file",
          [] (const juce::File& root)
          {
              const auto user = root.getChildFile ("appdata");
              user.getChildFile ("Stelvane").createDirectory();
              user.getChildFile ("Stelvane/Quorvel").replaceWithText ("a file, not the folder");
              return user;
          } },
        { "folders stand where the presets and settings files belong",
          [] (const juce::File& root)
          {
              const auto user = root.getChildFile ("appdata");
              const auto data = user.getChildFile ("Stelvane/Quorvel");
              data.getChildFile ("presets.2.xml").createDirectory();
              data.getChildFile ("presets.2.xml/inside.txt").replaceWithText ("keep");
              data.getChildFile ("settings.xml").createDirectory();
              return user;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const testing_support::TempFolder root;
        const auto userFolder = c.build (root.get());
        const auto before = snapshot (root.get());
        warnings.clear();
        Resources::settingsChanged = false;

        auto component = start (userFolder);
        auto& scene = *component->getMainScene();
        auto processor = component->getProcessor();

        // It starts, with the factory presets from memory on the controls.
        ASSERT_EQ (processor->presetCount, factoryCount);
        EXPECT_EQ (processor->presets[0].name, juce::String ("Mastering Quick Win"));
        EXPECT_EQ (scene.presetBox.getNumItems(), factoryCount);
        EXPECT_EQ (scene.presetBox.getSelectedId(), 1);
        EXPECT_TRUE (warnings.empty()) << "start-up is quiet";

        // Saving a preset: it is kept for the session, and the user is told it
        // was not saved, with the file and the reason.
        savePresetAs (scene, "Mine");
        EXPECT_EQ (processor->presetCount, factoryCount + 1);
        ASSERT_EQ (warnings.size(), 1u);
        EXPECT_TRUE (
            warnings[0].startsWith ("Preset not saved / The preset \"Mine\" can be used until the program closes, but it could not "
                                    "be saved."))
            << warnings[0];
        EXPECT_TRUE (warnings[0].contains (Resources::AppPresetsFilePath)) << warnings[0];

        // Erasing it again: gone from the list, and the user hears that the
        // file could not follow.
        erasePreset (scene, factoryCount + 1);
        EXPECT_EQ (processor->presetCount, factoryCount);
        ASSERT_EQ (warnings.size(), 2u);
        EXPECT_TRUE (warnings[1].startsWith ("Erase preset / The preset \"Mine\" is gone from the list, but the presets file could not be "
                                             "rewritten"))
            << warnings[1];
        EXPECT_TRUE (warnings[1].contains (Resources::AppPresetsFilePath)) << warnings[1];

        // Changing the setting: it applies at once, and the user is told now
        // that it will not be kept, not silently at exit.
        flipRenderEngine (scene);
        EXPECT_FALSE (scene.realTimeDisplay->spectrumDisplay.isOpenGLContextAttached());
        const auto shown = takeAlertWindow();
        EXPECT_TRUE (
            shown.startsWith ("Setting not saved. The spectrum drawing changes now, but the setting cannot be kept for the next start."))
            << shown;
        EXPECT_TRUE (shown.contains (Resources::AppSettingsFilePath)) << shown;
        EXPECT_EQ (warnings.size(), 2u);

        // Shut-down tries the settings write and fails quietly; nothing on
        // disk changed at any point.
        component = nullptr;
        EXPECT_EQ (snapshot (root.get()), before);
        Resources::fftRenderEngine = "gpu";
    }
}

TEST_F (DataFolderFault, AFullDiskLeavesTheOldFilesByteForByte)
{
    // A previous run left a user preset and the software setting.
    const testing_support::TempFolder root;
    const auto userFolder = root.getFile ("appdata");
    {
        auto first = start (userFolder);
        savePresetAs (*first->getMainScene(), "Earlier");
        flipRenderEngine (*first->getMainScene());
    }
    ASSERT_TRUE (warnings.empty()) << warnings.front();
    ASSERT_TRUE (settingsFile().existsAsFile());
    Resources::settingsChanged = false;
    const auto before = snapshot (root.get());

    auto component = start (userFolder);
    auto& scene = *component->getMainScene();
    auto processor = component->getProcessor();
    ASSERT_EQ (processor->presetCount, factoryCount + 1);
    EXPECT_TRUE (scene.optionsScene.renderEngineToggle.value);

    {
        // Room for a few bytes only: every write below runs out of space.
        const FileSizeLimit diskFull (16);
        if (!diskFull.isActive())
            GTEST_SKIP() << "cannot limit the file size here";

        savePresetAs (scene, "Later");
        erasePreset (scene, factoryCount + 1); // "Earlier"
        flipRenderEngine (scene);
        warnings.push_back (takeAlertWindow());
        component = nullptr; // writes the changed setting at exit
    }

    ASSERT_EQ (warnings.size(), 3u);
    EXPECT_TRUE (warnings[0].startsWith ("Preset not saved / The preset \"Later\"")) << warnings[0];
    EXPECT_TRUE (warnings[0].contains (Resources::AppPresetsFilePath)) << warnings[0];
    EXPECT_TRUE (warnings[0].contains (std::strerror (EFBIG))) << warnings[0];
    EXPECT_TRUE (warnings[1].startsWith ("Erase preset / The preset \"Earlier\" is gone from the list")) << warnings[1];
    EXPECT_TRUE (warnings[2].startsWith ("Setting not saved. ")) << warnings[2];
    EXPECT_TRUE (warnings[2].contains (std::strerror (EFBIG))) << warnings[2];
    EXPECT_TRUE (warnings[2].contains (Resources::AppSettingsFilePath)) << warnings[2];

    // Both files as the earlier run left them, and no temporary file behind.
    EXPECT_EQ (snapshot (root.get()), before);
    Resources::fftRenderEngine = "gpu";
}
