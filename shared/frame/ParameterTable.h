#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace vornel
{
// One parameter of a plug-in as hosts, presets and old preset streams see it. A plug-in's table
// lists its rows in the order hosts list the parameters (also the order of the MIDI-learn slots);
// the frame creates the parameters from it, and the processor only adds which engine value each
// one feeds.
struct ParameterRow
{
    enum Kind
    {
        plain,   // a knob
        stepped, // a switch or a list: hosts offer its steps (the range's interval)
        meta,    // a switch whose change may change others; stepped when its range has an interval
        trigger  // a momentary 0..1 button: its callback runs on a press, never on a restore
    };

    Kind kind;
    juce::String id;
    juce::String name;
    juce::String label; // "Bool" gives the parameter no MIDI-learn slot
    juce::NormalisableRange<float> range;
    float defaultValue;
    std::function<juce::String (float, int)> valueToText; // empty: JUCE's text for the range's interval
    int legacyPosition;                                    // the value's index in a legacy preset stream
    std::function<float (const juce::String&)> textToValue = {}; // empty: the text read as a number
};

// The legacyPosition of a parameter that legacy preset streams do not carry.
constexpr int notInLegacyStream = -1;

using ParameterTable = std::vector<ParameterRow>;

// The IDs that a legacy preset stream carries, in stream order.
std::vector<juce::String> legacyStreamOrder (const ParameterTable& table);
} // namespace vornel
