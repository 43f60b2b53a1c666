#pragma once

#include "plugins/phaser/engine/PhaserEngine.h"
#include "shared/frame/PluginFrame.h"

class VornelPhaserAudioProcessor : public PluginFrame
{
public:
    VornelPhaserAudioProcessor();

    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override;

    PhaserEngine engine;

protected:
    void prepareEngine (double sampleRate) override;
    void processAudio (juce::AudioBuffer<float>& buffer) override;
};
