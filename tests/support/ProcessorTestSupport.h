#pragma once

#include "shared/frame/PluginFrame.h"
#include "support/ExpectedParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The parameters in creation order, as a host lists them, held to the plug-in's expected rows:
// ID, name, label, range, default and the texts there and at both ends, steps and meta flag, the
// MIDI-learn slot (the slots count the parameters in order, leaving out those labelled "Bool") and
// the order of the legacy preset stream.
inline void expectParameterTable (PluginFrame& p)
{
    const auto* rows = expectedParametersOf (p.getName().toStdString());
    ASSERT_NE (rows, nullptr) << p.getName();
    const auto& all = p.getParameters();
    ASSERT_EQ ((size_t) all.size(), rows->size());
    int slot = 0;
    std::vector<juce::String> legacyOrder;
    for (size_t i = 0; i < rows->size(); ++i)
    {
        const auto& row = (*rows)[i];
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), juce::String (row.id));
        EXPECT_EQ (ranged->getName (100), juce::String (row.name));
        EXPECT_EQ (ranged->getLabel(), juce::String (row.label)) << row.id;
        EXPECT_EQ (ranged->getCurrentValueAsText(), juce::String (row.atDefault)) << row.id;
        EXPECT_EQ (ranged->getText (0.0f, 100), juce::String (row.atStart)) << row.id;
        EXPECT_EQ (ranged->getText (1.0f, 100), juce::String (row.atEnd)) << row.id;
        EXPECT_EQ (ranged->getNormalisableRange().start, row.start) << row.id;
        EXPECT_EQ (ranged->getNormalisableRange().end, row.end) << row.id;
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue,
                     1.0e-5f * std::max (1.0f, row.end - row.start))
            << row.id;
        EXPECT_EQ (ranged->isDiscrete(), row.isStepped()) << row.id;
        EXPECT_EQ (ranged->isMetaParameter(), row.isMeta()) << row.id;
        EXPECT_EQ (p.getMidiLearnSlot (row.id), juce::String (row.label) == "Bool" ? -1 : slot++) << row.id;
        if (row.legacyPosition != notInLegacyStream)
        {
            if (legacyOrder.size() <= (size_t) row.legacyPosition)
                legacyOrder.resize ((size_t) row.legacyPosition + 1);
            legacyOrder[(size_t) row.legacyPosition] = row.id;
        }
    }
    EXPECT_EQ (p.getLegacyParameterIds(), legacyOrder);
}
} // namespace testing_support
