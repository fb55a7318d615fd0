/*
 * These tests run the render tool end to end and judge it only by what a user can observe. SetUp
 * writes a one-second stereo 24-bit input into a temporary folder. Each test then runs the tool
 * through tool_run::run with a separate home folder and checks the exit code, the report on
 * standard output, the messages on standard error and the audio written. files() lists the folder
 * after each run, so leftover, partial or hidden temporary files make a test fail. The interrupt
 * test starts the tool itself with posix_spawn so that it can send SIGINT while the tool is
 * running.
 */
#include "ToolRun.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// The process environment, which the interrupt test copies into the spawned tool's environment
// with HOME replaced.
extern char** environ;

using testing_support::makeBuffer;
using testing_support::readAudioFile;
using testing_support::TempFolder;
using testing_support::writeAudioFile;

namespace
{
using tool_run::lines;
using tool_run::Outcome;

// Builds a repeatable test signal: a sine whose frequency rises with the channel number, plus
// hash-derived noise, so the channels differ and every run gets the same samples.
juce::AudioBuffer<float> music (int channels, int samples)
{
    return makeBuffer (channels, samples,
                       [] (int ch, int i)
                       {
                           const auto x = static_cast<unsigned> (i) * 2654435761u + static_cast<unsigned> (ch) * 97u;
                           // Takes 16 bits of the hash from bit 9 upward and maps them to [-0.5,
                           // 0.5]; for example, i = 0 on channel 0 gives x = 0, so noise is -0.5
                           // and the sample is -0.1.
                           const float noise = static_cast<float> ((x >> 9) & 0xffff) / 65535.0f - 0.5f;
                           // The sine term is at most 0.3 and the noise term at most 0.1 in
                           // magnitude, so the input never exceeds 0.4 before the tool's gain
                           // stages.
                           return 0.3f * std::sin (0.02f * static_cast<float> (i * (ch + 1))) + 0.2f * noise;
                       });
}

// Returns the peak absolute sample over frames [start, end) of all channels; an empty range gives
// 0.
float largestMagnitude (const juce::AudioBuffer<float>& b, int start, int end)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            peak = std::max (peak, std::abs (b.getSample (c, i)));
    return peak;
}

class RenderCli : public ::testing::Test
{
protected:
    // Holds the input and every output, and is the only folder files() inspects.
    TempFolder temp;
    /** The tool's home: no presets file unless a test puts one there. */
    TempFolder home;
    // Set in SetUp; every test reads it as the source file.
    juce::File input;

    // Every run gets the same empty home, so no user presets or settings can change the results.
    Outcome render (const std::vector<std::string>& args) const { return tool_run::run (home.get(), args); }

    void SetUp() override
    {
        input = temp.getFile ("in.wav");
        // A fatal failure here stops SetUp, and gtest then skips the test body.
        ASSERT_TRUE (writeAudioFile (input, music (2, 44100), 44100.0, 24));
    }

    std::string path (const char* name) const { return temp.getFile (name).getFullPathName().toStdString(); }

    /** Every file in the folder, so leftovers show up. */
    juce::StringArray files() const
    {
        juce::StringArray names;
        // The first pass skips hidden entries; the second adds files whose names start with a dot,
        // so hidden temporary files still appear.
        for (const auto& f : temp.get().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            names.add (f.getFileName());
        for (const auto& f : temp.get().findChildFiles (juce::File::findFiles, false, ".*"))
            names.add (f.getFileName());
        // Sorting with case significant makes the order fixed, so the expected lists below are
        // given in that order.
        names.sort (false);
        return names;
    }
};
} // namespace

