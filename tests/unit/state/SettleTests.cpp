/*
 * Feeds random legacy streams and random host states to three products and checks that the save
 * taken after a restore survives a second restore unchanged. For each product a reference
 * processor supplies the parameter ranges and a state tree, from which both kinds of input are
 * built. Each input goes into a new processor, whose save goes into another new one, and the two
 * saves are compared as text.
 */
#include "plugins/chorus/ChorusProcessor.h"
#include "plugins/compressor/CompressorProcessor.h"
#include "plugins/delay/DelayProcessor.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
struct Product
{
    const char* name;
    std::function<std::unique_ptr<PluginFrame>()> create;
    // Parameter IDs in the order the legacy stream stores its floats; the stream carries no IDs,
    // so position alone decides which parameter a value reaches.
    std::vector<const char*> legacyOrder;
};

const Product products[] = {
    { "chorus", [] { return std::make_unique<VornelChorusAudioProcessor>(); },
      { "Time", "Rate", "Depth", "Feedback", "Mix", "Bypass", "Stereo" } },
    { "delay", [] { return std::make_unique<VornelDelayAudioProcessor>(); },
      { "Time", "Feedback", "Tone", "Spin", "Mix", "Sync", "Bypass", "TapeMode", "PingPong" } },
    { "compressor", [] { return std::make_unique<VornelCompressorAudioProcessor>(); },
      { "Attack", "Release", "Threshold", "Ratio", "Out", "Bypass", "Choke", "Mix" } },
};

juce::MemoryBlock stateOf (PluginFrame& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

juce::String textOf (const juce::MemoryBlock& blob)
{
    // In the form copyXmlToBinary writes, eight bytes come before the XML and a zero byte after
    // it: a 109-byte blob holds 100 bytes of text.
    return blob.getSize() > 9 ? juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9)
                              : juce::String();
}

// A value anywhere in the parameter's range, often one that its steps or its curve do not hold
// exactly, sometimes an end or a value close to one.
float anyValueOf (juce::RangedAudioParameter& parameter, juce::Random& random)
{
    const auto& range = parameter.getNormalisableRange();
    // nextInt (6) gives 0 to 5, so half of the draws take the default case. Over a range of 0 to
    // 100, case 2 stays within about 0.0001 of the start.
    switch (random.nextInt (6))
    {
        case 0: return range.start;
        case 1: return range.end;
        case 2: return range.start + (range.end - range.start) * 1e-6f * random.nextFloat();
        default: return range.start + (range.end - range.start) * random.nextFloat();
    }
}
} // namespace

class Settling : public testing_support::FreshFolders
{
};

// What a restore leaves is what the next save writes, and restoring that changes nothing more:
// from a legacy stream and from a host state, in every product.
TEST_F (Settling, EveryRestoreSettlesInOnePass)
{
    // The fixed seed draws the same values on every run, so a failing round can be repeated.
    juce::Random random (1192);
    for (const auto& product : products)
    {
        auto reference = product.create();
        for (int round = 0; round < 200; ++round)
        {
            juce::MemoryOutputStream legacy;
            legacy.write ("Kelv", 4);
            legacy.writeInt (1);
            // The length is passed because the text has zero bytes inside it: one letter, a zero,
            // six letters and a zero make nine.
            legacy.write ("x\0Settle\0", 9);
            legacy.writeInt (0);
            for (const auto* id : product.legacyOrder)
                legacy.writeFloat (anyValueOf (*dynamic_cast<juce::RangedAudioParameter*> (reference->parameters.getParameter (id)), random));

            auto xml = reference->copyState();
            for (auto child : xml)
                if (auto* parameter = reference->parameters.getParameter (child.getProperty ("id").toString()))
                    child.setProperty ("value", anyValueOf (*parameter, random), nullptr);
            juce::MemoryBlock host;
            if (auto element = xml.createXml())
                juce::AudioProcessor::copyXmlToBinary (*element, host);

            for (const auto& blob : { legacy.getMemoryBlock(), host })
            {
                auto p = product.create();
                p->setStateInformation (blob.getData(), (int) blob.getSize());
                const auto first = stateOf (*p);
                // A new processor, so that nothing left over from the first restore can hide a
                // difference.
                auto again = product.create();
                again->setStateInformation (first.getData(), (int) first.getSize());
                ASSERT_EQ (textOf (stateOf (*again)), textOf (first)) << product.name << " round " << round
                                                    << (&blob == &host ? " (host state)" : " (legacy)");
            }
        }
    }
}
