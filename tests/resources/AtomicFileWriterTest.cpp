/*
 * Tests that AtomicFileWriter::writeText replaces a file as a whole. It must write new and
 * existing files, including ones larger than the stream buffer, and write through a symbolic link
 * while keeping the link. When a write fails, from a size cap, a missing folder, a directory in
 * the way or an unwritable folder, it must return a failed Result whose message names the target.
 * The old content must survive such a failure and no extra file may be left in the folder.
 */
#include "resources/AtomicFileWriter.h"
#include "resources/ResourcesTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using resources_testing::filesIn;
using testing_support::TempFolder;

namespace
{
// Filler of exactly the requested length, used to overrun the stream buffer or the size cap.
std::string bigText (size_t bytes) { return std::string (bytes, 'x'); }
} // namespace

TEST (AtomicFileWriter, ReplacesTheWholeFileAndLeavesNothingElse)
{
    TempFolder temp;
    const auto target = temp.getFile ("target.xml");
    // The old content is longer than the new, so any leftover tail would break the equality check
    // below.
    resources_testing::writeExactly (target, "a much longer old content than the new one");

    ASSERT_TRUE (AtomicFileWriter::writeText (target, "new").wasOk());
    EXPECT_EQ (target.loadFileAsString(), juce::String ("new"));
    // Only the target may remain; a temporary file left beside it would change this listing.
    EXPECT_EQ (filesIn (temp.get()), juce::String ("target.xml"));

    // Larger than the stream's buffer, and a new file.
    const auto big = bigText (3 * AtomicFileWriter::bufferSize + 17);
    const auto fresh = temp.getFile ("fresh.bin");
    // 3 * bufferSize + 17 bytes takes three full buffers plus a partial one, and this target does
    // not exist yet.
    ASSERT_TRUE (AtomicFileWriter::writeText (fresh, big).wasOk());
    EXPECT_EQ (fresh.getSize(), static_cast<juce::int64> (big.size()));
}

TEST (AtomicFileWriter, WritesThroughASymbolicLink)
{
    TempFolder temp;
    const auto real = temp.getFile ("elsewhere").getChildFile ("presets.2.xml");
    real.getParentDirectory().createDirectory();
    resources_testing::writeExactly (real, "old");
    const auto link = temp.getFile ("presets.2.xml");
    // The target path is now a link into another folder, so the write must land in the real file.
    ASSERT_TRUE (real.createSymbolicLink (link, true));

    ASSERT_TRUE (AtomicFileWriter::writeText (link, "new").wasOk());
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (real.loadFileAsString(), juce::String ("new"));
}

TEST (AtomicFileWriter, AWriteThatFailsHalfWayKeepsTheOldFile)
{
    TempFolder temp;
    const auto target = temp.getFile ("target.xml");
    const juce::String old = "old content";
    resources_testing::writeExactly (target, old);

    juce::Result result = juce::Result::ok();
    {
        // 100000 bytes against a 1000-byte cap fails partway. The cap lives only in this block, so
        // the checks below run without it.
        const testing_support::FileSizeLimit cap (1000);
        ASSERT_TRUE (cap.isActive());
        result = AtomicFileWriter::writeText (target, bigText (100000));
    }
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName())) << result.getErrorMessage();
    EXPECT_EQ (target.loadFileAsString(), old);
    EXPECT_EQ (filesIn (temp.get()), juce::String ("target.xml")); // the partial file is gone
}

TEST (AtomicFileWriter, ReportsTargetsThatCannotBeWritten)
{
    TempFolder temp;
    const auto inMissingFolder = temp.getFile ("missing").getChildFile ("x.xml");
    auto result = AtomicFileWriter::writeText (inMissingFolder, "x");
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("x.xml"));
    // A failed write must not create the missing parent folder.
    EXPECT_FALSE (temp.getFile ("missing").exists());

    const auto folderInTheWay = temp.getFile ("taken");
    folderInTheWay.createDirectory();
    resources_testing::writeExactly (folderInTheWay.getChildFile ("inside"), "kept");
    // A directory sits at the target path; the write must fail and leave the directory and its
    // contents as they were.
    result = AtomicFileWriter::writeText (folderInTheWay, "x");
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (folderInTheWay.getChildFile ("inside").loadFileAsString(), juce::String ("kept"));
    EXPECT_EQ (filesIn (temp.get()), juce::String ("taken"));
}

TEST (AtomicFileWriter, AnUnwritableFolderKeepsTheOldFile)
{
    TempFolder temp;
    const auto target = temp.getFile ("settings.xml");
    resources_testing::writeExactly (target, "old");
    juce::Result result = juce::Result::ok();
    {
        resources_testing::UnwritableFolder locked (temp.get());
        // Without a locked folder the write would succeed, so the test cannot check anything.
        if (!locked.isLocked())
            GTEST_SKIP() << "cannot make a folder unwritable here";
        result = AtomicFileWriter::writeText (target, "new");
    }
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName()));
    EXPECT_EQ (target.loadFileAsString(), juce::String ("old"));
}
