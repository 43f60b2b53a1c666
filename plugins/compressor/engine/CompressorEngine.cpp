#include "plugins/compressor/engine/CompressorEngine.h"

#include "plugins/compressor/engine/CompressorMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using namespace vornel::compressor;
using vornel::dsp::raisePeak;

namespace
{
constexpr float kSmootherHz = 100.0f;
constexpr float kLookAheadSeconds = 0.001f;
constexpr float kDbToLog2 = 0.1660964f; // 2^(dB * this) = 10^(dB / 20)
constexpr float kLog2ToDb = 6.0206f;

// The detector ignores non-finite samples, so one bad sample cannot poison the envelope.
inline float detectorMagnitude(float x) noexcept
{
    const float a = std::fabs(x);
    return a <= FLT_MAX ? a : 0.0f;
}

// Whole-sample look-ahead: the sample delayInt places behind the one just written.
struct WholeSampleTap
{
    float* buffer;
    int32_t mask, delay, writeIndex;

    explicit WholeSampleTap(vornel::dsp::DelayLine& line) noexcept
        : buffer(line.buffer.data()), mask(line.mask), delay(line.delayInt), writeIndex(line.writeIndex)
    {
    }

    float push(float x) noexcept
    {
        buffer[writeIndex] = x;
        const float y = buffer[(writeIndex - delay) & mask];
        writeIndex = (writeIndex + 1) & mask;
        return y;
    }
};
} // namespace

CompressorEngine::CompressorEngine()
{
    prepare(44100.0);
}

void CompressorEngine::prepare(double newSampleRate)
{
    const float fs = static_cast<float>(newSampleRate);
    sampleRate = fs;

    for (auto* line : { &lookAheadLeft, &lookAheadRight })
    {
        line->prepare(fs, kLookAheadSeconds);
        line->setDelay(kLookAheadSeconds);
    }

    // The detector window is as long as the look-ahead, so a peak holds the detector up until
    // it leaves the delay line. Below 1 kHz the window is one sample.
    windowLength = std::max(static_cast<int>(lookAheadLeft.delayInt), 1);
    segment.assign(static_cast<size_t>(windowLength), 0.0f);
    previousSuffixMax.assign(static_cast<size_t>(windowLength) + 1, 0.0f);
    clearDetector();

    makeupSmoother.prepare(fs, kSmootherHz);
    thresholdSmoother.prepare(fs, kSmootherHz);
    ratioSmoother.prepare(fs, kSmootherHz);

    lookAheadSamples.store(lookAheadLeft.delayInt);
}

void CompressorEngine::clearDetector() noexcept
{
    std::fill(segment.begin(), segment.end(), 0.0f);
    std::fill(previousSuffixMax.begin(), previousSuffixMax.end(), 0.0f);
    segmentPosition = 0;
    segmentPrefixMax = 0.0f;
}

void CompressorEngine::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;

    const bool off = effectOff.load();
    if (wasOff && ! off)
    {
        clearDetector();
        envelopeDb = 0.0f;
    }
    wasOff = off;

    float* const left = channels[0];
    float* const right = numChannels == 2 ? channels[1] : nullptr;

    if (off)
    {
        gainReductionDb.exchange(0.0f);
        processOff(left, right, numSamples);
        return;
    }

    const float threshold = thresholdDb.load(std::memory_order_relaxed);
    const float ratio = ratioAmount.load(std::memory_order_relaxed);
    const float makeupTarget = std::max(-6.0f - threshold, 0.0f) * ratio + outDb.load(std::memory_order_relaxed);
    attackCoeff = std::min(1.0f / (std::max(attackMs.load(std::memory_order_relaxed) * 0.001f, 0.0001f) * sampleRate), 1.0f);
    releaseCoeff = std::min(1.0f / (std::max(releaseMs.load(std::memory_order_relaxed) * 0.001f, 0.0001f) * sampleRate), 1.0f);

    BlockPeaks peaks;
    float lastGainReduction = 0.0f;
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int n = std::min(kChunk, numSamples - start);
        if (right != nullptr)
            lastGainReduction = processChunk<true>(left + start, right + start, n, makeupTarget, peaks);
        else
            lastGainReduction = processChunk<false>(left + start, nullptr, n, makeupTarget, peaks);
    }

    gainReductionDb.exchange(lastGainReduction);
    raisePeak(inputPeakLeft, peaks.inLeft);
    raisePeak(inputPeakRight, peaks.inRight);
    raisePeak(outputPeakLeft, peaks.outLeft);
    raisePeak(outputPeakRight, peaks.outRight);
}

void CompressorEngine::processBypassed(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;
    // Coming back from bypass starts the detector afresh, as switching the effect on does.
    wasOff = true;
    gainReductionDb.exchange(0.0f);
    processOff(channels[0], numChannels == 2 ? channels[1] : nullptr, numSamples);
}

