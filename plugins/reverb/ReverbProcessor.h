#pragma once

#include "plugins/reverb/engine/ReverbEngine.h"
#include "shared/frame/PluginFrame.h"

#include <atomic>

class VornelReverbAudioProcessor : public PluginFrame
{
public:
    VornelReverbAudioProcessor();

    // The real tail at the current Size, so that hosts that stop on silence and offline bounces
    // let the reverb die out; limited to what a wrapper's 32-bit sample count can hold.
    double getTailLengthSeconds() const override;
    juce::AudioProcessorEditor* createEditor() override;

    ReverbEngine engine;

protected:
    std::atomic<double> preparedSampleRate { 0.0 };

    void prepareEngine (double sampleRate) override;
    void processAudio (juce::AudioBuffer<float>& buffer) override;
    void hostStateRestored() override { engine.snapRequested.store (true, std::memory_order_release); }
};
