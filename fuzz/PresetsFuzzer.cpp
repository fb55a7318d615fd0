// Arbitrary bytes as the presets file, read as at start-up. What the reader
// accepts must survive a save: the text written for the list reads back as
// the same presets, so a save never loses or changes one.

#include "FuzzSupport.h"

#include "engine/ProcessorTypeI.h"
#include "resources/Paths.h"
#include "resources/Presets.h"

#include <cmath>
#include <memory>

namespace
{
bool sameValue (float a, float b)
{
    // The file keeps six significant digits.
    return std::abs (a - b) <= 1e-5f * std::max (1.0f, std::abs (a));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto processor = std::make_shared<ProcessorTypeI>();

    const auto file = writeFuzzInput (".xml", data, size);
    Resources::AppPresetsFilePath = file.getFullPathName();
    Resources::ReadPresets (*processor);

    FUZZ_CHECK (processor->presetCount == static_cast<int32_t> (processor->presets.size()));
    for (const auto& preset : processor->presets)
    {
        for (const float value : { preset.lowCut, preset.lowGain, preset.bodyGain, preset.clarity, preset.brightness, preset.loudness,
                                   preset.compression, preset.quality, preset.lowCutStereo, preset.loudnessRelease, preset.ceiling })
            FUZZ_CHECK (std::isfinite (value));
        FUZZ_CHECK (preset.ceiling >= -6.0f && preset.ceiling <= 0.0f);
    }

    const auto first = processor->presets;
    const auto text = Resources::PresetsText (*processor);
    FUZZ_CHECK (file.replaceWithData (text.data(), text.size()));
    Resources::ReadPresets (*processor);
    FUZZ_CHECK (processor->presets.size() == first.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        const auto& a = first[i];
        const auto& b = processor->presets[i];
        FUZZ_CHECK (a.name == b.name);
        FUZZ_CHECK (a.version == b.version);
        FUZZ_CHECK (a.isProtected == b.isProtected);
        FUZZ_CHECK (a.truePeak == b.truePeak);
        FUZZ_CHECK (sameValue (a.lowCut, b.lowCut) && sameValue (a.lowGain, b.lowGain) && sameValue (a.bodyGain, b.bodyGain));
        FUZZ_CHECK (sameValue (a.clarity, b.clarity) && sameValue (a.brightness, b.brightness));
        FUZZ_CHECK (sameValue (a.loudness, b.loudness) && sameValue (a.compression, b.compression));
        FUZZ_CHECK (sameValue (a.quality, b.quality) && sameValue (a.lowCutStereo, b.lowCutStereo));
        FUZZ_CHECK (sameValue (a.loudnessRelease, b.loudnessRelease) && sameValue (a.ceiling, b.ceiling));
    }
    return 0;
}
