#include "tests/engine/chorus/previous/PreviousChorusEngine.h"

#include "shared/dsp/StereoLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kFeedbackHighPassHz = 222.0f;
constexpr float kHighPassHz = 48.0f;
constexpr float kBandLimitHz = 6600.0f;
constexpr float kBandLimitResonance = 0.292886f;
constexpr float kSmoothingHz = 25.0f;

constexpr float kShelfCornerHz = 900.0f;
// +15 dB and -15 dB: sqrt(A) and A - 1 as fixed constants.
constexpr float kPreEmphasisSqrtGain = 2.3713686f;
constexpr float kPreEmphasisGainMinusOne = 4.6233892f;
constexpr float kDeEmphasisSqrtGain = 0.42169738f;
constexpr float kDeEmphasisGainMinusOne = -0.82217133f;

using vornel::dsp::lanes::Lanes;
using vornel::dsp::lanes::OnePolePair;
using vornel::dsp::lanes::ShelfPair;
using vornel::dsp::lanes::StateVariablePair;
using vornel::dsp::lanes::hermite;
using vornel::dsp::lanes::padeTanh;
using vornel::dsp::kDenormalOffset;

void raisePeak(std::atomic<float>& peak, float value) noexcept
{
    if (value > peak.load(std::memory_order_relaxed))
        peak.store(value, std::memory_order_relaxed);
}

// Every state times 0, summed, is 0 when all are finite and NaN otherwise.
bool allZero(Lanes x) noexcept
{
    return x.left() == 0.0f && x.right() == 0.0f;
}
} // namespace

PreviousChorusEngine::PreviousChorusEngine()
{
    prepare(44100.0);
}

void PreviousChorusEngine::prepare(double newSampleRate)
{
    const float fs = static_cast<float>(newSampleRate);

    for (auto& line : delayLine)
        line.prepare(fs, kMaxDelaySeconds);
    for (auto& filter : feedbackHighPass)
        filter.prepare(fs, kFeedbackHighPassHz);
    for (int c = 0; c < 2; ++c)
    {
        inputHighPass[c].prepare(fs, kHighPassHz);
        inputBandLimit[c].prepare(fs, kBandLimitHz, kBandLimitResonance);
    }
    for (int c = 0; c < 2; ++c)
    {
        outputHighPass[c].prepare(fs, kHighPassHz);
        outputBandLimit[c].prepare(fs, kBandLimitHz, kBandLimitResonance);
    }
    for (auto& shelf : preEmphasis)
        shelf.prepare(fs, kShelfCornerHz, kPreEmphasisSqrtGain, kPreEmphasisGainMinusOne);
    for (auto& shelf : deEmphasis)
        shelf.prepare(fs, kShelfCornerHz, kDeEmphasisSqrtGain, kDeEmphasisGainMinusOne);
    for (auto& smoother : delaySmoother)
        smoother.prepare(fs, kSmoothingHz);
    mixSmoother.prepare(fs, kSmoothingHz);
    lfo.prepare(fs);
}

void PreviousChorusEngine::resetWetPath() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        preEmphasis[c].lowPass.state = 0.0f;
        inputHighPass[c].state = 0.0f;
        inputBandLimit[c].s1 = inputBandLimit[c].s2 = 0.0f;
        outputHighPass[c].state = 0.0f;
        outputBandLimit[c].s1 = outputBandLimit[c].s2 = 0.0f;
        feedbackHighPass[c].state = 0.0f;
        deEmphasis[c].lowPass.state = 0.0f;
        feedbackSample[c] = 0.0f;
        delayLine[c].clear();
    }
}