TEST_F (RenderCli, RendersA24BitWavByDefaultAndReportsWhatItDid)
{
    // With quality=0 the tool reports 64 taps; JsonReportRateSettingsAndPreset shows quality=1
    // giving 1024.
    const auto o = render ({ input.getFullPathName().toStdString(), path ("out.wav"), "--set", "quality=0" });
    ASSERT_EQ (o.exitCode, 0) << o.err;

    const std::vector<std::string> keys = { "clipLevel", "inputGain", "sourceRate", "processingRate", "frames",
                                            "taps",      "peak",      "finalGain",  "seconds" };
    const auto report = lines (o.out);
    ASSERT_EQ (report.size(), keys.size()) << o.out;
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ (report[i].rfind (keys[i] + ": ", 0), 0u) << report[i];
    EXPECT_EQ (report[2], "sourceRate: 44100");
    EXPECT_EQ (report[3], "processingRate: 44100");
    EXPECT_EQ (report[4], "frames: 44100");
    EXPECT_EQ (report[5], "taps: 64");

    // The run's own log lines and the progress stay off standard output.
    EXPECT_NE (o.err.find ("Finalising compress channel 1"), std::string::npos);
    EXPECT_NE (o.err.find ("Finalising channel 1"), std::string::npos); // the last progress line

    const auto output = temp.getFile ("out.wav");
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (output.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_FALSE (reader->usesFloatingPointData);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 44100);
    reader.reset();

    // Default preset ceiling -0.3 dB, sample peak; 24 bits resolve it to 1e-7.
    const auto result = readAudioFile (output);
    // A -0.3 dB ceiling is 10^(-0.3/20), about 0.9661; the tolerance is 1e-6.
    EXPECT_NEAR (largestMagnitude (*result, 0, 44100), std::pow (10.0f, -0.3f / 20.0f), 1.0e-6f);
    // Only the input and the finished output may remain, with no temporary file beside them.
    EXPECT_EQ (files(), juce::StringArray ({ "in.wav", "out.wav" }));
}

TEST_F (RenderCli, JsonReportRateSettingsAndPreset)
{
    const auto o = render ({ input.getFullPathName().toStdString(), path ("out.wav"), "--json", "--rate", "48000", "--preset",
                             "Vintage 70s", "--set", "quality=1", "--set", "ceiling=-2" });
    ASSERT_EQ (o.exitCode, 0) << o.err;

    const auto json = juce::JSON::parse (juce::String (o.out));
    ASSERT_TRUE (json.isObject()) << o.out;
    EXPECT_EQ (static_cast<double> (json["sourceRate"]), 44100.0);
    EXPECT_EQ (static_cast<double> (json["processingRate"]), 48000.0);
    // The one-second source taken to 48 kHz is reported as 48001 frames, one more than the exact
    // 48000.
    EXPECT_EQ (static_cast<int> (json["frames"]), 48001);
    EXPECT_EQ (static_cast<int> (json["taps"]), 1024);
    EXPECT_GT (static_cast<double> (json["peak"]), 0.0);
    EXPECT_GT (static_cast<double> (json["seconds"]), 0.0);
    for (const auto* key : { "clipLevel", "inputGain", "finalGain" })
        EXPECT_TRUE (json.hasProperty (key)) << key;

    double rate = 0.0;
    const auto result = readAudioFile (temp.getFile ("out.wav"), &rate);
    EXPECT_EQ (rate, 48000.0);
    ASSERT_EQ (result->getNumSamples(), 48001);
    // --set comes after the preset: its -2 dB wins over the preset's -0.3.
    EXPECT_NEAR (largestMagnitude (*result, 0, 48001), std::pow (10.0f, -2.0f / 20.0f), 1.0e-6f);
}

TEST_F (RenderCli, OneOrTwoCoresWriteTheSameFile)
{
    const auto in = input.getFullPathName().toStdString();
    const auto one = render ({ in, path ("one.wav"), "--cores", "1", "--bits", "32", "--set", "quality=1" });
    const auto two = render ({ in, path ("two.wav"), "--cores", "2", "--bits", "32", "--set", "quality=1" });
    ASSERT_EQ (one.exitCode, 0) << one.err;
    ASSERT_EQ (two.exitCode, 0) << two.err;
    juce::MemoryBlock a, b;
    ASSERT_TRUE (temp.getFile ("one.wav").loadFileAsData (a));
    ASSERT_TRUE (temp.getFile ("two.wav").loadFileAsData (b));
    // The 32-bit stereo sample data of one second alone is 44100 × 2 × 4 = 352800 bytes, so this
    // rules out an empty or truncated file before the byte comparison.
    EXPECT_GT (a.getSize(), 44100u * 2u * 4u);
    // Runs with one core and two cores must give byte-identical files, which shows the split
    // across cores does not change the arithmetic.
    EXPECT_TRUE (a == b);
}

