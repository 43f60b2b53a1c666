#pragma once

#include "shared/frame/PluginFrame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// What the processor tests share: parameter access and the check of a parameter table.
namespace testing_support
{
inline juce::RangedAudioParameter& param (PluginFrame& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

inline void setPlain (PluginFrame& p, const char* id, float plain)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}

// A legacy preset stream: the magic, a version, a first string, the preset name, the reserved
// word, then the floats in the plug-in's legacy order.
inline juce::MemoryBlock legacyStream (std::initializer_list<float> values, const char* name = "Lead", int version = 1)
{
    juce::MemoryOutputStream out;
    out.write ("Kelv", 4);
    out.writeInt (version);
    out.write ("x", 2);
    out.write (name, std::strlen (name) + 1);
    out.writeInt (0);
    for (float v : values)
        out.writeFloat (v);
    return out.getMemoryBlock();
}

struct ParameterRow
{
    const char* id;
    const char* name;
    const char* label;
    const char* defaultText;
    float start, end;
};

// The parameters in creation order, as a host lists them, each with its MIDI-learn slot (the
// slots count the parameters in order, leaving out those labelled "Bool").
inline void expectParameterTable (PluginFrame& p, const std::vector<ParameterRow>& rows)
{
    const auto& all = p.getParameters();
    ASSERT_EQ ((size_t) all.size(), rows.size());
    int slot = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), row.label);
        EXPECT_EQ (ranged->getCurrentValueAsText(), row.defaultText) << row.id;
        EXPECT_EQ (ranged->getNormalisableRange().start, row.start) << row.id;
        EXPECT_EQ (ranged->getNormalisableRange().end, row.end) << row.id;
        EXPECT_EQ (p.getMidiLearnSlot (row.id), juce::String (row.label) == "Bool" ? -1 : slot++) << row.id;
    }
}
} // namespace testing_support
