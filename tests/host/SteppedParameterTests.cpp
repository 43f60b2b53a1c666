// Switches and lists as hosts see them through both formats: declared stepped (VST3 step count;
// LV2 enumeration, toggled and scale points), so that a host offers their steps instead of a
// slider it would automate through every choice in between.

#include "host/ConformanceSupport.h"
#include "support/ExpectedParameters.h"

#include <map>
#include <set>

namespace
{
using conformance::Case;
using vornel::host::Format;

// The names of the stepped parameters in the plug-in's expected table; empty for a plug-in without
// one, which is held to the rule below only.
std::set<juce::String> expectedSteppedNames (const juce::String& title)
{
    std::set<juce::String> names;
    if (const auto* rows = testing_support::expectedParametersOf (title.toStdString()))
        for (const auto& row : *rows)
            if (row.isStepped())
                names.insert (row.name);
    return names;
}

bool showsANumber (const juce::String& text)
{
    return text.containsAnyOf ("0123456789");
}
} // namespace

class SteppedParameters : public conformance::ConformanceTest
{
};

TEST_P (SteppedParameters, SwitchesAndListsAreDeclaredStepped)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const bool known = testing_support::expectedParametersOf (bundle().title.toStdString()) != nullptr;
    const auto stepped = expectedSteppedNames (bundle().title);

    for (auto* p : vornel::host::pluginParameters (*instance))
    {
        const auto name = p->getName (256);
        const auto first = p->getText (0.0f, 256), last = p->getText (1.0f, 256);
        if (known)
        {
            EXPECT_EQ (p->isDiscrete(), stepped.count (name) == 1) << name;
        }
        // A knob shows numbers; words at an end ("Off", "Tape Delay") make a switch or a list.
        if (! showsANumber (first) || ! showsANumber (last))
        {
            EXPECT_TRUE (p->isDiscrete()) << name << " shows \"" << first << "\" and \"" << last << "\"";
        }
        if (! p->isDiscrete())
            continue;

        const int steps = p->getNumSteps();
        ASSERT_GE (steps, 2) << name;
        ASSERT_LE (steps, 1000) << name;
        // VST3 has no boolean flag: a step count of one makes a toggle there.
        if (! isVst3())
        {
            EXPECT_EQ (p->isBoolean(), steps == 2) << name;
        }

        // Each step has a text of its own and is taken as given.
        juce::StringArray texts;
        for (int i = 0; i < steps; ++i)
        {
            const auto value = (float) i / (float) (steps - 1);
            texts.addIfNotAlreadyThere (p->getText (value, 256));
            p->setValueNotifyingHost (value);
            EXPECT_NEAR (p->getValue(), value, 1.0e-4f) << name << " step " << i;
        }
        EXPECT_EQ (texts.size(), steps) << name << ": " << texts.joinIntoString ("|");
    }
}

// What a VST3 host shows at each step, an LV2 host shows too: the scale points sit at the steps.
class SteppedParametersInBothFormats : public conformance::ConformanceTest
{
};

TEST_P (SteppedParametersInBothFormats, ShowTheSameSteps)
{
    juce::String error;
    auto vst3 = load();
    auto lv2 = harness.load (bundle(), Format::lv2, 44100.0, 512, error);
    ASSERT_NE (vst3, nullptr);
    ASSERT_NE (lv2, nullptr) << error;

    std::map<juce::String, juce::AudioProcessorParameter*> lv2ByName;
    for (auto* p : vornel::host::pluginParameters (*lv2))
        lv2ByName[p->getName (256)] = p;

    for (auto* p : vornel::host::pluginParameters (*vst3))
    {
        const auto name = p->getName (256);
        ASSERT_EQ (lv2ByName.count (name), 1u) << name;
        auto* other = lv2ByName[name];
        EXPECT_EQ (other->isDiscrete(), p->isDiscrete()) << name;
        EXPECT_EQ (other->isBoolean(), p->isDiscrete() && p->getNumSteps() == 2) << name;
        if (! p->isDiscrete() || ! other->isDiscrete())
            continue;
        ASSERT_EQ (other->getNumSteps(), p->getNumSteps()) << name;
        for (int i = 0; i < p->getNumSteps(); ++i)
        {
            const auto value = (float) i / (float) (p->getNumSteps() - 1);
            EXPECT_EQ (other->getText (value, 256), p->getText (value, 256)) << name << " step " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Bundles, SteppedParameters, testing::ValuesIn (conformance::allCases()), conformance::caseName);
INSTANTIATE_TEST_SUITE_P (Bundles, SteppedParametersInBothFormats,
                          testing::ValuesIn (conformance::casesIn (vornel::host::Format::vst3)), conformance::caseName);
