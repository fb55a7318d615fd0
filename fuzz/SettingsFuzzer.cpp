// Arbitrary bytes as the settings file, read as at start-up. Whatever was
// read must be written so that it reads back unchanged.

#include "FuzzSupport.h"

#include "resources/Paths.h"
#include "resources/Settings.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = writeFuzzInput (".xml", data, size);
    Resources::AppSettingsFilePath = file.getFullPathName();
    Resources::fftRenderEngine = "gpu";
    Resources::ReadSettings();

    const auto read = Resources::fftRenderEngine;
    Resources::settingsChanged = true;
    FUZZ_CHECK (Resources::SaveSettings().wasOk());
    Resources::fftRenderEngine = "gpu";
    Resources::ReadSettings();
    FUZZ_CHECK (Resources::fftRenderEngine == read);
    return 0;
}
