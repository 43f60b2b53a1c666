/*
 * Links the host's parameters to the reverb engine. A parameter callback only stores into an
 * engine atomic, and the engine acts on the value at its next running block. Preparing the engine
 * also notes the sample rate, which later limits the reported tail.
 */
#include "plugins/reverb/ReverbProcessor.h"

#include "plugins/reverb/ReverbEditor.h"
#include "plugins/reverb/ReverbParameters.h"

#include <algorithm>

VornelReverbAudioProcessor::VornelReverbAudioProcessor() : EffectProcessor ("Vornel Reverb", "ReverbParams")
{
    createParameters (vornel::reverb::parameterTable(),
                      {
                          { "ReverbSize", [this] (float v) { engine.size.store (v); } },
                          { "ReverbMod", [this] (float v) { engine.spin.store (v); } },
                          { "ReverbLo", [this] (float v) { engine.lowDb.store (v); } },
                          { "ReverbHi", [this] (float v) { engine.highDb.store (v); } },
                          { "Position", [this] (float v) { engine.position.store (v); } },
                          { "Bypass", [this] (float v) { engine.effectOn.store (v != 0.0f); } },
                          { "ReverbInsertMode", [this] (float v) { engine.insertMode.store (v >= 0.5f); } },
                      });
    finishConstruction();
}

VornelReverbAudioProcessor::~VornelReverbAudioProcessor() = default;

double VornelReverbAudioProcessor::getTailLengthSeconds() const
{
    const auto size = parameters.getRawParameterValue ("ReverbSize")->load();
    const auto tail = reverb::tailSeconds (reverb::designSize (size));
    // The VST3 and VST2 wrappers turn the tail into a signed 32-bit number of samples.
    auto rate = std::max (getSampleRate(), preparedSampleRate.load());
    // Written this way the test catches NaN as well as 0. At 192 kHz the limit below is about
    // 11185 s.
    if (! (rate > 0.0))
        rate = 192000.0;
    return std::min (tail, 2147483000.0 / rate);
}

void VornelReverbAudioProcessor::prepareEngine (double sampleRate)
{
    // getTailLengthSeconds takes the larger of this and the host's rate, which gives the shorter
    // limit.
    preparedSampleRate = sampleRate;
    connectChannels();
    engine.prepare (sampleRate);
}
