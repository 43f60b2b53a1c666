#include "plugins/chorus/engine/ChorusEngine.h"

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

// Delays (in samples) below this are no delay to the interpolation in all but a few samples;
// after a chunk where one was not, this many chunks run without the guess.
constexpr float kVanishingDelay = 1.0e-9f;
constexpr int kChunksWithoutGuessing = 8;

// Without feedback, how many samples the delay writes run ahead of the reads, and the output
// side behind them.
constexpr int kWriteLead = 4;
constexpr int kOutputTrail = 4;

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
using vornel::dsp::raisePeak;

// The recursive states of the wet path from the delay's input to the feedback sample.
struct FeedbackLoop
{
    OnePolePair inHighPass;
    StateVariablePair inBandLimit;
    OnePolePair outHighPass;
    StateVariablePair outBandLimit;
    OnePolePair fbHighPass;
    Lanes fbSample;
};

// The interpolated reads at whole delays of 0 and 1, whose taps are the sample being written
// and the three written before it: held in registers, a read waits for no store to reach a load.
struct RecentTaps
{
    Lanes x1;
    Lanes x2;
    Lanes x3;

    RecentTaps(const float* bufL, const float* bufR, int32_t mask, int32_t writeIndex) noexcept
        : x1(Lanes::of(bufL[(writeIndex - 1) & mask], bufR[(writeIndex - 1) & mask])),
          x2(Lanes::of(bufL[(writeIndex - 2) & mask], bufR[(writeIndex - 2) & mask])),
          x3(Lanes::of(bufL[(writeIndex - 3) & mask], bufR[(writeIndex - 3) & mask]))
    {
    }

    // The read at no whole delay of the sample b, just written, at the given fraction.
    Lanes next(Lanes b, Lanes fraction) noexcept { return next(b, fraction, b, x1, x2); }

    // The read of the sample b, just written, at the whole delays at wholePair (each 0 or 1).
    Lanes next(Lanes b, Lanes fraction, const int32_t* wholePair) noexcept
    {
        // One sample further back where a voice's delay is 1; xm1 is b either way.
        const auto none = vornel::dsp::lanes::newestTapLanes(wholePair);
        Lanes x0 = x1, older = x2, oldest = x3, unused = b;
        vornel::dsp::lanes::takeNewestTap(none, b, unused, x0);
        vornel::dsp::lanes::takeNewestTap(none, x1, unused, older);
        vornel::dsp::lanes::takeNewestTap(none, x2, unused, oldest);
        return next(b, fraction, x0, older, oldest);
    }

private:
    Lanes next(Lanes b, Lanes fraction, Lanes x0, Lanes older, Lanes oldest) noexcept
    {
        const Lanes y = hermite(b, x0, older, oldest, fraction);
        x3 = x2;
        x2 = x1;
        x1 = b;
        return y;
    }
};

// n samples at no delay whose fractions vanish, each read taken to be the sample just written,
// written from writeIndex on; their wet signals go to wet, and beside(i) runs after sample i, in
// the time the loop leaves free. The interpolations are checked beside the loop, which they
// would otherwise lengthen: where one differs from its guess in any bit, false is returned with
// `loop` as it was (the ring then holds guesses the caller overwrites).
template <typename Beside>
inline VORNEL_ALWAYS_INLINE bool guessedRun(FeedbackLoop& loop, const Lanes* emphasised, const float* fraction, Lanes feedbackGain,
                                          float* bufL, float* bufR, int32_t mask, int32_t writeIndex, int n, Lanes* wet,
                                          Beside&& beside) noexcept
{
    FeedbackLoop s = loop;
    const Lanes offset = Lanes::all(kDenormalOffset);
    RecentTaps read(bufL, bufR, mask, writeIndex);
    vornel::dsp::lanes::BitDifference differs;
    for (int i = 0; i < n; ++i)
    {
        const int32_t w = (writeIndex + i) & mask;
        const Lanes u = emphasised[i] + s.fbSample;
        const Lanes b = s.inBandLimit.lowPass(u - s.inHighPass.lowPass(u, offset), offset);
        bufL[w] = b.left();
        bufR[w] = b.right();
        differs.add(read.next(b, Lanes::load(fraction + 2 * i)), b);
        const Lanes y = s.outBandLimit.lowPass(b - s.outHighPass.lowPass(b, offset), offset);
        wet[i] = y;
        s.fbSample = padeTanh((y - s.fbHighPass.lowPass(y, offset)) * feedbackGain) + offset;
        beside(i);
    }
    if (differs.any())
        return false;
    loop = s;
    return true;
}

