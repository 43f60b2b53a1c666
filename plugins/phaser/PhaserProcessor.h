#pragma once

#include "plugins/phaser/engine/PhaserEngine.h"
#include "shared/frame/EffectProcessor.h"

class VornelPhaserAudioProcessorEditor;

class VornelPhaserAudioProcessor
    : public vornel::EffectProcessor<VornelPhaserAudioProcessor, PhaserEngine, VornelPhaserAudioProcessorEditor>
{
public:
    VornelPhaserAudioProcessor();
    ~VornelPhaserAudioProcessor() override;

    double getTailLengthSeconds() const override { return 0.0; }
};
