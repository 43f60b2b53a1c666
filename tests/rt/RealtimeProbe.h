#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Watches processBlock for allocations, frees and locks.
//
// In ordinary builds a probe counts, per thread, the calls to malloc and its relatives (operator
// new goes through them) and to the pthread locks that JUCE's and the standard library's locks
// use. In the RealtimeSanitizer build (scripts/sanitize.sh realtime) the call runs in a
// real-time context instead, where RTSan stops the program at any allocation, lock or other
// blocking call and reports it. In the other sanitizer builds the sanitizer owns malloc and the
// locks, so there is no probe.
namespace rt
{
struct Counts
{
    long allocations = 0;
    long frees = 0;
    long locks = 0;
};

enum class Probe { counter, realtimeSanitizer, none };
Probe probe();

// The counter itself (Probe::counter only).
void begin();
Counts end();

// processBlock under the probe; with RTSan the counts stay 0 because a violation ends the program.
Counts processWatched (juce::AudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
} // namespace rt
