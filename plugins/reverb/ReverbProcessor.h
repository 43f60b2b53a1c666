#pragma once

#include "plugins/reverb/engine/ReverbEngine.h"
#include "shared/frame/EffectProcessor.h"

#include <atomic>

class VornelReverbAudioProcessorEditor;

class VornelReverbAudioProcessor
    : public vornel::EffectProcessor<VornelReverbAudioProcessor, ReverbEngine, VornelReverbAudioProcessorEditor>
{
public:
    VornelReverbAudioProcessor();
    ~VornelReverbAudioProcessor() override;

    // The real tail at the current Size, so that hosts that stop on silence and offline bounces
    // let the reverb die out; limited to what a wrapper's 32-bit sample count can hold.
    double getTailLengthSeconds() const override;

protected:
    std::atomic<double> preparedSampleRate { 0.0 };

    void prepareEngine (double sampleRate) override;
    void hostStateRestored() override { engine.snapRequested.store (true, std::memory_order_release); }
};
