// The render tool as a user runs it, on every built plug-in's VST3: its parameter listing, its
// errors, the tail after the input, the output format, and saved states going in and out.

#include "host/ConformanceSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using conformance::Case;

// The exit code stays -1 when the tool can't be started or doesn't finish in time, so such a run
// fails a check for 0. It would still pass a check for "not 0", which is why the tests that expect
// an error also look for its message in the output.
struct Run
{
    int exitCode = -1;
    juce::String output;
};

// Runs the tool to its end and returns what it printed on both streams. The list is taken by value
// because the tool's own path goes in front of the caller's arguments. Each entry stays one
// argument, so paths with spaces need no quoting.
Run render (juce::StringArray arguments)
{
    arguments.insert (0, VORNEL_RENDER_TOOL);
    juce::ChildProcess process;
    Run run;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // Reading comes before waiting: a child that fills the pipe blocks until someone empties it,
    // and would never exit. The 60 seconds count from the end of the output.
    run.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (60000))
        run.exitCode = (int) process.getExitCode();
    return run;
}

// An unreadable file leaves the defaults: no samples and 0 bits, which fail the checks on format
// and length.
struct Wav
{
    juce::AudioBuffer<float> audio;
    unsigned bits = 0;
    bool isFloat = false;
};

Wav readWav (const juce::File& file)
{
    juce::WavAudioFormat format;
    // The reader takes over the released stream; the true has the stream deleted if no reader can
    // be made for it.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (file.createInputStream().release(), true));
    Wav wav;
    if (reader == nullptr)
        return wav;
    wav.bits = reader->bitsPerSample;
    wav.isFloat = reader->usesFloatingPointData;
    wav.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&wav.audio, 0, wav.audio.getNumSamples(), 0, true, true);
    return wav;
}

// A tenth of a second at 48 kHz: an impulse, then silence.
void writeImpulse (const juce::File& file)
{
    juce::AudioBuffer<float> audio (2, 4800);
    audio.clear();
    audio.setSample (0, 0, 0.5f);
    audio.setSample (1, 0, 0.5f);
    juce::WavAudioFormat format;
    // A FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
    // A failed ASSERT returns from this helper only, and needs it to return void. The writer
    // completes the WAV header when it is destroyed on return.
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}
} // namespace

