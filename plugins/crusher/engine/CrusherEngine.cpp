/*
 * Runs the crusher on blocks of audio. process() reads the parameter atomics, sets up each
 * channel's quantiser and hold, and lets processChannel() carry the samples through the wet chain
 * and mix them with the delayed dry signal. Both bypass routes use delayDry() on the same dry
 * lines, so the delay runs on unbroken when the effect is switched. prepare() must not run at the
 * same time as processing, because it resizes those lines.
 */
#include "plugins/crusher/engine/CrusherEngine.h"

#include <algorithm>
#include <cmath>

namespace vornel::crusher
{
using vornel::dsp::raisePeak;

namespace
{
constexpr float kSemitoneToOctave = 0.0833332986f;
constexpr float kMixSmootherHz = 25.0f;
constexpr float kCutoffSmootherHz = 5.0f;
// Must cover more than the 65 samples that reads go back; at 44100 Hz it is 4410.
constexpr float kDryLineSeconds = 0.1f;
} // namespace

// Splits x into whole part and fraction: 2.5 gives 4 times the polynomial at 0.5 (about 1.4142),
// so about 5.657.
float fastExp2(float x) noexcept
{
    const float t = std::trunc(x);
    const float f = x - t;
    const float poly = 1.0f + f * (0.693147182f + f * (0.240226492f + f * (0.055504106f + f * 0.00961812865f)));
    return std::ldexp(1.0f, (int) t) * poly;
}

//==============================================================================
void CrusherQuantiser::setUp(float biasValue, float bitsValue, float ditherValue) noexcept
{
    // The floor keeps offset above zero. Without mu-law and dither, silence then gives ceil(tiny)
    // - 1 = 0; with an offset of exactly 0 it would come out one output value lower. Since the
    // noise is scaled by bias too, dither adds next to nothing while bias is at its floor.
    bias = std::max(biasValue, 1e-12f);
    dither = ditherValue;
    // The parameter's range ends at 16 bits; the clamp keeps any stored value inside a float.
    levels = fastExp2(detail::clampTo(bitsValue, 1.0f, 16.0f)) - 1.0f;
    // At least 1 bit means levels is at least 1, so no division here is by zero. With 4 bits
    // levels is 15 and gain 0.95: without mu-law, bias or dither, 0.5 becomes ceil(3.75) - 1 = 3,
    // then 3 * 2/15 * 0.95 = 0.38.
    halfLevels = levels * 0.5f;
    step = 1.0f / levels;
    twoSteps = 2.0f / levels;
    gain = 1.0f - 0.75f / levels;
    offset = bias / levels;
    noiseAmount = bias * dither / levels;
}

//==============================================================================
void FirLowpass::prepare(float sampleRate) noexcept
{
    // Turns Hz into a table row: at 44100 Hz a cutoff of 4000 Hz gives 185.76, so row 185.
    tableScale = 2048.0f / sampleRate;
    clear();
}

void FirLowpass::clear() noexcept
{
    std::fill(std::begin(line), std::end(line), 0.0f);
}


//==============================================================================
void SampleHold::prepare(float sampleRate) noexcept
{
    inverseSampleRate = 1.0f / sampleRate;
    clear();
}

void SampleHold::clear() noexcept
{
    // The member fraction needs no reset, as process() sets it before reading it.
    phase = 0.0f;
    h0 = h1 = h2 = h3 = 0.0f;
    held = 0.0f;
    previousHeld = 0.0f;
}

void SampleHold::setRate(float hz) noexcept
{
    // With the ratio at most 1, one subtraction per sample keeps phase in range and fraction at or
    // below 1. At 44100 Hz a rate of 11025 gives 0.25, a new held value every four samples.
    // prepare() leaves the ratio alone, so setRate() must follow it.
    ratio = detail::clampTo(hz * inverseSampleRate, inverseSampleRate, 1.0f);
    inverseRatio = 1.0f / ratio;
}

//==============================================================================
CrusherEngine::CrusherEngine()
{
    prepare(44100.0);
}

void CrusherEngine::prepare(double sampleRate)
{
    const float fs = (float) sampleRate;
    for (int ch = 0; ch < 2; ++ch)
    {
        sampleHolds[ch].prepare(fs);
        inputFilters[ch].prepare(fs);
        outputFilters[ch].prepare(fs);
        dryLines[ch].prepare(fs, kDryLineSeconds);
        // The cutoffs rise from 0 Hz after a prepare, so the wet path fades in from silence.
        mixSmoothers[ch].prepare(fs, kMixSmootherHz);
        inputCutoffSmoothers[ch].prepare(fs, kCutoffSmootherHz);
        outputCutoffSmoothers[ch].prepare(fs, kCutoffSmootherHz);
    }
}

void CrusherEngine::setMuLaw(bool on) noexcept
{
    for (auto& q : quantisers)
        q.muLaw.store(on, std::memory_order_relaxed);
}

// Leaves the smoothers and dry lines alone: cutoffs and mix carry on from their last values, and
// the dry delay keeps its history.
void CrusherEngine::clearWetPath() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        sampleHolds[ch].clear();
        inputFilters[ch].clear();
        outputFilters[ch].clear();
    }
}