TEST_F (RenderCli, SelectionLeavesTheRestSilent)
{
    // On this one-second input the selection bounds 0.25 and 0.5 land on frames 11025 and 22050,
    // the ranges checked below.
    const auto o = render ({ input.getFullPathName().toStdString(), path ("out.wav"), "--selection", "0.25", "0.5", "--set", "quality=0" });
    ASSERT_EQ (o.exitCode, 0) << o.err;
    const auto result = readAudioFile (temp.getFile ("out.wav"));
    ASSERT_EQ (result->getNumSamples(), 44100);
    EXPECT_EQ (largestMagnitude (*result, 0, 11025), 0.0f);
    EXPECT_EQ (largestMagnitude (*result, 22050, 44100), 0.0f);
    // The input peak is at most 0.4, so a value above 0.5 shows that gain was applied inside the
    // selection.
    EXPECT_GT (largestMagnitude (*result, 11025, 22050), 0.5f);
}

TEST_F (RenderCli, ErrorsNameTheProblemAndLeaveNoOutput)
{
    const auto in = input.getFullPathName().toStdString();
    const auto out = path ("out.wav");
    const auto text = temp.getFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("this is not audio"));
    ASSERT_TRUE (temp.getFile ("folder.wav").createDirectory());

    // Per the table, usage errors exit with 2, an unreadable input with 3 and an output that
    // cannot be written with 4; mentions is text the single error line must contain.
    const struct
    {
        std::vector<std::string> args;
        int exitCode;
        const char* mentions;
    } cases[] = {
        { {}, 2, "INPUT and OUTPUT" },
        { { in }, 2, "INPUT and OUTPUT" },
        { { in, out, "extra" }, 2, "extra" },
        { { in, out, "--bogus" }, 2, "--bogus" },
        { { in, out, "--preset", "Mastering Quick Loss" }, 2, "Mastering Quick Loss" },
        { { in, out, "--preset" }, 2, "--preset" },
        { { in, out, "--set", "volume=1" }, 2, "volume" },
        { { in, out, "--set", "ceiling" }, 2, "KEY=VALUE" },
        { { in, out, "--set", "ceiling=loud" }, 2, "loud" },
        { { in, out, "--set", "ceiling=nan" }, 2, "nan" },
        { { in, out, "--set", "ceiling=1e60" }, 2, "1e60" },
        { { in, out, "--rate", "22050" }, 2, "22050" },
        { { in, out, "--cores", "3" }, 2, "3" },
        { { in, out, "--cores" }, 2, "--cores" },
        { { in, out, "--selection", "0.6", "0.2" }, 2, "selection" },
        { { in, out, "--selection", "0.2" }, 2, "--selection" },
        { { path ("missing.wav"), out }, 3, "missing.wav" },
        { { text.getFullPathName().toStdString(), out }, 3, "notes.wav" },
        { { in, path ("no-such-folder/out.wav") }, 4, "out.wav" },
        { { in, path ("folder.wav") }, 4, "folder.wav" },
        { { in, path ("out.mp3") }, 4, "out.mp3" },
        { { in, out, "--bits", "20" }, 2, "20" },
        { { in, out, "--bits" }, 2, "--bits" },
        { { in, out, "--dither", "pink" }, 2, "pink" },
        { { in, out, "--format", "mp3" }, 2, "mp3" },
        { { in, out, "--bits", "32", "--dither", "triangular" }, 2, "--dither" },
        { { in, path ("out.aiff"), "--bits", "32" }, 4, "32 bits" },
        { { in, path ("out"), "--format", "aiff", "--bits", "32" }, 4, "32 bits" },
        { { in, out, "--format", "aiff" }, 4, "out.wav" },
        { { in, path ("out.aif"), "--format", "wav" }, 4, "out.aif" },
        { { in, path ("out") }, 4, "--format" },
        { { "--analyze" }, 2, "--analyze" },
        { { "--analyze", in, "--preset", "Indie" }, 2, "--preset" },
        { { "--analyze", in, "--report" }, 2, "--report" },
        { { "--analyze", in, out }, 2, "out.wav" },
        { { "--analyze", path ("missing.wav") }, 3, "missing.wav" },
        { { "--analyze", text.getFullPathName().toStdString() }, 3, "notes.wav" },
    };

    for (const auto& c : cases)
    {
        // Labels any failure with the case's last argument, which is usually the one at fault.
        SCOPED_TRACE (c.args.empty() ? std::string ("(no arguments)") : c.args.back());
        const auto o = render (c.args);
        EXPECT_EQ (o.exitCode, c.exitCode);
        const auto messages = lines (o.err);
        // Each error must be exactly one line on standard error and nothing on standard output.
        ASSERT_EQ (messages.size(), 1u) << o.err;
        EXPECT_NE (messages[0].find (c.mentions), std::string::npos) << messages[0];
        EXPECT_TRUE (o.out.empty()) << o.out;
        // A failed run may create no files at all, hidden ones included; only the three fixture
        // entries may remain.
        EXPECT_EQ (files(), juce::StringArray ({ "folder.wav", "in.wav", "notes.wav" }));
    }
}

