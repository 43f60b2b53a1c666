#pragma once

#include "plugins/plivane/engine/ModulationEngine.h"
#include "shared/frame/EffectProcessor.h"

class VornelPlivaneAudioProcessorEditor;

class VornelPlivaneAudioProcessor
    : public vornel::EffectProcessor<VornelPlivaneAudioProcessor, ModulationEngine, VornelPlivaneAudioProcessorEditor>
{
public:
    VornelPlivaneAudioProcessor();
    ~VornelPlivaneAudioProcessor() override;

    double getTailLengthSeconds() const override { return 0.0; }

protected:
    void prepareEngine (double sampleRate) override;
    void hostStateRestored() override { engine.snapRequested.store (true, std::memory_order_release); }

private:
    // One mode up or down through the parameter, so hosts and the Mode knob follow; no wrap.
    void stepMode (int direction);
};
