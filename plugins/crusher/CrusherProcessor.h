#pragma once

#include "plugins/crusher/engine/CrusherEngine.h"
#include "shared/frame/PluginFrame.h"

class VornelCrusherAudioProcessor : public PluginFrame
{
public:
    VornelCrusherAudioProcessor();

    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using PluginFrame::processBlockBypassed;

    vornel::crusher::CrusherEngine engine;

protected:
    void prepareEngine (double sampleRate) override;
    void processAudio (juce::AudioBuffer<float>& buffer) override;
};
