/*
 * Declares the delay's processor, which binds the engine and editor types to the shared effect
 * base and overrides its legacy reading and audio steps.
 */
#pragma once

#include "plugins/delay/engine/DelayEngine.h"
#include "shared/frame/EffectProcessor.h"

// A forward declaration is enough to name the editor as a template argument.
class VornelDelayAudioProcessorEditor;

class VornelDelayAudioProcessor
    : public vornel::EffectProcessor<VornelDelayAudioProcessor, DelayEngine, VornelDelayAudioProcessorEditor>
{
public:
    VornelDelayAudioProcessor();
    ~VornelDelayAudioProcessor() override;

    double getTailLengthSeconds() const override { return tailLengthFor (wrapperType); }
    static double tailLengthFor (juce::AudioProcessor::WrapperType wrapper);

    // Read by the editor: the Sync switch's state and the tempo the host last reported.
    std::atomic<bool> syncActive { false };
    // Stays at 120 until the first block is processed.
    std::atomic<float> hostTempo { 120.0f };

protected:
    bool readLegacyValues (juce::InputStream& in, juce::ValueTree& state) override;
    void processAudio (juce::AudioBuffer<float>& buffer) override;
};
