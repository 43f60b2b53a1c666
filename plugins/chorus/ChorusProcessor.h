#pragma once

#include "plugins/chorus/engine/ChorusEngine.h"
#include "shared/frame/PluginFrame.h"

class VornelChorusAudioProcessor : public PluginFrame
{
public:
    VornelChorusAudioProcessor();

    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override;

    ChorusEngine engine;

protected:
    void prepareEngine (double sampleRate) override;
    void processAudio (juce::AudioBuffer<float>& buffer) override;
};
