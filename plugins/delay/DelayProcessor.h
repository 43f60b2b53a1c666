#pragma once

#include "plugins/delay/engine/DelayEngine.h"
#include "shared/frame/PluginFrame.h"

class VornelDelayAudioProcessor : public PluginFrame
{
public:
    VornelDelayAudioProcessor();

    double getTailLengthSeconds() const override { return tailLengthFor (wrapperType); }
    static double tailLengthFor (juce::AudioProcessor::WrapperType wrapper);
    juce::AudioProcessorEditor* createEditor() override;

    // Read by the editor: the Sync switch's state and the tempo the host last reported.
    std::atomic<bool> syncActive { false };
    std::atomic<float> hostTempo { 120.0f };

    DelayEngine engine;

protected:
    bool readLegacyValues (juce::InputStream& in, juce::ValueTree& state) override;
    void prepareEngine (double sampleRate) override;
    void processAudio (juce::AudioBuffer<float>& buffer) override;
};
