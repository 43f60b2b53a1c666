#pragma once

#include <juce_core/juce_core.h>
#include <pluginterfaces/base/funknown.h>

// Native Instruments' host extension, on Steinberg's FUnknown.
namespace nks
{
class INKS1Plugin : public Steinberg::FUnknown
{
public:
    virtual juce::pointer_sized_int handleNksMessage (juce::int32 index,
                                                      juce::pointer_sized_int value,
                                                      void* ptr,
                                                      float opt) = 0;
};

// The fixed answers every processor gives.
juce::pointer_sized_int answerPluginCanDo (const void* ptr);
juce::pointer_sized_int answerManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value, void* ptr);
} // namespace nks
