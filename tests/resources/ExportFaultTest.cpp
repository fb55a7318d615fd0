// An export whose disk fills up mid-write, or whose folder goes away before
// the file is renamed into place. The full disk is a file-size limit on this
// process (RLIMIT_FSIZE, with SIGXFSZ ignored): every write past the limit
// fails with EFBIG, which is exactly what a full disk looks like to the
// writer, at any byte count the test chooses.
#include "resources/AtomicFileWriter.h"
#include "resources/Exporter.h"
#include "resources/ResourcesTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using resources_testing::filesIn;
using testing_support::FileSizeLimit;
using testing_support::TempFolder;

namespace
{
juce::AudioBuffer<float> music (int channels, int samples)
{
    return testing_support::makeBuffer (
        channels, samples, [] (int ch, int i) { return 0.4f * std::sin (0.01f * static_cast<float> (i) * static_cast<float> (ch + 1)); });
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}
} // namespace

TEST (ExportFault, ADiskThatFillsUpMidWriteLeavesNoPartialFileAndKeepsTheOldOne)
{
    // 2 x 30000 samples: a 16-bit WAV of about 120 kB, written in several
    // blocks, so the limits below cut it in the header, in the first block,
    // between blocks and in its very last byte.
    const auto result = music (2, 30000);
    const Exporter::Options options; // 16-bit WAV, no dither
    const juce::String oldContent = "an earlier export the user keeps";

    juce::int64 fullSize = 0;
    {
        const TempFolder temp;
        const auto target = temp.getFile ("song.quorvel.wav");
        ASSERT_TRUE (Exporter::writeFile (result, 44100.0, target, options).wasOk());
        fullSize = target.getSize();
        ASSERT_GT (fullSize, 120000);
    }

    for (const auto limit :
         { rlim_t (0), rlim_t (20), rlim_t (4096), static_cast<rlim_t> (fullSize / 2), static_cast<rlim_t> (fullSize - 1) })
    {
        for (const bool targetExists : { false, true })
        {
            SCOPED_TRACE (juce::String ("limit ") + juce::String (static_cast<juce::int64> (limit))
                          + (targetExists ? ", old file" : ", new file"));
            const TempFolder temp;
            const auto target = temp.getFile ("song.quorvel.wav");
            if (targetExists)
                resources_testing::writeExactly (target, oldContent);

            juce::Result written = juce::Result::ok();
            {
                const FileSizeLimit diskFull (limit);
                ASSERT_TRUE (diskFull.isActive());
                written = Exporter::writeFile (result, 44100.0, target, options);
            }

            ASSERT_TRUE (written.failed());
            EXPECT_TRUE (written.getErrorMessage().startsWith ("Could not write \"" + target.getFullPathName() + "\": "))
                << written.getErrorMessage();
            EXPECT_TRUE (written.getErrorMessage().contains (std::strerror (EFBIG))) << written.getErrorMessage();
            // Only the old file, untouched, or nothing: no partial file, no
            // temporary file.
            EXPECT_EQ (filesIn (temp.get()), targetExists ? juce::String ("song.quorvel.wav") : juce::String());
            if (targetExists)
            {
                EXPECT_EQ (target.loadFileAsString(), oldContent);
            }
        }
    }

    // Room for exactly the whole file is enough: the limits above were what
    // failed, not the export.
    const TempFolder temp;
    const auto target = temp.getFile ("song.quorvel.wav");
    {
        const FileSizeLimit roomEnough (static_cast<rlim_t> (fullSize));
        ASSERT_TRUE (Exporter::writeFile (result, 44100.0, target, options).wasOk());
    }
    EXPECT_EQ (target.getSize(), fullSize);
}

TEST (ExportFault, AFolderRemovedBeforeTheRenameFailsAndLeavesNothing)
{
    // The moment between the last byte and the rename, taken by the writer
    // every export goes through.
    const TempFolder temp;
    const auto folder = temp.getFile ("exports");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("song.quorvel.wav");

    const auto wav = [] (const juce::AudioBuffer<float>& b)
    {
        juce::MemoryBlock bytes;
        {
            auto out = std::make_unique<juce::MemoryOutputStream> (bytes, false);
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (out.get(), 44100.0, 2, 16, {}, 0));
            if (writer == nullptr)
                return bytes;
            out.release(); // the writer owns it, and finishes the header as it goes
            writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        }
        return bytes;
    }(music (2, 5000));
    ASSERT_GT (wav.getSize(), 20000u);

    AtomicFileWriter file (target);
    auto stream = file.openStream();
    ASSERT_NE (stream, nullptr);
    ASSERT_TRUE (stream->write (wav.getData(), wav.getSize()));
    stream.reset();

    ASSERT_TRUE (folder.deleteRecursively());
    const auto committed = file.commit();
    ASSERT_TRUE (committed.failed());
    EXPECT_TRUE (committed.getErrorMessage().startsWith ("Could not write \"" + target.getFullPathName() + "\": "))
        << committed.getErrorMessage();
    EXPECT_FALSE (folder.exists()) << "nothing re-creates the folder";
    EXPECT_EQ (filesIn (temp.get()), juce::String());

    // A file standing where the folder was: the rename still cannot land
    // anywhere, and the stray file is left alone.
    ASSERT_TRUE (folder.createDirectory());
    AtomicFileWriter second (target);
    stream = second.openStream();
    ASSERT_NE (stream, nullptr);
    ASSERT_TRUE (stream->write (wav.getData(), wav.getSize()));
    stream.reset();
    ASSERT_TRUE (folder.deleteRecursively());
    resources_testing::writeExactly (folder, "squatter");
    EXPECT_TRUE (second.commit().failed());
    EXPECT_EQ (filesIn (temp.get()), juce::String ("exports"));
    EXPECT_EQ (folder.loadFileAsString(), juce::String ("squatter"));
}

TEST (ExportFault, ADryRunOfTheSettingsWriteLeavesTheOldFile)
{
    // The check behind the options scene's warning: the new text goes to a
    // temporary file that is then thrown away, on success and on failure.
    const TempFolder temp;
    const auto target = temp.getFile ("settings.xml");
    resources_testing::writeExactly (target, "<xml>\n<fftRenderEngine>software</fftRenderEngine>\n</xml>");
    const auto before = bytesOf (target);

    const std::string text = "<xml>\n<fftRenderEngine>gpu</fftRenderEngine>\n</xml>";
    for (const rlim_t limit : { rlim_t (8), RLIM_INFINITY })
    {
        SCOPED_TRACE (limit == RLIM_INFINITY ? "room enough" : "disk full");
        juce::Result checked = juce::Result::ok();
        {
            const FileSizeLimit diskFull (limit);
            AtomicFileWriter file (target);
            auto stream = file.openStream();
            ASSERT_NE (stream, nullptr);
            stream->write (text.data(), text.size());
            stream.reset();
            checked = file.discard();
        }
        EXPECT_EQ (checked.wasOk(), limit == RLIM_INFINITY) << checked.getErrorMessage();
        EXPECT_EQ (bytesOf (target), before);
        EXPECT_EQ (filesIn (temp.get()), juce::String ("settings.xml"));
    }
}