// The block runs in chunks of three passes: the sweep, the smoothers and the input shelf; the
// delay splits and the mix law, four lanes at a time; then the wet path around the delay, with
// its sides staggered as far as the chunk's delays allow. Each state still sees its samples in
// order, so the result is the sample-by-sample one, while the long per-sample chains of the wet
// path overlap instead of queueing behind each other.
constexpr int chunk = 32;

// What the first two passes leave for the third, twice: where a chunk's wet path has to go one
// sample at a time, the next chunk's first pass runs beside it.
struct Prepared
{
    alignas(16) float delayPairs[2 * chunk];
    alignas(16) int32_t wholeDelay[2 * chunk];
    alignas(16) float fraction[2 * chunk];
    alignas(16) float mixValues[chunk];
    vornel::dsp::lanes::MixGains gains[chunk];
    Lanes emphasised[chunk];
    Lanes shortest;
    Lanes longest;
};

// The ways a chunk's wet path runs.
enum : int
{
    // Without feedback at short delays: the writes run ahead of the reads, the output side
    // behind them.
    kWritesAhead,
    // Every whole delay at least six samples: the reads run four samples ahead of the writes.
    kReadsAhead,
    // Every whole delay at least three: the reads run ahead by fewer, their taps loaded one by one
    // (a tap written a few instructions before would stall a whole-vector load).
    kReadsAheadFewer,
    // Delays under two samples with feedback: one sample at a time; the second way also guesses
    // the reads at vanishing delays (Time 0).
    kSerial,
    kSerialGuessing,
    // Anything else: each sample's write, then its read.
    kInOrder
};

// With every whole delay at least lag + 2 samples (and clear of the slots being written), a read
// needs nothing from the last lag + 1 writes: the writes can trail the reads by lag samples, up
// to 4, so that the two sides overlap.
int lagOf(float shortestDelay) noexcept
{
    return shortestDelay >= 6.0f ? 4 : shortestDelay >= 3.0f ? static_cast<int>(shortestDelay) - 2 : 0;
}

int choosePath(const Prepared& p, bool noFeedback, bool mayGuess, int32_t mask) noexcept
{
    const float shortestDelay = std::min(p.shortest.left(), p.shortest.right());
    const float longestDelay = std::max(p.longest.left(), p.longest.right());
    const int lag = lagOf(shortestDelay);
    // Writes run ahead by less than a chunk, so the longest delay must stay clear of a chunk.
    if (noFeedback && lag < 4 && shortestDelay >= 0.0f && longestDelay < static_cast<float>(mask - chunk - 2))
        return kWritesAhead;
    if (lag > 0 && longestDelay < static_cast<float>(mask - 1))
        return lag < 4 ? kReadsAheadFewer : kReadsAhead;
    if (shortestDelay >= 0.0f && shortestDelay < 2.0f && longestDelay < static_cast<float>(mask - 1))
        return mayGuess ? kSerialGuessing : kSerial;
    return kInOrder;
}
} // namespace

struct ChorusEngine::Block
{
    int numSamples;
    float* left;
    const float* inRight;
    float* outRight;
    float depthSeconds;
    Lanes baseSeconds;
    Lanes sweepSign;
    Lanes fs;
    Lanes delayCoefficient;
    Lanes feedbackGain;
    bool noFeedback;
    bool mayGuess;

    Prepared prepared[2];
    Prepared* now;
    // The first sample of chunk `now`, and whether its first two passes have run.
    int start;
    bool firstPassDone;
    Lanes inputPeak;
    Lanes outputPeak;
    float tri;
};

ChorusEngine::ChorusEngine()
{
    prepare(44100.0);
}

void ChorusEngine::prepare(double newSampleRate)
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

void ChorusEngine::resetWetPath() noexcept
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

