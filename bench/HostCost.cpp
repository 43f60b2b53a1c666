// What a plug-in costs as a host runs it: the built bundles loaded through the project's host
// harness, each beside its engine run alone, and any other LV2 or VST3 plug-in named on the
// command line beside the Vornel plug-in it is compared with. All of them process the same
// stereo noise at their default settings, in interleaved rounds; the figures are medians of the
// rounds, in ns per stereo frame.
//
//   vornel-host-cost [--rate 48000] [--block 512] [--seconds 2] [--rounds 7]
//                    [--peer "<ours>|<label>|<LV2 URI or .vst3 bundle>"]...
//
// <ours> is "chorus", "delay" or "compressor": the Vornel plug-in the peer is compared with.

#include "plugins/chorus/engine/ChorusEngine.h"
#include "plugins/compressor/engine/CompressorEngine.h"
#include "plugins/delay/engine/DelayEngine.h"
#include "tools/harness/HostHarness.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <random>

namespace
{
// One row of the printed table: something that can process a block, with the timings gathered for
// it. The unique_ptr makes it move-only, so rows are moved into the vector.
struct Runner
{
    juce::String ours;  // which Vornel plug-in the row belongs to or is compared with
    juce::String label; // as printed
    juce::String kind;  // "engine", "VST3", "LV2" or "peer"
    // An engine row's function shares ownership of its engine; a plug-in row's function only
    // borrows a raw pointer to the instance below, so the two must stay in the same Runner.
    std::function<void(juce::AudioBuffer<float>&, juce::MidiBuffer&)> process;
    // Null for engine rows, which play() takes to mean a plain two-channel buffer.
    std::unique_ptr<juce::AudioPluginInstance> instance;
    // One ns-per-frame figure for each timed round; the warm-up pass adds none.
    std::vector<double> rounds;
};

// The engines at the parameters' defaults, as the processors' callbacks set them.
template <typename Engine>
std::function<void(juce::AudioBuffer<float>&, juce::MidiBuffer&)> engineRunner(std::shared_ptr<Engine> engine)
{
    // The engine is captured as a shared_ptr because std::function needs a copyable callable; the
    // closure keeps it alive after the factory returns.
    return [engine](juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
        // No plug-in wrapper surrounds the engine here to set the denormal mode, so it is set for
        // each block, inside the timed call.
        const juce::ScopedNoDenormals noDenormals;
        engine->process(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
    };
}

// The values in these three factories are written out by hand. If a parameter's default changes,
// they must follow, or the wrapper figure would subtract an engine running at other settings.
std::shared_ptr<ChorusEngine> defaultChorus(double rate)
{
    auto e = std::make_shared<ChorusEngine>();
    e->prepare(rate);
    e->timeMs = 2.96f;
    e->rateHz = 0.41f;
    e->depth = 0.6f;
    e->feedback = 0.0f;
    e->mix = 0.5f;
    return e;
}

std::shared_ptr<DelayEngine> defaultDelay(double rate)
{
    auto e = std::make_shared<DelayEngine>();
    e->prepare(rate);
    e->setTime(500.0f);
    e->setFeedback(56.0f);
    e->setTone(64.0f);
    e->setSpin(0.0f);
    e->setMix(50.0f);
    e->setSync(0.0f);
    e->setBypass(1.0f);
    e->setDelayType(0);
    e->setPingPong(0.0f);
    return e;
}

std::shared_ptr<CompressorEngine> defaultCompressor(double rate)
{
    auto e = std::make_shared<CompressorEngine>();
    e->prepare(rate);
    e->attackMs = 1.0f;
    e->releaseMs = 100.0f;
    e->thresholdDb = -30.0f;
    e->ratioAmount = 0.5f;
    // 12 - 0.18 * 50 = 3 dB.
    e->chokeDb = 12.0f - 0.18f * 50.0f;
    e->outDb = 0.0f;
    e->mix = 1.0f;
    return e;
}

// A peer: a .vst3 bundle, or the URI of an LV2 plug-in found on the LV2 search path.
std::unique_ptr<juce::AudioPluginInstance> loadPeer(vornel::host::Harness& harness, const juce::String& where,
                                                    double rate, int block, juce::String& error)
{
    // The suffix, in either case, decides the route: a .vst3 path goes through the harness, and
    // anything else is taken as an LV2 URI.
    if (where.endsWithIgnoreCase(".vst3"))
        return harness.load(juce::File(where), rate, block, error);
    for (auto* format : harness.formats.getFormats())
    {
        if (format->getName() != "LV2")
            continue;
        const auto uris = format->searchPathsForPlugins(format->getDefaultLocationsToSearch(), false, false);
        // Leaving the loop leads to the "no LV2 plug-in" message at the end, whereas a failed
        // creation further down returns at once and keeps the error that the format manager wrote.
        if (!uris.contains(where))
            break;
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, where);
        if (found.isEmpty())
            break;
        auto instance = harness.formats.createPluginInstance(*found.getFirst(), rate, block, error);
        if (instance == nullptr)
            return nullptr;
        // Ask for one stereo bus each way, so a peer does the same work as our plug-ins. If it
        // refuses, all its buses are enabled instead, and play() widens its buffer to fit.
        juce::AudioProcessor::BusesLayout stereo;
        stereo.inputBuses.add(juce::AudioChannelSet::stereo());
        stereo.outputBuses.add(juce::AudioChannelSet::stereo());
        if (!instance->setBusesLayout(stereo))
            instance->enableAllBuses();
        // Comes after the layout is chosen, since a JUCE processor's buses must not change once it
        // is prepared.
        instance->prepareToPlay(rate, block);
        return instance;
    }
    error = "no LV2 plug-in " + where + " on the search path";
    return nullptr;
}

// Takes a copy, so sorting leaves the caller's rounds in order. Seven values give the fourth
// smallest; an even count gives the upper of the middle two, so four values give the third.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

int fail(const juce::String& message)
{
    std::cerr << "vornel-host-cost: " << message << std::endl;
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    // Declared first so that it is destroyed last: JUCE's message manager has to outlive every
    // plug-in instance.
    juce::ScopedJuceInitialiser_GUI juceInit;

    double rate = 48000.0;
    int block = 512;
    double seconds = 2.0;
    int rounds = 7;
    juce::StringArray peers;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        // An option given last without its value matches no branch below and is reported as
        // unknown.
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" && hasValue)
            rate = juce::String(argv[++i]).getDoubleValue();
        else if (arg == "--block" && hasValue)
            block = juce::String(argv[++i]).getIntValue();
        else if (arg == "--seconds" && hasValue)
            seconds = juce::String(argv[++i]).getDoubleValue();
        else if (arg == "--rounds" && hasValue)
            rounds = juce::String(argv[++i]).getIntValue();
        else if (arg == "--peer" && hasValue)
            peers.add(juce::String::fromUTF8(argv[++i]));
        else
            return fail("unknown argument " + arg);
    }
    // Text that is not a number parses as 0 and is refused here for each of the four. The negated
    // comparisons also turn away NaN.
    if (!(rate >= 8000.0 && rate <= 384000.0) || block < 1 || block > 8192 || !(seconds > 0.0) || rounds < 1)
        return fail("rate, block, seconds or rounds out of range");