void CompressorEngine::processOff(float* left, float* right, int numSamples) noexcept
{
    WholeSampleTap tapLeft(lookAheadLeft);
    for (int i = 0; i < numSamples; ++i)
        left[i] = tapLeft.push(left[i]);
    lookAheadLeft.writeIndex = tapLeft.writeIndex;

    if (right == nullptr)
        return;

    WholeSampleTap tapRight(lookAheadRight);
    for (int i = 0; i < numSamples; ++i)
        right[i] = tapRight.push(right[i]);
    lookAheadRight.writeIndex = tapRight.writeIndex;
}

namespace
{
// The smoother's next n values. One at its fixed point (the step gives back its value) repeats
// it for good, so the steady state costs one step per chunk.
inline void smoothInto(vornel::dsp::ParameterSmoother& smoother, float target, float* out, int n) noexcept
{
    auto s = smoother;
    const float first = s.next(target);
    if (first == smoother.value)
    {
        std::fill(out, out + n, first);
        return;
    }
    out[0] = first;
    for (int i = 1; i < n; ++i)
        out[i] = s.next(target);
    smoother = s;
}

// n samples through a whole-sample delay line: out[i] is the sample delayInt places behind x[i]
// once x[i] is written. The reads of older samples come first, as the block's writes may reach
// their slots; the later ones are the block's own input.
inline void pushBlock(vornel::dsp::DelayLine& line, const float* x, float* out, int n) noexcept
{
    float* const buf = line.buffer.data();
    const int32_t delay = line.delayInt, mask = line.mask, w = line.writeIndex;
    const int early = std::min(static_cast<int>(delay), n);
    for (int i = 0; i < early; ++i)
        out[i] = buf[(w - delay + i) & mask];
    for (int i = 0; i < n; ++i)
        buf[(w + i) & mask] = x[i];
    for (int i = early; i < n; ++i)
        out[i] = x[i - delay];
    line.writeIndex = (w + n) & mask;
}

inline float largestLane(Quad v) noexcept
{
    alignas(16) float lanes[4];
    v.store(lanes);
    float peak = 0.0f;
    for (float x : lanes)
        peak = x > peak ? x : peak;
    return peak;
}
} // namespace

