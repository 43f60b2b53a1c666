#pragma once

#include "plugins/compressor/engine/CompressorEngine.h"
#include "shared/frame/PluginFrame.h"

class VornelCompressorAudioProcessor : public PluginFrame
{
public:
    VornelCompressorAudioProcessor();

    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using PluginFrame::processBlockBypassed;

    CompressorEngine engine;

protected:
    void prepareEngine (double sampleRate) override;
    void processAudio (juce::AudioBuffer<float>& buffer) override;
};