    // Must stay above runners: locals are destroyed in reverse, so the instances go before the
    // harness that loaded them.
    vornel::host::Harness harness;
    std::vector<Runner> runners;
    const auto addInstance = [&](const juce::String& ours, const juce::String& label, const juce::String& kind,
                                 std::unique_ptr<juce::AudioPluginInstance> instance) {
        // Taken before the move. The instance stays at the same address when its unique_ptr moves,
        // so the pointer survives the vector growing.
        auto* raw = instance.get();
        Runner r { ours, label, kind, [raw](juce::AudioBuffer<float>& b, juce::MidiBuffer& m) { raw->processBlock(b, m); },
                   std::move(instance), {} };
        runners.push_back(std::move(r));
    };

    for (const auto& bundle : vornel::host::builtBundles())
    {
        // The last word of the title in lower case: a title ending in "Chorus" gives "chorus", the
        // key that the results are grouped by.
        const auto ours = bundle.title.fromLastOccurrenceOf(" ", false, false).toLowerCase();
        if (ours == "chorus")
            runners.push_back({ ours, bundle.title, "engine", engineRunner(defaultChorus(rate)), nullptr, {} });
        else if (ours == "delay")
            runners.push_back({ ours, bundle.title, "engine", engineRunner(defaultDelay(rate)), nullptr, {} });
        else if (ours == "compressor")
            runners.push_back({ ours, bundle.title, "engine", engineRunner(defaultCompressor(rate)), nullptr, {} });
        else
            continue;
        // One of our own bundles failing to load ends the run, while a peer that fails is only
        // left out.
        for (auto format : { vornel::host::Format::lv2, vornel::host::Format::vst3 })
        {
            juce::String error;
            auto instance = harness.load(bundle, format, rate, block, error);
            if (instance == nullptr)
                return fail(bundle.title + " " + vornel::host::formatName(format) + ": " + error);
            addInstance(ours, bundle.title, vornel::host::formatName(format), std::move(instance));
        }
    }
    if (runners.empty())
        return fail("this build made none of the chorus, delay and compressor bundles");

