#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The compressor's gain-reduction strip: two translucent cyan bars grow from the left and the
// right edge towards the middle as the gain reduction rises. They meet at about 7.5 dB and each
// spans the whole strip at about 60 dB; where they overlap the cyan lies twice.
//
// The editor's timer writes value from the engine's published gain change every 40 ms, then
// repaints. The strip smooths and holds nothing: it shows the latest reading.
class CatEyeSquare : public juce::Component
{
public:
    CatEyeSquare() = default;
    ~CatEyeSquare() override = default;

    // The share of the strip each bar covers for a gain change in dB (0 or negative): the cube
    // root of a sixtieth of the reduction, so the first few dB open the strip quickly.
    static float valueForGainReduction (float gainReductionDb) noexcept;

    void paint (juce::Graphics&) override;

    // 0 no bars, 0.5 the bars meet, 1 or more each bar spans the strip. paint resets a negative
    // value to 0.
    float value = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CatEyeSquare)
};