TEST_F (RenderCli, AFailedRunLeavesAnExistingOutputAlone)
{
    const auto out = temp.getFile ("out.wav");
    const auto aiff = temp.getFile ("out.aiff");
    // Both targets start out as text files, so any write, truncation or replacement would show up
    // in their content.
    ASSERT_TRUE (out.replaceWithText ("previous result"));
    ASSERT_TRUE (aiff.replaceWithText ("previous result"));

    EXPECT_EQ (render ({ path ("missing.wav"), out.getFullPathName().toStdString() }).exitCode, 3);
    // A 32-bit AIFF output is refused with exit code 4, as in the error table, before the existing
    // file is touched.
    EXPECT_EQ (render ({ input.getFullPathName().toStdString(), aiff.getFullPathName().toStdString(), "--bits", "32" }).exitCode, 4);
    EXPECT_EQ (out.loadFileAsString(), "previous result");
    EXPECT_EQ (aiff.loadFileAsString(), "previous result");
    EXPECT_EQ (files(), juce::StringArray ({ "in.wav", "out.aiff", "out.wav" }));
}

TEST_F (RenderCli, InterruptStopsTheRunAndWritesNothing)
{
    // A minute taken to 96 kHz at the longest filters: a run of more than a
    // second even with the fast signal stage. The interrupt comes once the
    // tool reports its first stage (so it is past start-up, however slowly
    // this build starts) and well before the run can end.
    const auto longInput = temp.getFile ("long.wav");
    // Sixty seconds of 16-bit input keeps the run long enough for an interrupt to arrive mid-run.
    ASSERT_TRUE (writeAudioFile (longInput, music (2, 60 * 44100), 44100.0, 16));
    const std::string tool = QUORVEL_TEST_BIN_DIR "/quorvel-render";
    const auto in = longInput.getFullPathName().toStdString();
    const auto out = path ("out.wav");
    std::vector<std::string> args = { tool, in, out, "--set", "quality=1", "--rate", "96000" };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    // execve-style argument and environment arrays must end with a null pointer.
    argv.push_back (nullptr);

    // The environment with the test's own home, as the other runs have.
    std::vector<std::string> environment = { "HOME=" + home.get().getFullPathName().toStdString() };
    // Copies every variable except HOME, which is already set to the test's own home at the front.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string (*e).rfind ("HOME=", 0) != 0)
            environment.emplace_back (*e);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Standard output is discarded; only standard error is captured.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto progress = home.getFile ("progress.txt").getFullPathName().toStdString();
    // Standard error goes into home rather than temp, so the capture file never appears in
    // files().
    posix_spawn_file_actions_addopen (&actions, 2, progress.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy (&actions);

    // If the stage message never appears, the test still interrupts after 60 s, and the later
    // checks report the output.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    // Polls the captured standard error every 10 ms until the tool reports its first processing
    // stage.
    while (!home.getFile ("progress.txt").loadFileAsString().contains ("Analog resampling") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // SIGINT arrives while processing is under way.
    kill (pid, SIGINT);
    int status = 0;
    ASSERT_EQ (waitpid (pid, &status, 0), pid);
    const auto toolOutput = home.getFile ("progress.txt").loadFileAsString();
    // The tool must exit by itself instead of being killed by the signal, and must clean up before
    // it does.
    ASSERT_TRUE (WIFEXITED (status)) << toolOutput;
    // 130 is 128 plus SIGINT's number 2, the exit code shells use for an interrupted command.
    EXPECT_EQ (WEXITSTATUS (status), 130) << toolOutput;
    // Neither out.wav nor any temporary file may remain after the interrupt.
    EXPECT_EQ (files(), juce::StringArray ({ "in.wav", "long.wav" }));
}
