#pragma once

#include "plugins/compressor/CompressorProcessor.h"
#include "shared/editor-kit/CatEyeSquare.h"
#include "shared/frame/EditorFrame.h"

// The compressor window: seven knobs, the effect switch and the meter ring, with the
// gain-reduction strip under the ring in place of a bulb, over the compressor artwork.
class VornelCompressorAudioProcessorEditor : public EditorFrame
{
public:
    explicit VornelCompressorAudioProcessorEditor (VornelCompressorAudioProcessor& processor);
    ~VornelCompressorAudioProcessorEditor() override;

    LabelKnob attackKnob, releaseKnob, ratioKnob, thresholdKnob, outKnob, chokeKnob, mixKnob;
    CatEyeSquare catEye;

protected:
    juce::Image getBackgroundImage() override;
    // Feeds the strip from the engine's latest gain change.
    void onTimerTick() override;

private:
    VornelCompressorAudioProcessor& compressor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelCompressorAudioProcessorEditor)
};
