// Every built plug-in in a real DAW: headless Ardour 7 (its Lua session tool on the dummy
// backend, its VST3 scanner and its command-line export) records noise on a stereo track,
// inserts the plug-in, sets a parameter, saves, and renders each saved snapshot in a new process.
// Each case runs in its own home folder, where the build's bundles are the only ones installed.

#include "host/ConformanceSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <map>

#ifndef VORNEL_ARDOUR_LUA
 #define VORNEL_ARDOUR_LUA "ardour7-lua"
#endif
#ifndef VORNEL_ARDOUR_EXPORT
 #define VORNEL_ARDOUR_EXPORT "ardour7-export"
#endif
#ifndef VORNEL_ARDOUR_VST3_SCANNER
 #define VORNEL_ARDOUR_VST3_SCANNER "/usr/lib/ardour7/ardour-vst3-scanner"
#endif

namespace
{
using conformance::Case;
using vornel::host::Format;

constexpr double sampleRate = 48000.0;
constexpr int timeoutMs = 120000;
constexpr int exportTimeoutMs = 40000; // a render of a second takes seconds, even on a loaded machine

struct Run
{
    bool started = false;
    int exitCode = -1;
    juce::String output;
};

// How Ardour offers one control, as the session script reports it.
struct ArdourControl
{
    double value = 0.0, lower = 0.0, upper = 1.0;
    bool toggled = false, enumeration = false, integerStep = false;
    int steps = 0;
    bool stepped() const { return toggled || enumeration || integerStep || steps > 1; }
};

std::map<juce::String, ArdourControl> controlsIn (const juce::String& output)
{
    std::map<juce::String, ArdourControl> controls;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        if (! line.startsWith ("vornel:\tcontrol\t"))
            continue;
        const auto f = juce::StringArray::fromTokens (line, "\t", {});
        if (f.size() < 10)
            continue;
        controls[f[2]] = { f[3].getDoubleValue(), f[4].getDoubleValue(), f[5].getDoubleValue(),
                           f[6] == "1", f[7] == "1", f[8] == "1", f[9].getIntValue() };
    }
    return controls;
}

juce::String describe (const Run& run)
{
    if (! run.started)
        return "it did not start";
    return "exit " + juce::String (run.exitCode) + ":\n" + run.output.getLastCharacters (4000);
}

// One case's home folder: Ardour's configuration and caches, the plug-ins' settings, and the copies
// of the build's bundles that Ardour finds.
class ArdourHome
{
public:
    ArdourHome()
        : folder (juce::File::createTempFile ("vornel-ardour"))
    {
        folder.createDirectory();
    }
    ~ArdourHome() { folder.deleteRecursively(); }

    juce::File home() const { return folder.getChildFile ("home"); }
    juce::File session() const { return folder.getChildFile ("session"); }
    juce::File render (const char* snapshot) const { return folder.getChildFile (juce::String (snapshot) + ".wav"); }

    // A process in this home, with the home's folders in its environment. Its output goes to a
    // log file (a pipe nobody reads while the test waits for another process would stall it).
    // The shell execs the program, so that a kill after a timeout reaches it; JUCE reports a
    // crash as exit 0, so each step is also judged by what it leaves (a last line, a file).
    // A configuration folder of its own keeps processes that run together from writing the same
    // files (Ardour's, and the plug-in's settings).
    std::unique_ptr<juce::ChildProcess> start (juce::StringArray command, const juce::File& log,
                                               const juce::File& config = {}) const
    {
        const auto h = home().getFullPathName();
        const auto configPath = config == juce::File() ? h + "/.config" : config.getFullPathName();
        juce::StringArray full { "sh", "-c", "exec \"$@\" > \"$0\" 2>&1", log.getFullPathName(),
                                 "env", "HOME=" + h, "XDG_CONFIG_HOME=" + configPath,
                                 "XDG_DATA_HOME=" + h + "/.local/share", "XDG_CACHE_HOME=" + h + "/.cache",
                                 "XDG_DOCUMENTS_DIR=" + h + "/Documents", "LV2_PATH=" + h + "/.lv2:/usr/lib/lv2",
                                 "LD_LIBRARY_PATH=/usr/lib/ardour7" };
        full.addArray (command);
        auto process = std::make_unique<juce::ChildProcess>();
        if (! process->start (full, 0))
            return {};
        return process;
    }