void CrusherEngine::delayDry(float* samples, int channel, int numSamples) noexcept
{
    auto& line = dryLines[channel];
    float* const buffer = line.buffer.data();
    int32_t w = line.writeIndex;
    for (int i = 0; i < numSamples; ++i)
    {
        buffer[w] = samples[i];
        // The mask wraps a negative index to the end of the buffer: with a mask of 8191, w = 10
        // reads 8137.
        samples[i] = buffer[(w - dryDelaySamples) & line.mask];
        w = (w + 1) & line.mask;
    }
    line.writeIndex = w;
}

void CrusherEngine::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;
    const int count = std::min(numChannels, 2);

    const bool off = bypassed.load();
    // Clears only on the change from bypassed to active, so old filter and hold contents are not
    // heard again.
    if (wasBypassed && ! off)
        clearWetPath();
    wasBypassed = off;

    if (off)
    {
        for (int ch = 0; ch < count; ++ch)
            delayDry(channels[ch], ch, numSamples);
        return;
    }

    const float targetRate = rate.load(std::memory_order_relaxed);
    const float halfRate = targetRate * 0.5f;
    // Shifts are in semitones around half the target rate: at 8000 Hz, +12 gives 8000 and -12
    // gives 2000.
    const float inputCutoff = halfRate * std::exp2(inputFilterShift.load(std::memory_order_relaxed) * kSemitoneToOctave);
    const float outputCutoff = halfRate * std::exp2(outputFilterShift.load(std::memory_order_relaxed) * kSemitoneToOctave);
    const float mixTarget = mix.load(std::memory_order_relaxed);
    const float biasValue = bias.load(std::memory_order_relaxed);
    const float bitsValue = bits.load(std::memory_order_relaxed);
    const float ditherValue = dither.load(std::memory_order_relaxed);

    ChannelPeaks peaks[2];
    for (int ch = 0; ch < count; ++ch)
    {
        quantisers[ch].setUp(biasValue, bitsValue, ditherValue);
        sampleHolds[ch].setRate(targetRate);
        peaks[ch] = processChannel(channels[ch], ch, numSamples, inputCutoff, outputCutoff, mixTarget,
                                   quantisers[ch].muLaw.load(std::memory_order_relaxed));
    }
    // A mono block shows the same level on both meters.
    if (count == 1)
        peaks[1] = peaks[0];

    raisePeak(inputPeakLeft, peaks[0].in);
    raisePeak(inputPeakRight, peaks[1].in);
    raisePeak(outputPeakLeft, peaks[0].out);
    raisePeak(outputPeakRight, peaks[1].out);
}

CrusherEngine::ChannelPeaks CrusherEngine::processChannel(float* samples, int channel, int numSamples, float inputCutoff,
                                                          float outputCutoff, float mixTarget, bool useMuLaw) noexcept
{
    const auto& quantiser = quantisers[channel];
    auto& inputFilter = inputFilters[channel];
    auto& outputFilter = outputFilters[channel];
    auto& hold = sampleHolds[channel];
    auto& inputSmoother = inputCutoffSmoothers[channel];
    auto& outputSmoother = outputCutoffSmoothers[channel];
    auto& mixSmoother = mixSmoothers[channel];
    auto& line = dryLines[channel];
    float* const dryBuffer = line.buffer.data();
    const int32_t mask = line.mask;
    int32_t w = line.writeIndex;

    constexpr int kChunk = FirLowpass::kChunk;
    alignas(16) float quantised[kChunk], filtered[kChunk], steps[kChunk], wet[kChunk];
    int inputRows[kChunk], outputRows[kChunk];

    ChannelPeaks peaks;
    // Chunks are capped at the room a FirLowpass has after its history. The input stays in place
    // until the last loop, which stores it in the dry line before overwriting it.
    for (int start = 0; start < numSamples; start += kChunk)
    {
        float* const chunk = samples + start;
        const int n = std::min(kChunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            const float x = chunk[i];
            peaks.in = raisePeak(peaks.in, x);
            const float r = noise.next();
            // A NaN enters the wet path as silence; infinities clamp inside the quantiser.
            // Nothing non-finite reaches a filter history or the hold.
            quantised[i] = quantiser.process(std::isnan(x) ? 0.0f : x, r, useMuLaw);
            // The smoothers move with each sample, so each sample gets its own table row.
            inputRows[i] = inputFilter.rowFor(inputSmoother.next(inputCutoff));
            outputRows[i] = outputFilter.rowFor(outputSmoother.next(outputCutoff));
        }
        inputFilter.process(quantised, inputRows, filtered, n);
        for (int i = 0; i < n; ++i)
            steps[i] = hold.process(filtered[i]);
        outputFilter.process(steps, outputRows, wet, n);

        for (int i = 0; i < n; ++i)
        {
            dryBuffer[w] = chunk[i];
            const float d = dryBuffer[(w - dryDelaySamples) & mask];
            w = (w + 1) & mask;
            const float m = mixSmoother.next(mixTarget);
            // Only the wet sample is clamped: m = 0.25, d = 0.4 and wet 1.6 give 0.3 + 0.25 =
            // 0.55.
            const float y = (1.0f - m) * d + m * detail::clampTo(wet[i], -1.0f, 1.0f);
            peaks.out = raisePeak(peaks.out, y);
            chunk[i] = y;
        }
    }
    line.writeIndex = w;
    return peaks;
}

void CrusherEngine::processBypassed(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;
    // Coming back from the host's bypass restarts the wet path, as switching the effect on does.
    wasBypassed = true;
    for (int ch = 0; ch < std::min(numChannels, 2); ++ch)
        delayDry(channels[ch], ch, numSamples);
}
} // namespace vornel::crusher