void ChorusEngine::process(float* const* channels, int numChannels, int numSamples)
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
    const float time = timeMs.load(std::memory_order_relaxed);
    const float base = time * 0.001f;
    const float sign = stereo.load(std::memory_order_relaxed) ? -1.0f : 1.0f;
    const float m = feedback.load(std::memory_order_relaxed);
    lfo.setRate(rateHz.load(std::memory_order_relaxed));

    Block block;
    block.numSamples = numSamples;
    block.left = channels[0];
    block.inRight = (numChannels >= 2 && numInputChannels >= 2) ? channels[1] : channels[0];
    block.outRight = (numChannels == 2) ? channels[1] : nullptr;
    block.depthSeconds = depth.load(std::memory_order_relaxed) * base;
    block.baseSeconds = Lanes::all(base);
    block.sweepSign = Lanes::of(1.0f, sign);
    block.fs = Lanes::of(delayLine[0].sampleRate, delayLine[1].sampleRate);
    block.delayCoefficient = Lanes::of(delaySmoother[0].coefficient, delaySmoother[1].coefficient);
    const float feedbackGain = 2.0f * m - std::fabs(m) * m;
    block.feedbackGain = Lanes::all(feedbackGain);
    block.noFeedback = feedbackGain == 0.0f;
    // At Time 0 the delays fall to nearly nothing, where the one-sample-at-a-time way can guess
    // its reads.
    block.mayGuess = time == 0.0f;
    for (auto& p : block.prepared)
    {
        std::fill(std::begin(p.delayPairs), std::end(p.delayPairs), 0.0f);
        std::fill(std::begin(p.mixValues), std::end(p.mixValues), 0.0f);
    }
    block.now = &block.prepared[0];
    block.start = 0;
    block.firstPassDone = false;
    block.inputPeak = Lanes::all(0.0f);
    block.outputPeak = Lanes::all(0.0f);
    block.tri = 0.0f;

    int path = lastChunkPath;
    while (block.start < numSamples)
    {
        switch (path)
        {
            case kWritesAhead: path = runChunks<kWritesAhead>(block); break;
            case kReadsAhead: path = runChunks<kReadsAhead>(block); break;
            case kReadsAheadFewer: path = runChunks<kReadsAheadFewer>(block); break;
            case kSerial: path = runChunks<kSerial>(block); break;
            case kSerialGuessing: path = runChunks<kSerialGuessing>(block); break;
            default: path = runChunks<kInOrder>(block); break;
        }
    }
    lastChunkPath = path;

    // Only the latest sample's values can be observed, so they are published once per block.
    ledValue.store((block.tri + 1.0f) * 0.5f, std::memory_order_relaxed);
    raisePeak(inputPeakLeft, block.inputPeak.left());
    raisePeak(inputPeakRight, block.inputPeak.right());
    raisePeak(outputPeakLeft, block.outputPeak.left());
    raisePeak(outputPeakRight, block.outputPeak.right());

    // A sample large enough to overflow the filters leaves a non-finite state behind (such states
    // never decay back); start the wet path again from silence so the next block is clean. Every
    // state times 0, summed, is 0 when all are finite and NaN otherwise.
    float state = 0.0f;
    for (int c = 0; c < 2; ++c)
        state += preEmphasis[c].lowPass.state * 0.0f + inputHighPass[c].state * 0.0f + inputBandLimit[c].s1 * 0.0f
               + inputBandLimit[c].s2 * 0.0f + outputHighPass[c].state * 0.0f + outputBandLimit[c].s1 * 0.0f
               + outputBandLimit[c].s2 * 0.0f + feedbackHighPass[c].state * 0.0f + deEmphasis[c].lowPass.state * 0.0f
               + feedbackSample[c] * 0.0f;
    if (state != 0.0f)
        resetWetPath();
}

