/*
 * Carries one channel's tape transport from sample to sample: advance() copies the state into a
 * Motion, step() moves it on, and setMotion() stores it back.
 */
#include "plugins/delay/engine/TapeBuffer.h"

void TapeBuffer::prepare(float fs)
{
    sampleRate = fs;
    inverseSampleRate = 1.0f / fs;
    maxDelay = 5.0f;
    history.prepare(fs, 5.0f);
    reset();
}

void TapeBuffer::reset() noexcept
{
    currentDelay = 0.5;
    history.setDelay(0.5f);
    // Makes step() use initialDelay instead of older history until the count passes sampleRate
    // times the heard delay.
    samplesSinceReset = 0.0f;
    initialDelay = 0.5f;
    rate = 0.0f;
}

float TapeBuffer::advance(float target) noexcept
{
    Motion m = motion();
    const float d = step(m, history.buffer.data(), target);
    setMotion(m);
    history.setDelay(d);
    return d;
}

void TapeBuffer::setMotion(const Motion& m) noexcept
{
    currentDelay = m.currentDelay;
    rate = m.rate;
    samplesSinceReset = m.samplesSinceReset;
    history.writeIndex = m.historyWriteIndex;
}
