// Arbitrary text as the values of quorvel-render's --set options: each
// NUL-separated piece of the input becomes one "--set PIECE". The parser must
// refuse with a message or accept only known keys with finite values; it
// never throws.

#include "FuzzSupport.h"

#include "RenderOptions.h"
#include "engine/IProcessor.h"

#include <cmath>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    std::vector<std::string> args { "in.wav", "out.wav" };
    size_t pieces = 0;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i)
    {
        if (i == size || data[i] == 0)
        {
            args.emplace_back ("--set");
            args.emplace_back (reinterpret_cast<const char*> (data) + start, i - start);
            ++pieces;
            start = i + 1;
        }
    }

    std::string error;
    const auto options = RenderOptions::parse (args, error);
    FUZZ_CHECK (options.has_value() == error.empty());
    if (options)
    {
        FUZZ_CHECK (options->settings.size() == pieces);
        for (const auto& [index, value] : options->settings)
        {
            FUZZ_CHECK (index >= 0 && index < IProcessor::numParams);
            FUZZ_CHECK (std::isfinite (value));
        }
    }
    return 0;
}
