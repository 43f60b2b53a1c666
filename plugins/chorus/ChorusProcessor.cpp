/*
 * Carries parameter changes into the engine: each setter converts its value and stores it in an
 * atomic that ChorusEngine::process loads while it runs.
 */
#include "plugins/chorus/ChorusProcessor.h"

#include "plugins/chorus/ChorusEditor.h"
#include "plugins/chorus/ChorusParameters.h"

VornelChorusAudioProcessor::VornelChorusAudioProcessor() : EffectProcessor ("Vornel Chorus", "ChorusParams")
{
    // Percentages become fractions, so Depth 60 is stored as 0.6 and Feedback -100 as -1. Bypass
    // is inverted: 0 sets effectOff, and process then returns without touching the audio.
    createParameters (vornel::chorus::parameterTable(),
                      {
                          { "Time", [this] (float v) { engine.timeMs.store (v); } },
                          { "Rate", [this] (float v) { engine.rateHz.store (v); } },
                          { "Depth", [this] (float v) { engine.depth.store (v * 0.01f); } },
                          { "Feedback", [this] (float v) { engine.feedback.store (v * 0.01f); } },
                          { "Mix", [this] (float v) { engine.mix.store (v * 0.01f); } },
                          { "Stereo", [this] (float v) { engine.stereo.store (v != 0.0f); } },
                          { "Bypass", [this] (float v) { engine.effectOff.store (v == 0.0f); } },
                      });
    finishConstruction();
}

VornelChorusAudioProcessor::~VornelChorusAudioProcessor() = default;
