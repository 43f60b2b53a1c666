#pragma once

#include "plugins/plivane/engine/ModulationEngine.h"
#include "shared/frame/PluginFrame.h"

class VornelPlivaneAudioProcessor : public PluginFrame
{
public:
    VornelPlivaneAudioProcessor();

    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override;

    ModulationEngine engine;

protected:
    void prepareEngine (double sampleRate) override;
    void processAudio (juce::AudioBuffer<float>& buffer) override;
    void hostStateRestored() override { engine.snapRequested.store (true, std::memory_order_release); }

private:
    // One mode up or down through the parameter, so hosts and the Mode knob follow; no wrap.
    void stepMode (int direction);
};
