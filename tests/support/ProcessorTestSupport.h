#pragma once

#include "shared/frame/PluginFrame.h"

#include <gtest/gtest.h>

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

// A legacy preset stream: the magic, a version, the two strings (the second is the preset name),
// the skipped integer and the values.
inline juce::MemoryBlock legacyPresetStream (int version, const char* firstString, const char* presetName,
                                             const std::vector<float>& values)
{
    juce::MemoryOutputStream out;
    out.write ("Kelv", 4);
    out.writeInt (version);
    out.writeString (firstString);
    out.writeString (presetName);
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

// The parameters in creation order, as a host lists them, each with its MIDI-learn slot.
inline void expectParameterTable (PluginFrame& p, const std::vector<ParameterRow>& rows)
{
    const auto& all = p.getParameters();
    ASSERT_EQ ((size_t) all.size(), rows.size());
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
        EXPECT_EQ (p.getMidiLearnSlot (row.id), (int) i) << row.id;
    }
}
} // namespace testing_support