    for (const auto& peer : peers)
    {
        juce::StringArray parts;
        // The empty quote set keeps quotation marks as ordinary text. A label containing "|" would
        // make more than three parts and be refused.
        parts.addTokens(peer, "|", "");
        if (parts.size() != 3)
            return fail("a peer is \"<ours>|<label>|<LV2 URI or .vst3 bundle>\", not " + peer);
        juce::String error;
        auto instance = loadPeer(harness, parts[2], rate, block, error);
        if (instance == nullptr)
        {
            std::cerr << "vornel-host-cost: left out " << parts[1] << ": " << error << std::endl;
            continue;
        }
        addInstance(parts[0], parts[1], "peer", std::move(instance));
    }

    // The same noise for everyone, a block at a time, played round.
    const int frames = static_cast<int>(seconds * rate) / block * block;
    // The length is rounded down to whole blocks, so play() never reads past the end: 2 s at 48000
    // Hz in blocks of 512 is 187 blocks, or 95744 frames.
    juce::AudioBuffer<float> source(2, frames);
    // The fixed seed repeats the signal from run to run, so figures from separate runs can be
    // compared.
    std::mt19937 rng(5);
    std::normal_distribution<float> gauss(0.0f, 0.25f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            source.setSample(c, i, gauss(rng));

    juce::MidiBuffer midi;
    // Plays the whole source once through a runner and returns its mean ns per frame. Nothing is
    // reset between calls, so state carries over from the warm-up into the rounds.
    const auto play = [&](Runner& r) {
        // processBlock gets one buffer for both input and output, so it needs as many channels as
        // the larger side.
        const int channels = r.instance != nullptr ? std::max(2, std::max(r.instance->getTotalNumInputChannels(),
                                                                           r.instance->getTotalNumOutputChannels()))
                                                   : 2;
        juce::AudioBuffer<float> buffer(channels, block);
        double elapsed = 0.0;
        for (int start = 0; start < frames; start += block)
        {
            // Processing is in place, so the last block's output is still here; channels beyond
            // the first two must go in silent.
            buffer.clear();
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, source, c, start, block);
            // A plug-in may have left MIDI output in the buffer, which would otherwise be its
            // input for the next block.
            midi.clear();
            // Only the process call lies between the clock readings; clearing and copying are left
            // out.
            const auto t0 = std::chrono::steady_clock::now();
            r.process(buffer, midi);
            elapsed += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        }
        return elapsed / frames;
    };

    for (auto& r : runners) // warm-up: smoothers settled, caches filled
        play(r);
    // Each round starts one runner later, so that no one always follows the same neighbour.
    for (int round = 0; round < rounds; ++round)
        for (size_t k = 0; k < runners.size(); ++k)
        {
            // With nine runners, round 0 runs 0 to 8 and round 1 runs 1 to 8, then 0.
            auto& r = runners[(k + static_cast<size_t>(round)) % runners.size()];
            r.rounds.push_back(play(r));
        }

    std::printf("%.0f Hz, blocks of %d, %.1f s of stereo noise, medians of %d interleaved rounds (ns per stereo frame)\n",
                rate, block, seconds, rounds);
    for (const juce::String ours : { "chorus", "delay", "compressor" })
    {
        // Both baselines are found before any row is printed, and stay 0 if there is no such row;
        // a peer's ratio is then printed as 0.00 instead of dividing by zero.
        double engine = 0.0, lv2 = 0.0;
        for (auto& r : runners)
            if (r.ours == ours && r.kind == "engine")
                engine = median(r.rounds);
        for (auto& r : runners)
            if (r.ours == ours && r.kind == "LV2")
                lv2 = median(r.rounds);
        for (auto& r : runners)
        {
            if (r.ours != ours)
                continue;
            const double m = median(r.rounds);
            // For example, an engine at 30.0 and its LV2 build at 40.0 give a wrapper cost of
            // 10.0, and a peer at 60.0 prints 1.50 x ours. Timing noise can make a small wrapper
            // cost negative.
            if (r.kind == "engine")
                std::printf("  %-34s %-6s %8.1f\n", r.label.toRawUTF8(), "engine", m);
            else if (r.kind != "peer")
                std::printf("  %-34s %-6s %8.1f   engine %5.1f, wrapper %5.1f\n", r.label.toRawUTF8(), r.kind.toRawUTF8(),
                            m, engine, m - engine);
            else
                std::printf("  %-34s %-6s %8.1f   %.2f x ours (LV2)\n", r.label.toRawUTF8(), "peer", m,
                            lv2 > 0.0 ? m / lv2 : 0.0);
        }
    }
    return 0;
}
