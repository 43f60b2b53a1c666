/*
 * Declares the processor, which gets its engine from the EffectProcessor base and prepares it for
 * the host's sample rate.
 */
#pragma once

#include "plugins/crusher/engine/CrusherEngine.h"
#include "shared/frame/EffectProcessor.h"

/* A forward declaration is enough here, and the editor's header includes this one. */
class VornelCrusherAudioProcessorEditor;

class VornelCrusherAudioProcessor
    : public vornel::EffectProcessor<VornelCrusherAudioProcessor, vornel::crusher::CrusherEngine, VornelCrusherAudioProcessorEditor>
{
public:
    VornelCrusherAudioProcessor();
    ~VornelCrusherAudioProcessor() override;

    double getTailLengthSeconds() const override { return 0.0; }

protected:
    void prepareEngine (double sampleRate) override;
};
