// quorvel-render when its output cannot be finished: run under a shell's
// file-size limit (ulimit -f), which a full disk looks like to the writer,
// with the limit's signal ignored by the caller or left to its default.
#include "ToolRun.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <sys/wait.h>

using testing_support::TempFolder;
using tool_run::lines;
using tool_run::quoted;

namespace
{
struct Ending
{
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    std::string err;
};

/** Runs the tool through bash with `ulimit -f <kib>` (KiB blocks in bash);
    with `ignoreSignal` the shell ignores SIGXFSZ first, which the tool
    inherits. */
Ending renderUnderLimit (const juce::File& home, const juce::File& input, const juce::File& output, int kib, bool ignoreSignal)
{
    const TempFolder capture;
    const auto errFile = capture.getFile ("stderr.txt");
    const std::string tool = quoted (QUORVEL_TEST_BIN_DIR "/quorvel-render") + " " + quoted (input.getFullPathName().toStdString()) + " "
                             + quoted (output.getFullPathName().toStdString()) + " --set quality=0";
    const std::string script = std::string (ignoreSignal ? "trap '' XFSZ; " : "") + "ulimit -f " + std::to_string (kib) + "; exec " + tool;
    // The tool's standard error goes to a file opened by the outer shell;
    // its few lines stay far below the limit.
    const std::string command = "HOME=" + quoted (home.getFullPathName().toStdString()) + " bash -c " + quoted (script) + " >/dev/null 2>"
                                + quoted (errFile.getFullPathName().toStdString());
    const int status = std::system (command.c_str());

    Ending e;
    // A shell in between reports a child killed by signal N as status 128 + N.
    e.exited = WIFEXITED (status) && WEXITSTATUS (status) < 128;
    e.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    if (WIFSIGNALED (status))
        e.signal = WTERMSIG (status);
    else if (WIFEXITED (status) && WEXITSTATUS (status) > 128)
        e.signal = WEXITSTATUS (status) - 128;
    e.err = errFile.loadFileAsString().toStdString();
    return e;
}
} // namespace

TEST (RenderFaultCli, AFullDiskEndsWithAMessageAndLeavesNoPartialFile)
{
    const TempFolder temp, home;
    const auto input = temp.getFile ("in.wav");
    // 1 s of stereo: the 16-bit result is about 176 kB, the limit 64 KiB.
    ASSERT_TRUE (testing_support::writeAudioFile (input, testing_support::makeSine (2, 44100, 44100.0, 440.0, 0.5f), 44100.0, 16));
    const juce::String oldContent = "an earlier render";

    for (const bool ignoreSignal : { true, false })
    {
        for (const bool targetExists : { false, true })
        {
            SCOPED_TRACE (std::string (ignoreSignal ? "SIGXFSZ ignored" : "SIGXFSZ default")
                          + (targetExists ? ", old file" : ", new file"));
            const TempFolder out;
            const auto output = out.getFile ("out.wav");
            if (targetExists)
            {
                ASSERT_TRUE (output.replaceWithText (oldContent));
            }

            const auto e = renderUnderLimit (home.get(), input, output, 64, ignoreSignal);

            // Either way the tool itself reports the failure and cleans up:
            // the limit's signal must not kill it half way through a file.
            EXPECT_TRUE (e.exited) << "killed by signal " << e.signal << "\n" << e.err;
            EXPECT_EQ (e.exitCode, 4) << e.err;
            const auto errLines = lines (e.err);
            ASSERT_FALSE (errLines.empty());
            EXPECT_EQ (errLines.back().rfind ("quorvel-render: Could not write \"" + output.getFullPathName().toStdString() + "\": ", 0),
                       0u)
                << errLines.back();
            EXPECT_NE (errLines.back().find (std::strerror (EFBIG)), std::string::npos) << errLines.back();

            // The old file untouched, or nothing at all; no temporary file.
            juce::StringArray left;
            for (const auto& entry : juce::RangedDirectoryIterator (out.get(), false, "*", juce::File::findFilesAndDirectories))
                left.add (entry.getFile().getFileName());
            EXPECT_EQ (left.joinIntoString (","), targetExists ? juce::String ("out.wav") : juce::String());
            if (targetExists)
            {
                EXPECT_EQ (output.loadFileAsString(), oldContent);
            }
        }
    }

    // With room enough, the same command writes the file.
    const TempFolder out;
    const auto output = out.getFile ("out.wav");
    const auto e = renderUnderLimit (home.get(), input, output, 4096, false);
    EXPECT_TRUE (e.exited);
    EXPECT_EQ (e.exitCode, 0) << e.err;
    EXPECT_GT (output.getSize(), 176000);
}
