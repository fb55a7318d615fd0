/*
 * Walks the chunk list of a RIFF or RF64 WAVE file, or an AIFF or AIFC file, starting after its
 * twelve-byte header. It stops at the first broadcast, sampler, instrument or cue chunk whose
 * claimed length is longer than the bytes after that chunk's header.
 */
#include "engine/MetadataChunkCheck.h"

#include <cstring>
#include <initializer_list>

namespace
{
bool isOneOf (const char (&id)[5], std::initializer_list<const char*> names)
{
    for (const auto* name : names)
        if (std::memcmp (id, name, 4) == 0)
            return true;
    return false;
}
} // namespace

bool claimsOversizedMetadataChunk (juce::InputStream& stream)
{
    const auto total = stream.getTotalLength();
    if (total < 12 || !stream.setPosition (0))
        return false;

    char form[5] = {}, kind[5] = {};
    stream.read (form, 4);
    stream.readInt();
    stream.read (kind, 4);

    // The size field at offset 4 is read past unchecked; the form picks the byte order of every
    // chunk length below.
    const bool riff = isOneOf (form, { "RIFF", "RF64" }) && isOneOf (kind, { "WAVE" });
    const bool aiff = isOneOf (form, { "FORM" }) && isOneOf (kind, { "AIFF", "AIFC" });
    if (!riff && !aiff)
        return false;

    for (juce::int64 position = 12; position + 8 <= total;)
    {
        char id[5] = {};
        if (!stream.setPosition (position) || stream.read (id, 4) != 4)
            return false;
        // Going through uint32 keeps a length field with its top bit set large (up to about 4 GB)
        // rather than negative.
        const auto length = static_cast<juce::int64> (static_cast<juce::uint32> (riff ? stream.readInt() : stream.readIntBigEndian()));
        const auto left = total - (position + 8);

        const bool allocatedByClaim = riff ? isOneOf (id, { "bext", "smpl", "inst", "cue " }) : isOneOf (id, { "INST" });
        if (allocatedByClaim && length > left)
            return true;
        // Chunks are padded to an even length; past a cut-short chunk there
        // is nothing more to find.
        position += 8 + length + (length & 1);
    }
    return false;
}
