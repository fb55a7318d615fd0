#pragma once

#include <juce_core/juce_core.h>

/** Whether a WAV (RIFF, RF64) or AIFF file names a metadata chunk longer than
    the bytes left in the file. JUCE's readers allocate the broadcast, sampler,
    instrument and cue chunks at the length the file claims before reading
    them, so one damaged length field asks for up to 4 GB (and a failed
    allocation is then read into). The audio data chunk itself may be cut
    short, as in a recording that was interrupted: it is not judged here.
    Files of other formats are never flagged. Reads from the stream's start. */
bool claimsOversizedMetadataChunk (juce::InputStream& stream);
