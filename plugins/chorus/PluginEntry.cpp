/*
 * Gives the JUCE wrapper a new chorus processor, which the caller owns.
 */
#include "plugins/chorus/ChorusProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornelChorusAudioProcessor();
}
