/*
 * Binds the engine and editor types to the shared effect processor, leaving construction, tail
 * length and engine preparation to this class.
 */
#pragma once

#include "plugins/compressor/engine/CompressorEngine.h"
#include "shared/frame/EffectProcessor.h"

/* A forward declaration suffices; the editor's header includes this one. */
class VornelCompressorAudioProcessorEditor;

class VornelCompressorAudioProcessor
    : public vornel::EffectProcessor<VornelCompressorAudioProcessor, CompressorEngine, VornelCompressorAudioProcessorEditor>
{
public:
    VornelCompressorAudioProcessor();
    ~VornelCompressorAudioProcessor() override;

    double getTailLengthSeconds() const override { return 0.0; }

protected:
    void prepareEngine (double sampleRate) override;
};
