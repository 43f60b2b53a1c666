/*
 * Connects the parameters to the engine: the knob and switch callbacks convert the host's value
 * and store it in the engine, where the next processed block picks it up. The arrow callbacks
 * store nothing themselves but move the Mode parameter, whose own callback passes the new mode on.
 */
#include "plugins/plivane/PlivaneProcessor.h"

#include "plugins/plivane/PlivaneEditor.h"
#include "plugins/plivane/PlivaneParameters.h"

VornelPlivaneAudioProcessor::VornelPlivaneAudioProcessor() : EffectProcessor ("Vornel Plivane", "PlivaneParams")
{
    // Percentages become fractions, so Depth 200 is stored as 2.0; Mode goes in unscaled and the
    // engine rounds it. Bypass is inverted: 0 switches the effect off.
    createParameters (vornel::plivane::parameterTable(),
                      {
                          { "Depth", [this] (float v) { engine.depth.store (v * 0.01f); } },
                          { "Rate", [this] (float v) { engine.rate.store (v * 0.01f); } },
                          { "Mode", [this] (float v) { engine.mode.store (v); } },
                          { "Mix", [this] (float v) { engine.mix.store (v * 0.01f); } },
                          { "Stereo", [this] (float v) { engine.stereo.store (v * 0.01f); } },
                          { "Bypass", [this] (float v) { engine.effectOff.store (v == 0.0f); } },
                          { "ModeUp", [this] (float) { stepMode (1); } },
                          { "ModeDown", [this] (float) { stepMode (-1); } },
                      });
    finishConstruction();
}

VornelPlivaneAudioProcessor::~VornelPlivaneAudioProcessor() = default;

void VornelPlivaneAudioProcessor::stepMode (int direction)
{
    auto* mode = parameters.getParameter ("Mode");
    // Normalised, so the modes sit at 0, 1/3, 2/3 and 1. Up from 1/3 gives about 0.6663, which is
    // 1.999 on the 0 to 3 range and snaps to 2.
    const float v = mode->getValue();
    // 0.333 rather than a third: the range's step snaps v + 0.333 to the next whole mode.
    if (direction > 0 && v < 1.0f)
        mode->setValueNotifyingHost (v + 0.333f);
    else if (direction < 0 && v > 0.0f)
        mode->setValueNotifyingHost (v - 0.333f);
}

void VornelPlivaneAudioProcessor::prepareEngine (double sampleRate)
{
    // With fewer than two inputs, process() feeds the right side from channel 0.
    engine.inputChannels = getTotalNumInputChannels();
    engine.prepare ((float) sampleRate);
}