    static Run finish (juce::ChildProcess* process, const juce::File& log, int timeout = timeoutMs)
    {
        Run run;
        if (process == nullptr)
            return run;
        run.started = true;
        if (process->waitForProcessToFinish (timeout))
            run.exitCode = (int) process->getExitCode();
        else
            process->kill();
        run.output = log.loadFileAsString();
        return run;
    }

    juce::File log (const juce::String& name) const { return folder.getChildFile (name + ".log"); }

    Run run (const juce::String& name, juce::StringArray command) const
    {
        return finish (start (std::move (command), log (name)).get(), log (name));
    }

    // Copies a bundle into the home's plug-in folder, dated an hour back: Ardour trusts its VST3
    // scan only for a plug-in older than the scan.
    bool install (const juce::File& bundle, const char* folderName) const
    {
        const auto target = home().getChildFile (folderName).getChildFile (bundle.getFileName());
        if (! target.getParentDirectory().createDirectory() || ! bundle.copyDirectoryTo (target))
            return false;
        const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
        for (const auto& entry : juce::RangedDirectoryIterator (target, true, "*", juce::File::findFilesAndDirectories))
            entry.getFile().setLastModificationTime (anHourAgo);
        target.setLastModificationTime (anHourAgo);
        return true;
    }

private:
    juce::File folder;
};

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float worst = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = from; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

// The correlation of the first channel of y with x delayed by lag samples.
double correlation (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& y, int lag)
{
    double sum = 0.0;
    for (int i = lag; i < std::min (x.getNumSamples(), y.getNumSamples()); ++i)
        sum += (double) x.getSample (0, i - lag) * y.getSample (0, i);
    return sum;
}

// A transport rolling at Ardour's default tempo, so tempo-synced settings act as they do there.
class RollingPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature {});
        info.setIsPlaying (true);
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / sampleRate);
        info.setPpqPosition ((double) position / sampleRate * 2.0);
        return info;
    }

    juce::int64 position = 0;
};

// A second of the test signal through a fresh VST3 instance, with one parameter set first (none: -1).
juce::AudioBuffer<float> renderThrough (vornel::host::Harness& harness, const Case& c, int parameterIndex, float value)
{
    juce::String error;
    auto instance = harness.load (c.bundle, Format::vst3, sampleRate, 256, error);
    if (instance == nullptr)
        return {};
    RollingPlayHead playHead;
    instance->setPlayHead (&playHead);
    auto parameters = vornel::host::pluginParameters (*instance);
    juce::AudioBuffer<float> result (2, (int) sampleRate), block (2, 256);
    juce::MidiBuffer midi;
    conformance::TestSignal signal (sampleRate);
    for (int start = 0; start + 256 <= result.getNumSamples(); start += 256)
    {
        if (start == 0 && parameterIndex >= 0)
            parameters[parameterIndex]->setValueNotifyingHost (value);
        signal.fill (block, 256);
        playHead.position = start;
        instance->processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            result.copyFrom (ch, start, block, ch, 0, 256);
    }
    return result;
}

struct Choice
{
    juce::String name;
    float fraction = 0.0f;
};

// The first continuous parameter that changes the sound when moved well away from its default,
// judged through the VST3 (both formats name the parameters alike; JUCE's LV2 host is slow to load).
Choice audibleParameter (vornel::host::Harness& harness, const Case& c)
{
    juce::String error;
    auto instance = harness.load (c.bundle, Format::vst3, sampleRate, 256, error);
    if (instance == nullptr)
        return {};
    const auto reference = renderThrough (harness, c, -1, 0.0f);
    const auto parameters = vornel::host::pluginParameters (*instance);
    for (int i = 0; i < parameters.size(); ++i)
    {
        if (parameters[i]->isDiscrete() || parameters[i]->isBoolean())
            continue;
        const float fraction = parameters[i]->getDefaultValue() < 0.5f ? 0.85f : 0.15f;
        if (maxDifference (renderThrough (harness, c, i, fraction), reference) > 1.0e-4f)
            return { parameters[i]->getName (256), fraction };
    }
    return {};
}
} // namespace

class ArdourSession : public conformance::ConformanceTest
{
};

