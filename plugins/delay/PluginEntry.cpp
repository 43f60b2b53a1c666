/*
 * Gives JUCE's plug-in wrapper a new processor, which the caller owns.
 */
#include "plugins/delay/DelayProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornelDelayAudioProcessor();
}
