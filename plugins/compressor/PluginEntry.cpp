/*
 * Creates the processor for the plugin wrapper, which takes ownership.
 */
#include "plugins/compressor/CompressorProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornelCompressorAudioProcessor();
}