TEST_P (ArdourSession, ScansInsertsKeepsItsStateAndFollowsTheBypass)
{
    const auto& c = GetParam();
    const bool vst3 = c.format == Format::vst3;
    ASSERT_TRUE (juce::File (VORNEL_ARDOUR_VST3_SCANNER).existsAsFile())
        << "Ardour 7 is not installed (scripts/install-deps.sh installs it with the test packages)";

    juce::String error;
    auto reference = harness.load (c.bundle, Format::vst3, sampleRate, 256, error);
    ASSERT_NE (reference, nullptr) << error;
    const int latency = reference->getLatencySamples();
    std::map<juce::String, juce::AudioProcessorParameter*> ownParameters;
    for (auto* p : vornel::host::pluginParameters (*reference))
        ownParameters[p->getName (256)] = p;

    const auto choice = audibleParameter (harness, c);
    ASSERT_TRUE (choice.name.isNotEmpty()) << "no continuous parameter of " << c.bundle.title << " changes its sound";
    // The value the plug-in keeps for that setting, as a restore shows it: a parameter with an
    // interval takes its nearest step.
    ownParameters[choice.name]->setValueNotifyingHost (choice.fraction);
    juce::MemoryBlock savedReference;
    reference->getStateInformation (savedReference);
    auto restored = harness.load (c.bundle, Format::vst3, sampleRate, 256, error);
    ASSERT_NE (restored, nullptr) << error;
    restored->setStateInformation (savedReference.getData(), (int) savedReference.getSize());
    auto* restoredParameter = vornel::host::findParameter (*restored, choice.name);
    ASSERT_NE (restoredParameter, nullptr);
    const double kept = restoredParameter->getValue();

    ArdourHome home;
    const auto& bundle = vornel::host::bundleFile (c.bundle, c.format);
    ASSERT_TRUE (home.install (bundle, vst3 ? ".vst3" : ".lv2"));
    if (vst3)
    {
        const auto scan = home.run ("scan", { VORNEL_ARDOUR_VST3_SCANNER, "-f",
                                      home.home().getChildFile (".vst3").getChildFile (bundle.getFileName()).getFullPathName() });
        ASSERT_EQ (scan.exitCode, 0) << "the VST3 scan fails, " << describe (scan);
    }

    // A VST3 is named by its title, an LV2 by its URI.
    juce::PluginDescription description;
    ASSERT_TRUE (harness.describe (c.bundle, c.format, description).wasOk());
    const auto id = vst3 ? c.bundle.title : description.fileOrIdentifier;
    const auto script = juce::File (VORNEL_SOURCE_DIR).getChildFile ("tests/ardour/session.lua").getFullPathName();
    const auto session = home.session().getFullPathName();

    const juce::StringArray recordCommand { VORNEL_ARDOUR_LUA, script, "record", session, id, vst3 ? "VST3" : "LV2",
                                            choice.name, juce::String (choice.fraction) };
    auto recorded = home.run ("record", recordCommand);
    // Ardour's session tool has been seen to give up now and then on a loaded machine before the
    // plug-in is even inserted: once more from a fresh session; a plug-in it fails on every time
    // still fails.
    if (! (recorded.exitCode == 0 && recorded.output.contains ("vornel:\tdone")))
    {
        home.session().deleteRecursively();
        recorded = home.run ("record", recordCommand);
    }
    ASSERT_TRUE (recorded.exitCode == 0 && recorded.output.contains ("vornel:\tdone")) << describe (recorded);
    const auto reloaded = home.run ("reload", { VORNEL_ARDOUR_LUA, script, "reload", session });
    ASSERT_TRUE (reloaded.exitCode == 0 && reloaded.output.contains ("vornel:\tdone")) << describe (reloaded);

    // Each snapshot renders in its own process, a reload of the saved session; each from its own
    // copy of the session folder, since Ardour writes into the folder of a session it loads.
    // "wet" renders twice: how far two renders of one saved session agree is what a reload can
    // be held to (Ardour starts an export after as many blocks as its loading took, so a freely
    // running LFO can start the render at another phase).
    const std::pair<const char*, const char*> snapshots[] = { { "dry", "dry" }, { "default", "default" },
                                                              { "wet", "wet" }, { "wet-again", "wet" },
                                                              { "bypassed", "bypassed" }, { "resaved", "resaved" } };
    std::vector<std::unique_ptr<juce::ChildProcess>> exports;
    std::vector<juce::StringArray> commands;
    std::vector<juce::File> configs;
    for (const auto& [label, snapshot] : snapshots)
    {
        const auto copy = home.session().getSiblingFile (juce::String ("session-") + label);
        const auto config = home.session().getSiblingFile (juce::String ("config-") + label);
        ASSERT_TRUE (home.session().copyDirectoryTo (copy));
        ASSERT_TRUE (home.home().getChildFile (".config").copyDirectoryTo (config));
        commands.push_back ({ VORNEL_ARDOUR_EXPORT, "-b", "float", "-o", home.render (label).getFullPathName(),
                              copy.getFullPathName(), snapshot });
        configs.push_back (config);
        exports.push_back (home.start (commands.back(), home.log (label), config));
    }
    std::map<juce::String, juce::AudioBuffer<float>> renders;
    for (size_t i = 0; i < exports.size(); ++i)
    {
        // On a loaded machine Ardour's export has been seen to stall for good now and then,
        // whatever it renders: one that stalls runs again, up to twice, and a plug-in that stalls
        // it every time still fails.
        const auto* label = snapshots[i].first;
        const auto log = home.log (label);
        auto run = ArdourHome::finish (exports[i].get(), log, exportTimeoutMs);
        for (int retry = 0; retry < 2 && run.exitCode == -1 && run.started; ++retry)
            run = ArdourHome::finish (home.start (commands[i], log, configs[i]).get(), log, exportTimeoutMs);
        ASSERT_EQ (run.exitCode, 0) << "the export of " << label << " fails, " << describe (run);
        renders[label] = readWav (home.render (label));
        ASSERT_GT (renders[label].getNumSamples(), (int) sampleRate / 2) << label;
    }
    const auto& dry = renders["dry"];

    // Ardour's own on/off switch drives the plug-in's bypass, which keeps its latency. An insert
    // that a session loads switched off fades to its bypass over the first blocks (Ardour's
    // declick, under 0.1 s); from then on the bypass passes the input bit for bit.
    EXPECT_EQ (maxDifference (renders["bypassed"], dry, (int) sampleRate / 5), 0.0f) << "latency " << latency;
    EXPECT_GT (maxDifference (renders["wet"], renders["default"]), 1.0e-4f) << choice.name << " makes no difference in Ardour";
    const float repeatDifference = maxDifference (renders["wet-again"], renders["wet"]);
    const float reloadTolerance = std::max (1.0e-6f, 2.0f * repeatDifference);
    if (maxDifference (renders["resaved"], renders["wet"]) >= reloadTolerance)
    {
        // The render that happened to start at another block than its neighbours gets one more
        // run alone; a reload that lost the state differs every time.
        const size_t resaved = std::size (snapshots) - 1;
        const auto run = ArdourHome::finish (home.start (commands[resaved], home.log ("resaved"), configs[resaved]).get(),
                                             home.log ("resaved"), exportTimeoutMs);
        ASSERT_EQ (run.exitCode, 0) << "the export of resaved fails, " << describe (run);
        renders["resaved"] = readWav (home.render ("resaved"));
    }
    EXPECT_LT (maxDifference (renders["resaved"], renders["wet"]), reloadTolerance)
        << "a reloaded session sounds otherwise (two renders of the saved one differ by " << repeatDifference << ")";
    if (latency > 0)
    {
        EXPECT_GT (correlation (dry, renders["wet"], 0), correlation (dry, renders["wet"], latency))
            << "Ardour does not compensate the latency of " << latency << " samples";
    }

    // Ardour offers a stepped parameter as stepped and a continuous one as continuous. Ardour 7.3
    // offers every LV2 property as a plain slider whatever it declares: the host tests read the
    // LV2 declarations through JUCE's LV2 host instead.
    const auto before = controlsIn (recorded.output), after = controlsIn (reloaded.output);
    ASSERT_FALSE (before.empty());
    for (const auto& [name, parameter] : ownParameters)
    {
        const auto found = before.find (name);
        ASSERT_NE (found, before.end()) << "Ardour lists no control " << name;
        if (vst3)
        {
            EXPECT_EQ (found->second.stepped(), parameter->isDiscrete()) << name;
        }
    }

    // Ardour 7 reads JUCE's LV2 parameters back as 0; the sound above judged them.
    if (vst3)
    {
        const auto& set = before.at (choice.name);
        ASSERT_EQ (after.count (choice.name), 1u);
        EXPECT_NEAR (after.at (choice.name).value, set.lower + kept * (set.upper - set.lower), 1.0e-4)
            << choice.name << " after a reload";
        for (const auto& [name, control] : before)
        {
            if (after.count (name) == 0 || name == "Bypass" || name == choice.name)
                continue;
            EXPECT_NEAR (after.at (name).value, control.value, 1.0e-4) << name << " after a reload";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, ArdourSession, testing::ValuesIn (conformance::allCases()), conformance::caseName);