class RenderTool : public conformance::ConformanceTest
{
protected:
    void SetUp() override
    {
        folder.createDirectory();
        writeImpulse (input);
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::String bundlePath() const { return bundle().vst3Bundle.getFullPathName(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }

    // This only picks an unused name; SetUp makes the folder. It must be declared before input,
    // whose initialiser uses it.
    juce::File folder = juce::File::createTempFile ("vornel-render");
    juce::File input = folder.getChildFile ("in.wav");
};

TEST_P (RenderTool, ListsEveryParameterAndNamesThemWhenOneIsUnknown)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto listing = render ({ "--parameters", bundlePath() });
    ASSERT_EQ (listing.exitCode, 0) << listing.output;
    // The other arguments are valid, so the unknown name is what the tool has to object to.
    const auto unknown = render ({ bundlePath(), input.getFullPathName(), file ("out.wav").getFullPathName(), "NoSuchKnob=3" });
    EXPECT_NE (unknown.exitCode, 0);
    EXPECT_TRUE (unknown.output.contains ("no parameter NoSuchKnob")) << unknown.output;

    for (auto* p : vornel::host::pluginParameters (*instance))
    {
        const auto name = p->getName (256);
        EXPECT_TRUE (listing.output.contains ("  " + name)) << name << " is not listed:\n" << listing.output;
        EXPECT_TRUE (unknown.output.contains (name)) << name << " is not named:\n" << unknown.output;
        if (p->isDiscrete())
        {
            EXPECT_TRUE (listing.output.contains (p->getText (1.0f, 256))) << name;
        }
    }
}

TEST_P (RenderTool, RendersTheReportedTailAsTwentyFourBitsOrFloatAsAsked)
{
    // Loaded at the input file's rate, so that the tail is asked for under the conditions of the
    // render.
    auto instance = load (48000.0);
    ASSERT_NE (instance, nullptr);
    const auto reportedTail = instance->getTailLengthSeconds();

    const auto byDefault = render ({ bundlePath(), input.getFullPathName(), file ("default.wav").getFullPathName() });
    ASSERT_EQ (byDefault.exitCode, 0) << byDefault.output;
    EXPECT_TRUE (byDefault.output.contains ("24-bit WAV")) << byDefault.output;
    const auto plain = readWav (file ("default.wav"));
    EXPECT_EQ (plain.bits, 24u);
    ASSERT_GE (plain.audio.getNumSamples(), 4800);
    // A plug-in that rings on (the Delay's echoes) is heard after the input ends, up to the bound.
    if (reportedTail > 0.0)
    {
        EXPECT_GT (plain.audio.getNumSamples(), 4800);
        EXPECT_LE (plain.audio.getNumSamples(), 4800 + 48000 * 10);
        const auto after = plain.audio.getNumSamples() - 4800;
        // About eight steps of a 24-bit sample (2^-23 is roughly 1.2e-7), so a flicker of the
        // lowest bit doesn't count as a tail.
        EXPECT_GT (plain.audio.getMagnitude (0, 4800, after), 1.0e-6f);
    }

    const auto asked = render ({ bundlePath(), input.getFullPathName(), file ("float.wav").getFullPathName(), "--tail",
                                 "0.5", "--float" });
    ASSERT_EQ (asked.exitCode, 0) << asked.output;
    EXPECT_TRUE (asked.output.contains ("32-bit float WAV")) << asked.output;
    const auto floating = readWav (file ("float.wav"));
    EXPECT_TRUE (floating.isFloat);
    EXPECT_EQ (floating.bits, 32u);
    // A tail given by hand sets the length exactly, whatever the plug-in reports: 0.5 s at 48 kHz
    // is 24000 samples, 28800 in all.
    EXPECT_EQ (floating.audio.getNumSamples(), 4800 + 24000);
}

TEST_P (RenderTool, TakesItsOwnSavedStateAndRefusesAnythingElse)
{
    const auto saved = file ("saved.state");
    const auto first = render ({ bundlePath(), input.getFullPathName(), file ("a.wav").getFullPathName(),
                                 "--save-state", saved.getFullPathName() });
    ASSERT_EQ (first.exitCode, 0) << first.output;
    const auto again = render ({ bundlePath(), input.getFullPathName(), file ("b.wav").getFullPathName(), "--state",
                                 saved.getFullPathName() });
    EXPECT_EQ (again.exitCode, 0) << again.output;

    // A ten-byte text, and this plug-in's state as the other format saves it.
    const auto text = file ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not state"));
    const auto lv2State = file ("lv2.state");
    ASSERT_EQ (render ({ bundle().lv2Bundle.getFullPathName(), input.getFullPathName(), file ("c.wav").getFullPathName(),
                         "--save-state", lv2State.getFullPathName() })
                   .exitCode,
               0);
    // Both passes name the same d.wav, and a refusal must leave no output file behind.
    for (const auto& wrong : { text, lv2State })
    {
        const auto refused = render ({ bundlePath(), input.getFullPathName(), file ("d.wav").getFullPathName(), "--state",
                                       wrong.getFullPathName() });
        EXPECT_NE (refused.exitCode, 0) << wrong.getFileName();
        EXPECT_TRUE (refused.output.contains ("is not a state of")) << refused.output;
        EXPECT_FALSE (file ("d.wav").exists()) << wrong.getFileName();
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, RenderTool, testing::ValuesIn (conformance::casesIn (vornel::host::Format::vst3)),
                          conformance::caseName);