template <bool Stereo>
float CompressorEngine::processChunk(float* left, float* right, int n, float makeupTarget, BlockPeaks& peaks) noexcept
{
    alignas(16) float thresholdAt[kChunk];
    alignas(16) float ratioAt[kChunk];
    alignas(16) float makeupAt[kChunk];
    alignas(16) float levelAt[kChunk]; // window maximum, then the static curve's output
    alignas(16) float envelopeAt[kChunk];
    alignas(16) float delayedLeft[kChunk];
    alignas(16) float delayedRight[kChunk];

    // Read once per chunk; a change lands at most one chunk later than a per-sample read would.
    const float threshold = thresholdDb.load(std::memory_order_relaxed);
    const float negativeRatio = -ratioAmount.load(std::memory_order_relaxed);
    const float choke = chokeDb.load(std::memory_order_relaxed);
    const float wet = mix.load(std::memory_order_relaxed);
    const float dry = 1.0f - wet;

    smoothInto(thresholdSmoother, threshold, thresholdAt, n);
    smoothInto(ratioSmoother, negativeRatio, ratioAt, n);
    smoothInto(makeupSmoother, makeupTarget, makeupAt, n);
    pushBlock(lookAheadLeft, left, delayedLeft, n);
    if (Stereo)
        pushBlock(lookAheadRight, right, delayedRight, n);

    // Sample by sample: input meters and the sliding maximum.
    {
        float* const seg = segment.data();
        const float* const suffix = previousSuffixMax.data();
        int position = segmentPosition;
        float prefixMax = segmentPrefixMax;
        float inLeft = peaks.inLeft, inRight = peaks.inRight;

        for (int i = 0; i < n; ++i)
        {
            const float x = left[i];
            const float y = Stereo ? right[i] : x;
            inLeft = raisePeak(inLeft, x);
            if (Stereo)
                inRight = raisePeak(inRight, y);

            const float d = Stereo ? std::max(detectorMagnitude(x), detectorMagnitude(y)) : detectorMagnitude(x);
            prefixMax = std::max(position == 0 ? 0.0f : prefixMax, d);
            seg[position] = d;
            levelAt[i] = std::max(suffix[position + 1], prefixMax);
            if (++position == windowLength)
            {
                // The segment is complete: its suffix maxima serve the next windowLength samples.
                float s = 0.0f;
                float* const out = previousSuffixMax.data();
                for (int j = windowLength - 1; j >= 0; --j)
                {
                    s = std::max(s, seg[j]);
                    out[j] = s;
                }
                position = 0;
            }
        }

        segmentPosition = position;
        segmentPrefixMax = prefixMax;
        peaks.inLeft = inLeft;
        peaks.inRight = Stereo ? inRight : inLeft;
    }

    // The vector steps run over whole lanes; the spare lanes hold silence.
    const int lanes = (n + 3) & ~3;
    for (int i = n; i < lanes; ++i)
    {
        thresholdAt[i] = ratioAt[i] = makeupAt[i] = levelAt[i] = 0.0f;
        delayedLeft[i] = delayedRight[i] = 0.0f;
    }

    // Level in dB and the soft-knee curve (overshoot above threshold, 12 dB knee). The window's
    // maximum and the threshold often hold for many samples: a quad of nothing but the last
    // pair worked out repeats its result.
    for (int i = 0; i < lanes; i += 4)
    {
        const Quad peak = Quad::load(levelAt + i);
        const Quad threshold4 = Quad::load(thresholdAt + i);
        if (sameLanes(peak, Quad::all(curveLevel)) && sameLanes(threshold4, Quad::all(curveThreshold)))
        {
            Quad::all(curveTarget).store(levelAt + i);
            continue;
        }
        const Quad level = kLog2ToDb * log2Approx(peak);
        const Quad v = maxOf(level - threshold4 + kneeDb, Quad::all(0.0f)) * inverseKneeDb;
        const Quad q = select(lessThan(v, Quad::all(2.0f)), v * 0.25f, Quad::all(0.5f));
        const Quad target = (v - 4.0f * (q - q * q)) * kneeDb;
        target.store(levelAt + i);
        curveLevel = peak.lane<3>();
        curveThreshold = threshold4.lane<3>();
        curveTarget = target.lane<3>();
    }

    // Sample by sample: attack/release envelope of the overshoot.
    {
        float env = envelopeDb;
        const float attack = attackCoeff, release = releaseCoeff;
        for (int i = 0; i < n; ++i)
        {
            const float delta = levelAt[i] - env;
            env = (delta * (delta > 0.0f ? attack : release) + vornel::dsp::kDenormalOffset) + env;
            envelopeAt[i] = env;
        }
        envelopeDb = env;
        for (int i = n; i < lanes; ++i)
            envelopeAt[i] = 0.0f;
    }

    // Clipper ceiling, gain, clip and mix, written straight to the output.
    Quad outPeakLeft = Quad::all(0.0f), outPeakRight = Quad::all(0.0f);
    for (int i = 0; i < lanes; i += 4)
    {
        const Quad threshold4 = Quad::load(thresholdAt + i);
        const Quad env4 = Quad::load(envelopeAt + i);
        const Quad ceiling = exp2Approx((threshold4 + env4 + choke) * kDbToLog2);
        const Quad reduction = Quad::load(ratioAt + i) * env4;
        const Quad gain = exp2Approx((Quad::load(makeupAt + i) + reduction) * kDbToLog2);

        const Quad dl = Quad::load(delayedLeft + i);
        const Quad outL = dl * dry + cbrtTanhClip4(dl, ceiling) * gain * wet;
        Quad outR = outL;
        if (Stereo)
        {
            const Quad dr = Quad::load(delayedRight + i);
            outR = dr * dry + cbrtTanhClip4(dr, ceiling) * gain * wet;
        }
        if (i + 4 <= n)
        {
            // maxOf keeps the peak where the output is NaN, as raisePeak does.
            outL.store(left + i);
            outPeakLeft = maxOf(abs(outL), outPeakLeft);
            if (Stereo)
            {
                outR.store(right + i);
                outPeakRight = maxOf(abs(outR), outPeakRight);
            }
        }
        else
        {
            alignas(16) float lastL[4], lastR[4];
            outL.store(lastL);
            outR.store(lastR);
            float outLeft = largestLane(outPeakLeft), outRight = largestLane(outPeakRight);
            for (int k = 0; i + k < n; ++k)
            {
                left[i + k] = lastL[k];
                outLeft = raisePeak(outLeft, lastL[k]);
                if (Stereo)
                {
                    right[i + k] = lastR[k];
                    outRight = raisePeak(outRight, lastR[k]);
                }
            }
            outPeakLeft = Quad::all(outLeft);
            outPeakRight = Quad::all(outRight);
        }
    }

    const float chunkLeft = largestLane(outPeakLeft);
    peaks.outLeft = chunkLeft > peaks.outLeft ? chunkLeft : peaks.outLeft;
    if (Stereo)
    {
        const float chunkRight = largestLane(outPeakRight);
        peaks.outRight = chunkRight > peaks.outRight ? chunkRight : peaks.outRight;
    }
    else
    {
        peaks.outRight = peaks.outLeft;
    }

    return ratioAt[n - 1] * envelopeAt[n - 1];
}