void PreviousChorusEngine::process(float* const* channels, int numChannels, int numSamples)
{
    const bool off = effectOff.load(std::memory_order_relaxed);
    // Audio delayed before the effect was switched off must not come back when it is switched on.
    if (wasOff && !off)
    {
        delayLine[0].clear();
        delayLine[1].clear();
    }
    wasOff = off;
    if (off || numChannels <= 0 || numSamples <= 0)
        return;

    // Block-rate parameter reads.
    const float base = timeMs.load(std::memory_order_relaxed) * 0.001f;
    const float depthSeconds = depth.load(std::memory_order_relaxed) * base;
    const float sign = stereo.load(std::memory_order_relaxed) ? -1.0f : 1.0f;
    const float m = feedback.load(std::memory_order_relaxed);
    const Lanes feedbackGain = Lanes::all(2.0f * m - std::fabs(m) * m);
    const bool noFeedback = 2.0f * m - std::fabs(m) * m == 0.0f;
    lfo.setRate(rateHz.load(std::memory_order_relaxed));

    const Lanes offset = Lanes::all(kDenormalOffset);
    const Lanes baseSeconds = Lanes::all(base);
    const Lanes sweepSign = Lanes::of(1.0f, sign);
    const Lanes fs = Lanes::of(delayLine[0].sampleRate, delayLine[1].sampleRate);

    // Everything the samples update lives in locals for the block (through the members every
    // sample would round-trip through memory, as the output stores might alias them) and is
    // stored back at the end. The paired left/right instances become one pair each.
    vornel::dsp::TriangleLfo sweep = lfo;
    vornel::dsp::ParameterSmoother mixValue = mixSmoother;
    Lanes delayValue = Lanes::of(delaySmoother[0].value, delaySmoother[1].value);
    const Lanes delayCoefficient = Lanes::of(delaySmoother[0].coefficient, delaySmoother[1].coefficient);
    Lanes fbSample = Lanes::of(feedbackSample[0], feedbackSample[1]);
    ShelfPair pre(preEmphasis[0], preEmphasis[1]);
    OnePolePair inHighPass(inputHighPass[0], inputHighPass[1]);
    StateVariablePair inBandLimit(inputBandLimit[0], inputBandLimit[1]);
    OnePolePair outHighPass(outputHighPass[0], outputHighPass[1]);
    StateVariablePair outBandLimit(outputBandLimit[0], outputBandLimit[1]);
    OnePolePair fbHighPass(feedbackHighPass[0], feedbackHighPass[1]);
    ShelfPair de(deEmphasis[0], deEmphasis[1]);
    // Both rings are prepared alike and advance together: one mask, one write position.
    float* const bufL = delayLine[0].buffer.data();
    float* const bufR = delayLine[1].buffer.data();
    const int32_t mask = delayLine[0].mask;
    int32_t writeIndex = delayLine[0].writeIndex;

    float* const left = channels[0];
    const float* const inRight = (numChannels >= 2 && numInputChannels >= 2) ? channels[1] : channels[0];
    float* const outRight = (numChannels == 2) ? channels[1] : nullptr;

    Lanes inputPeak = Lanes::all(0.0f);
    Lanes outputPeak = Lanes::all(0.0f);
    float tri = 0.0f;

    // The block runs in chunks of three passes: the sweep, the smoothers and the input shelf; the
    // delay splits and the mix law, four lanes at a time; then the wet path around the delay,
    // with the reads a few samples ahead of the writes. Each state still sees its samples in
    // order, so the result is the sample-by-sample one, while the long per-sample chains of the
    // wet path overlap instead of queueing behind each other.
    constexpr int chunk = 32;
    alignas(16) float delayPairs[2 * chunk];
    alignas(16) int32_t wholeDelay[2 * chunk];
    alignas(16) float fraction[2 * chunk];
    alignas(16) float mixValues[chunk];
    vornel::dsp::lanes::MixGains gains[chunk];
    Lanes wetSignal[chunk];
    Lanes emphasised[chunk];
    std::fill(std::begin(delayPairs), std::end(delayPairs), 0.0f);
    std::fill(std::begin(mixValues), std::end(mixValues), 0.0f);

    // Reads the taps of sample i (write position w) and runs the wet path after the delay.
    auto readSide = [&](int i, int32_t w, bool oneByOne) VORNEL_ALWAYS_INLINE {
        const int32_t dL = wholeDelay[2 * i], dR = wholeDelay[2 * i + 1];
        Lanes xm1, x0, x1, x2;
        vornel::dsp::lanes::gatherTaps(bufL, bufR, mask, w - dL, dL, w - dR, dR, xm1, x0, x1, x2, oneByOne);
        const Lanes y = hermite(xm1, x0, x1, x2, Lanes::load(fraction + 2 * i));
        const Lanes hOut = y - outHighPass.lowPass(y, offset);
        wetSignal[i] = outBandLimit.lowPass(hOut, offset);
    };

    // The wet path before the delay of sample i, with the feedback sample fb, written at position w.
    auto inputSide = [&](int i, int32_t w, Lanes fb) VORNEL_ALWAYS_INLINE {
        const Lanes u = emphasised[i] + fb;
        const Lanes h = u - inHighPass.lowPass(u, offset);
        const Lanes b = inBandLimit.lowPass(h, offset);
        bufL[w] = b.left();
        bufR[w] = b.right();
    };

    // Feedback, de-emphasis, mix and output of sample i of the chunk starting at `start`.
    auto outputSide = [&](int start, int i) VORNEL_ALWAYS_INLINE {
        const int k = start + i;
        const Lanes wet = wetSignal[i];
        const Lanes f = wet - fbHighPass.lowPass(wet, offset);
        // Without feedback the sample is the offset alone (padeTanh(f * 0) is a zero); not
        // computing it from f keeps the next sample's input off this sample's wet path.
        fbSample = noFeedback ? offset : padeTanh(f * feedbackGain) + offset;

        const Lanes d = de.process(wet, offset);
        // The dry part is the raw input, before the pre-emphasis.
        const Lanes x = Lanes::of(left[k], inRight[k]);
        const Lanes out = vornel::dsp::lanes::mixDryWet(x, d, gains[i]);
        if (outRight != nullptr)
        {
            left[k] = out.left();
            outRight[k] = out.right();
            outputPeak = vornel::dsp::lanes::maxOf(vornel::dsp::lanes::abs(out), outputPeak);
        }
        else
        {
            const float mono = (out.left() + out.right()) * 0.5f;
            left[k] = mono;
            outputPeak = vornel::dsp::lanes::maxOf(vornel::dsp::lanes::abs(Lanes::all(mono)), outputPeak);
        }
    };

    // One sample in order: the input side, then `read` (between the delay write and the
    // feedback), then the output side.
    auto writeSide = [&](int start, int i, int32_t w, auto&& read) VORNEL_ALWAYS_INLINE {
        inputSide(i, w, fbSample);
        read();
        outputSide(start, i);
    };

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min(chunk, numSamples - start);
        Lanes shortest = Lanes::all(std::numeric_limits<float>::max());
        Lanes longest = Lanes::all(-std::numeric_limits<float>::max());

        for (int i = 0; i < n; ++i)
        {
            tri = sweep.next();
            const Lanes target = Lanes::all(tri * depthSeconds) * sweepSign + baseSeconds;
            delayValue = (target - delayValue) * delayCoefficient + delayValue + offset;
            const Lanes samples = delayValue * fs;
            samples.store(delayPairs + 2 * i);
            shortest = vornel::dsp::lanes::minOf(samples, shortest);
            longest = vornel::dsp::lanes::maxOf(samples, longest);
            mixValues[i] = mixValue.next(mix.load(std::memory_order_relaxed));

            const Lanes x = Lanes::of(left[start + i], inRight[start + i]);
            inputPeak = vornel::dsp::lanes::maxOf(vornel::dsp::lanes::abs(x), inputPeak);
            // A NaN or infinity would stay in the recursive wet path for good; only the dry part
            // carries it.
            emphasised[i] = pre.process(vornel::dsp::lanes::finiteOrZero(x), offset);
        }
        vornel::dsp::lanes::splitDelays(delayPairs, n, wholeDelay, fraction);
        vornel::dsp::lanes::mixGains(mixValues, n, gains);

        // With every whole delay at least lag + 2 samples (and clear of the slots being
        // written), a read needs nothing from the last lag + 1 writes: the writes can trail the
        // reads by lag samples, up to 4, so that the two sides overlap.
        const float shortestDelay = std::min(shortest.left(), shortest.right());
        const float longestDelay = std::max(longest.left(), longest.right());
        const int lag = shortestDelay >= 6.0f ? 4 : shortestDelay >= 3.0f ? static_cast<int>(shortestDelay) - 2 : 0;
        if (noFeedback && lag < 4 && longestDelay < static_cast<float>(mask - chunk - 2))
        {
            // Without feedback no write waits for a read: the chunk's writes go first, then its
            // reads, which then find every sample they need (the longest delay stays clear of
            // the slots the chunk writes), however short the delay.
            for (int i = 0; i < n; ++i)
                inputSide(i, (writeIndex + i) & mask, i == 0 ? fbSample : offset);
            for (int i = 0; i < n; ++i)
            {
                readSide(i, (writeIndex + i) & mask, false);
                outputSide(start, i);
            }
        }
        else if (lag > 0 && longestDelay < static_cast<float>(mask - 1))
        {
            const int lead = std::min(lag, n);
            // Taps written in the last few samples are loaded one by one.
            const bool oneByOne = lag < 4;
            for (int i = 0; i < lead; ++i)
                readSide(i, (writeIndex + i) & mask, oneByOne);
            for (int i = lead; i < n; ++i)
            {
                readSide(i, (writeIndex + i) & mask, oneByOne);
                writeSide(start, i - lead, (writeIndex + i - lead) & mask, [] {});
            }
            for (int i = n - lead; i < n; ++i)
                writeSide(start, i, (writeIndex + i) & mask, [] {});
        }
        else
        {
            // Short delays read what this chunk has just written: one sample at a time.
            for (int i = 0; i < n; ++i)
            {
                const int32_t w = (writeIndex + i) & mask;
                writeSide(start, i, w, [&] { readSide(i, w, true); });
            }
        }
        writeIndex = (writeIndex + n) & mask;

        if (start + n == numSamples)
        {
            for (int c = 0; c < 2; ++c)
            {
                delayLine[c].delaySamples = delayPairs[2 * (n - 1) + c];
                delayLine[c].delayInt = wholeDelay[2 * (n - 1) + c];
                delayLine[c].delayFrac = fraction[2 * (n - 1) + c];
            }
        }
    }

    lfo = sweep;
    mixSmoother = mixValue;
    delaySmoother[0].value = delayValue.left();
    delaySmoother[1].value = delayValue.right();
    delayLine[0].writeIndex = writeIndex;
    delayLine[1].writeIndex = writeIndex;
    feedbackSample[0] = fbSample.left();
    feedbackSample[1] = fbSample.right();
    pre.storeTo(preEmphasis[0], preEmphasis[1]);
    inHighPass.storeTo(inputHighPass[0], inputHighPass[1]);
    inBandLimit.storeTo(inputBandLimit[0], inputBandLimit[1]);
    outHighPass.storeTo(outputHighPass[0], outputHighPass[1]);
    outBandLimit.storeTo(outputBandLimit[0], outputBandLimit[1]);
    fbHighPass.storeTo(feedbackHighPass[0], feedbackHighPass[1]);
    de.storeTo(deEmphasis[0], deEmphasis[1]);

    // Only the latest sample's values can be observed, so they are published once per block.
    ledValue.store((tri + 1.0f) * 0.5f, std::memory_order_relaxed);
    raisePeak(inputPeakLeft, inputPeak.left());
    raisePeak(inputPeakRight, inputPeak.right());
    raisePeak(outputPeakLeft, outputPeak.left());
    raisePeak(outputPeakRight, outputPeak.right());

    // A sample large enough to overflow the filters leaves a non-finite state behind (such states
    // never decay back); start the wet path again from silence so the next block is clean.
    const Lanes zero = Lanes::all(0.0f);
    const Lanes state = pre.lowPass.state * zero + inHighPass.state * zero + inBandLimit.s1 * zero
                      + inBandLimit.s2 * zero + outHighPass.state * zero + outBandLimit.s1 * zero
                      + outBandLimit.s2 * zero + fbHighPass.state * zero + de.lowPass.state * zero
                      + fbSample * zero;
    if (!allZero(state))
        resetWetPath();
}
