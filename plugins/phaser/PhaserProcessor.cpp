#include "plugins/phaser/PhaserProcessor.h"

#include "plugins/phaser/PhaserEditor.h"
#include "plugins/phaser/PhaserParameters.h"

VornelPhaserAudioProcessor::VornelPhaserAudioProcessor() : EffectProcessor ("Vornel Phaser", "PhaserParams")
{
    createParameters (vornel::phaser::parameterTable(),
                      {
                          { "Rate", [this] (float v) { engine.rate.exchange (v); } },
                          { "Phase", [this] (float v) { engine.phase.exchange (v); } },
                          { "Center", [this] (float v) { engine.center.exchange (v); } },
                          { "Depth", [this] (float v) { engine.depth.exchange (v); } },
                          { "Tone", [this] (float v) { engine.tone.exchange (v); } },
                          { "Bypass", [this] (float v) { engine.bypassed.exchange (v == 0.0f); } },
                          { "Bass", [this] (float v) { engine.bassDb.exchange (v); } },
                          { "Treble", [this] (float v) { engine.trebleDb.exchange (v); } },
                      });
    finishConstruction();
}

VornelPhaserAudioProcessor::~VornelPhaserAudioProcessor() = default;