template <int path>
int ChorusEngine::runChunks(Block& block)
{
    // The block's settings as locals: read through `block`, each use would be a load, as the
    // output stores might alias it.
    const int numSamples = block.numSamples;
    float* const left = block.left;
    const float* const inRight = block.inRight;
    float* const outRight = block.outRight;
    const float depthSeconds = block.depthSeconds;
    const Lanes baseSeconds = block.baseSeconds;
    const Lanes sweepSign = block.sweepSign;
    const Lanes fs = block.fs;
    const Lanes delayCoefficient = block.delayCoefficient;
    const Lanes feedbackGain = block.feedbackGain;
    const bool noFeedback = block.noFeedback;
    const Lanes offset = Lanes::all(kDenormalOffset);

    // Everything the samples update lives in locals (through the members every sample would
    // round-trip through memory) and is stored back at the end. The paired left/right instances
    // become one pair each.
    Lanes fbSample = Lanes::of(feedbackSample[0], feedbackSample[1]);
    OnePolePair inHighPass(inputHighPass[0], inputHighPass[1]);
    StateVariablePair inBandLimit(inputBandLimit[0], inputBandLimit[1]);
    OnePolePair outHighPass(outputHighPass[0], outputHighPass[1]);
    StateVariablePair outBandLimit(outputBandLimit[0], outputBandLimit[1]);
    OnePolePair fbHighPass(feedbackHighPass[0], feedbackHighPass[1]);
    vornel::dsp::TriangleLfo sweep = lfo;
    vornel::dsp::ParameterSmoother mixValue = mixSmoother;
    Lanes delayValue = Lanes::of(delaySmoother[0].value, delaySmoother[1].value);
    ShelfPair pre(preEmphasis[0], preEmphasis[1]);
    ShelfPair de(deEmphasis[0], deEmphasis[1]);
    Lanes inputPeak = block.inputPeak;
    Lanes outputPeak = block.outputPeak;
    float tri = block.tri;
    // Both rings are prepared alike and advance together: one mask, one write position.
    float* const bufL = delayLine[0].buffer.data();
    float* const bufR = delayLine[1].buffer.data();
    const int32_t mask = delayLine[0].mask;
    int32_t writeIndex = delayLine[0].writeIndex;

    Lanes wetSignal[chunk];
    // The de-emphasised wet signal of a guessed chunk, mixed once the guess has held.
    Lanes deEmphasised[chunk];
    Prepared* now = block.now;

    // The first pass of sample i of the chunk p is prepared for; k is its index in the block.
    auto firstPass = [&](Prepared& p, int i, int k) VORNEL_ALWAYS_INLINE {
        tri = sweep.next();
        const Lanes target = Lanes::all(tri * depthSeconds) * sweepSign + baseSeconds;
        delayValue = (target - delayValue) * delayCoefficient + delayValue + offset;
        const Lanes samples = delayValue * fs;
        samples.store(p.delayPairs + 2 * i);
        p.shortest = vornel::dsp::lanes::minOf(samples, p.shortest);
        p.longest = vornel::dsp::lanes::maxOf(samples, p.longest);
        p.mixValues[i] = mixValue.next(mix.load(std::memory_order_relaxed));

        const Lanes x = Lanes::of(left[k], inRight[k]);
        inputPeak = vornel::dsp::lanes::maxOf(vornel::dsp::lanes::abs(x), inputPeak);
        // A NaN or infinity would stay in the recursive wet path for good; only the dry part
        // carries it.
        p.emphasised[i] = pre.process(vornel::dsp::lanes::finiteOrZero(x), offset);
    };

    auto startFirstPass = [](Prepared& p) VORNEL_ALWAYS_INLINE {
        p.shortest = Lanes::all(std::numeric_limits<float>::max());
        p.longest = Lanes::all(-std::numeric_limits<float>::max());
    };

    // The second pass over the n samples of p.
    auto secondPass = [](Prepared& p, int n) VORNEL_ALWAYS_INLINE {
        vornel::dsp::lanes::splitDelays(p.delayPairs, n, p.wholeDelay, p.fraction);
        vornel::dsp::lanes::mixGains(p.mixValues, n, p.gains);
    };

    // The taps of sample i, whose write position is w.
    auto gather = [&](int i, int32_t w, bool oneByOne, Lanes& xm1, Lanes& x0, Lanes& x1, Lanes& x2) VORNEL_ALWAYS_INLINE {
        const int32_t dL = now->wholeDelay[2 * i], dR = now->wholeDelay[2 * i + 1];
        vornel::dsp::lanes::gatherTaps(bufL, bufR, mask, w - dL, dL, w - dR, dR, xm1, x0, x1, x2, oneByOne);
    };

    // The wet path after the delay of sample i, from the read y.
    auto afterRead = [&](int i, Lanes y) VORNEL_ALWAYS_INLINE {
        const Lanes hOut = y - outHighPass.lowPass(y, offset);
        wetSignal[i] = outBandLimit.lowPass(hOut, offset);
    };

    // The interpolated read of sample i and the wet path after the delay.
    auto afterDelay = [&](int i, Lanes xm1, Lanes x0, Lanes x1, Lanes x2) VORNEL_ALWAYS_INLINE {
        afterRead(i, hermite(xm1, x0, x1, x2, Lanes::load(now->fraction + 2 * i)));
    };

    // Reads the taps of sample i (write position w) and runs the wet path after the delay.
    auto readSide = [&](int i, int32_t w, bool oneByOne) VORNEL_ALWAYS_INLINE {
        Lanes xm1, x0, x1, x2;
        gather(i, w, oneByOne, xm1, x0, x1, x2);
        afterDelay(i, xm1, x0, x1, x2);
    };

    // The wet path before the delay of sample i, with the feedback sample fb, written at
    // position w; returns the written pair.
    auto inputSide = [&](int i, int32_t w, Lanes fb) VORNEL_ALWAYS_INLINE {
        const Lanes u = now->emphasised[i] + fb;
        const Lanes h = u - inHighPass.lowPass(u, offset);
        const Lanes b = inBandLimit.lowPass(h, offset);
        bufL[w] = b.left();
        bufR[w] = b.right();
        return b;
    };

    // The feedback sample taken from sample i's wet signal.
    auto feedbackSide = [&](int i) VORNEL_ALWAYS_INLINE {
        const Lanes wet = wetSignal[i];
        const Lanes f = wet - fbHighPass.lowPass(wet, offset);
        // Without feedback the sample is the offset alone (padeTanh(f * 0) is a zero); not
        // computing it from f keeps the next sample's input off this sample's wet path.
        fbSample = noFeedback ? offset : padeTanh(f * feedbackGain) + offset;
    };

    // Mix and output of sample i of the chunk starting at `start`, whose de-emphasised wet
    // signal is d.
    auto mixSide = [&](int start, int i, Lanes d) VORNEL_ALWAYS_INLINE {
        const int k = start + i;
        // The dry part is the raw input, before the pre-emphasis.
        const Lanes x = Lanes::of(left[k], inRight[k]);
        const Lanes out = vornel::dsp::lanes::mixDryWet(x, d, now->gains[i]);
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

    // Feedback, de-emphasis, mix and output of sample i of the chunk starting at `start`.
    auto outputSide = [&](int start, int i) VORNEL_ALWAYS_INLINE {
        feedbackSide(i);
        mixSide(start, i, de.process(wetSignal[i], offset));
    };

    // One sample in order: the input side, then `read` (between the delay write and the
    // feedback), then the output side.
    auto writeSide = [&](int start, int i, int32_t w, auto&& read) VORNEL_ALWAYS_INLINE {
        inputSide(i, w, fbSample);
        read();
        outputSide(start, i);
    };

    // Three sides of each of n samples in one loop, the second side trailing the first by lead1
    // samples and the third trailing the second by lead2, so that a sample's steps spread over
    // several iterations and the chains of the three sides overlap.
    auto pipelined = [](int n, int lead1, int lead2, auto&& first, auto&& second, auto&& third) VORNEL_ALWAYS_INLINE {
        const int lead = lead1 + lead2;
        auto checkedStep = [&](int t) VORNEL_ALWAYS_INLINE {
            if (t < n)
                first(t);
            if (t >= lead1 && t - lead1 < n)
                second(t - lead1);
            if (t >= lead && t - lead < n)
                third(t - lead);
        };
        int t = 0;
        for (; t < std::min(lead, n); ++t)
            checkedStep(t);
        for (; t < n; ++t)
        {
            first(t);
            second(t - lead1);
            third(t - lead);
        }
        for (; t < n + lead; ++t)
            checkedStep(t);
    };

    int nextPath = path;
    if (!block.firstPassDone)
    {
        startFirstPass(*now);
        for (int i = 0; i < std::min(chunk, numSamples); ++i)
            firstPass(*now, i, i);
        secondPass(*now, std::min(chunk, numSamples));
        block.firstPassDone = true;
    }
    while (block.start < numSamples)
    {
        nextPath = choosePath(*now, noFeedback, block.mayGuess, mask);
        if (nextPath != path)
            break;
        const int start = block.start;
        const int n = std::min(chunk, numSamples - start);
        Prepared& next = now == &block.prepared[0] ? block.prepared[1] : block.prepared[0];
        const int nextStart = start + n;
        const int nextN = std::min(chunk, numSamples - nextStart);
        startFirstPass(next);
        int nextDone = 0;

        if constexpr (path == kWritesAhead)
        {
            // Without feedback no write waits for a read, so the writes run ahead of the reads
            // instead, however short the delay (the longest delay stays clear of the slots
            // written ahead), and the output side trails the reads.
            auto writeAt = [&](int i) VORNEL_ALWAYS_INLINE {
                return inputSide(i, (writeIndex + i) & mask, i == 0 ? fbSample : offset);
            };
            auto outputAt = [&](int i) VORNEL_ALWAYS_INLINE { outputSide(start, i); };
            const float longestDelay = std::max(now->longest.left(), now->longest.right());
            if (longestDelay < 2.0f)
            {
                // Every whole delay is 0 or 1 (Time 0 or a sample or so): each read is taken
                // with its write, from the registers, and only the interpolated value waits
                // in memory for the read side.
                RecentTaps read(bufL, bufR, mask, writeIndex);
                Lanes reads[chunk];
                auto readsWith = [&](auto&& next) VORNEL_ALWAYS_INLINE {
                    pipelined(
                        n, kWriteLead, kOutputTrail, [&](int i) VORNEL_ALWAYS_INLINE { reads[i] = next(writeAt(i), i); },
                        [&](int i) VORNEL_ALWAYS_INLINE { afterRead(i, reads[i]); }, outputAt);
                };
                if (longestDelay < 1.0f)
                    readsWith([&](Lanes b, int i) VORNEL_ALWAYS_INLINE {
                        return read.next(b, Lanes::load(now->fraction + 2 * i));
                    });
                else
                    readsWith([&](Lanes b, int i) VORNEL_ALWAYS_INLINE {
                        return read.next(b, Lanes::load(now->fraction + 2 * i), now->wholeDelay + 2 * i);
                    });
            }
            else if (std::min(now->shortest.left(), now->shortest.right()) >= 1.0f)
            {
                pipelined(
                    n, kWriteLead, kOutputTrail, writeAt,
                    [&](int i) VORNEL_ALWAYS_INLINE { readSide(i, (writeIndex + i) & mask, false); }, outputAt);
            }
            else
            {
                // A voice at no whole delay beside one that is delayed (full Depth at the
                // sweep's trough) still takes its taps in whole-vector loads.
                pipelined(
                    n, kWriteLead, kOutputTrail, writeAt,
                    [&](int i) VORNEL_ALWAYS_INLINE {
                        const int32_t w = (writeIndex + i) & mask;
                        Lanes xm1, x0, x1, x2;
                        vornel::dsp::lanes::gatherTapsAtAnyDelay(bufL, bufR, mask, w - now->wholeDelay[2 * i],
                                                                 w - now->wholeDelay[2 * i + 1], now->wholeDelay + 2 * i,
                                                                 xm1, x0, x1, x2);
                        afterDelay(i, xm1, x0, x1, x2);
                    },
                    outputAt);
            }
        }
        else if constexpr (path == kReadsAhead || path == kReadsAheadFewer)
        {
            const int lag = lagOf(std::min(now->shortest.left(), now->shortest.right()));
            const bool oneByOne = path == kReadsAheadFewer;
            pipelined(
                n, lag, 0, [&](int i) VORNEL_ALWAYS_INLINE { readSide(i, (writeIndex + i) & mask, oneByOne); },
                [&](int i) VORNEL_ALWAYS_INLINE { inputSide(i, (writeIndex + i) & mask, fbSample); },
                [&](int i) VORNEL_ALWAYS_INLINE { outputSide(start, i); });
        }
        else if constexpr (path == kSerial || path == kSerialGuessing)
        {
            // Delays under three samples read what this chunk has just written, so the samples
            // go one at a time, each waiting for the one before through the feedback; under two,
            // a read takes the sample being written. The taps are gathered before the write,
            // and the one that is this very sample comes from the register, so that the loop
            // runs through no store and load; the next chunk's first pass fills the time the
            // loop leaves free.
            const int overlap = std::max(0, std::min(n, nextN));
            bool guessed = false;
            if constexpr (path == kSerialGuessing)
            {
                if (!noFeedback && std::max(now->longest.left(), now->longest.right()) < kVanishingDelay && guessesToSkip == 0)
                {
                    // At no delay and a vanishing fraction the interpolated read is, nearly always
                    // bit for bit, the sample just written; a chunk where it is not runs again
                    // exactly, and the next few chunks do not guess. The de-emphasis and the next
                    // chunk's first pass run beside the loop; the de-emphasis is done again if the
                    // guess fails, the first pass is not.
                    FeedbackLoop loop { inHighPass, inBandLimit, outHighPass, outBandLimit, fbHighPass, fbSample };
                    const ShelfPair deBefore = de;
                    guessed = guessedRun(loop, now->emphasised, now->fraction, feedbackGain, bufL, bufR, mask, writeIndex, n,
                                         wetSignal, [&](int i) VORNEL_ALWAYS_INLINE {
                                             deEmphasised[i] = de.process(wetSignal[i], offset);
                                             if (i < overlap)
                                                 firstPass(next, i, nextStart + i);
                                         });
                    nextDone = overlap;
                    if (guessed)
                    {
                        for (int i = 0; i < n; ++i)
                            mixSide(start, i, deEmphasised[i]);
                        inHighPass = loop.inHighPass;
                        inBandLimit = loop.inBandLimit;
                        outHighPass = loop.outHighPass;
                        outBandLimit = loop.outBandLimit;
                        fbHighPass = loop.fbHighPass;
                        fbSample = loop.fbSample;
                    }
                    else
                    {
                        de = deBefore;
                        guessesToSkip = kChunksWithoutGuessing;
                    }
                }
                else if (guessesToSkip > 0)
                {
                    --guessesToSkip;
                }
            }
            if (!guessed)
            {
                auto serialSample = [&](int i) VORNEL_ALWAYS_INLINE {
                    const int32_t w = (writeIndex + i) & mask;
                    Lanes xm1, x0, x1, x2;
                    gather(i, w, true, xm1, x0, x1, x2);
                    const auto newest = vornel::dsp::lanes::newestTapLanes(now->wholeDelay + 2 * i);
                    const Lanes b = inputSide(i, w, fbSample);
                    vornel::dsp::lanes::takeNewestTap(newest, b, xm1, x0);
                    afterDelay(i, xm1, x0, x1, x2);
                    outputSide(start, i);
                };
                const int alongside = nextDone == 0 ? overlap : 0;
                nextDone = overlap;
                for (int i = 0; i < alongside; ++i)
                {
                    serialSample(i);
                    firstPass(next, i, nextStart + i);
                }
                for (int i = alongside; i < n; ++i)
                    serialSample(i);
            }
        }
        else
        {
            // Two samples or more need no read of the sample being written, so each sample's
            // taps are simply loaded after its write (which also covers delays beyond the ring's
            // size, whose taps may land anywhere among the slots just written).
            for (int i = 0; i < n; ++i)
            {
                const int32_t w = (writeIndex + i) & mask;
                writeSide(start, i, w, [&] { readSide(i, w, true); });
            }
        }
        writeIndex = (writeIndex + n) & mask;

        if (nextN > 0)
        {
            for (int i = nextDone; i < nextN; ++i)
                firstPass(next, i, nextStart + i);
            secondPass(next, nextN);
        }
        else
        {
            for (int c = 0; c < 2; ++c)
            {
                delayLine[c].delaySamples = now->delayPairs[2 * (n - 1) + c];
                delayLine[c].delayInt = now->wholeDelay[2 * (n - 1) + c];
                delayLine[c].delayFrac = now->fraction[2 * (n - 1) + c];
            }
        }
        now = &next;
        block.now = now;
        block.start = nextStart;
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
    block.inputPeak = inputPeak;
    block.outputPeak = outputPeak;
    block.tri = tri;
    return nextPath;
}
