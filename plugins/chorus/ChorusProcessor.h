/*
 * Joins the chorus engine and its window to the shared effect frame.
 */
#pragma once

#include "plugins/chorus/engine/ChorusEngine.h"
#include "shared/frame/EffectProcessor.h"

/* Declared only, because ChorusEditor.h includes this header. */
class VornelChorusAudioProcessorEditor;

class VornelChorusAudioProcessor
    : public vornel::EffectProcessor<VornelChorusAudioProcessor, ChorusEngine, VornelChorusAudioProcessorEditor>
{
public:
    VornelChorusAudioProcessor();
    ~VornelChorusAudioProcessor() override;

    double getTailLengthSeconds() const override { return 0.0; }
};
