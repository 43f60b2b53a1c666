#pragma once

#include "shared/dsp/DspBlocks.h"
#include "shared/dsp/StereoLanes.h"

#include <cmath>
#include <cstdint>

// The tape transport of one channel: the tape runs at a speed inversely proportional to the
// wanted delay, so after a change the heard delay follows at tape speed and bends the pitch.
class TapeBuffer
{
public:
    // The heard delay never leaves [kShortestDelaySeconds, maxDelay]: a large downward jump
    // of the wanted delay would otherwise step it below zero, round the ring.
    static constexpr float kShortestDelaySeconds = 0.002f;

    void prepare(float fs);
    void reset() noexcept;
    // One sample of the transport for the wanted delay (already within [2 ms, maxDelay]);
    // returns the delay in seconds at which the audio line is read now.
    float advance(float target) noexcept;

    // The per-sample state, so that the engine's loop can hold it in registers for a block.
    struct Motion
    {
        double currentDelay;
        float rate;
        float samplesSinceReset;
        int32_t historyWriteIndex;
    };
    Motion motion() const noexcept { return { currentDelay, rate, samplesSinceReset, history.writeIndex }; }
    void setMotion(const Motion& m) noexcept;
    inline float step(Motion& m, float* historyBuffer, float target) const noexcept;

    float maxDelay = 5.0f;
    float initialDelay = 0.5f;
    float rate = 0.0f;
    vornel::dsp::DelayLine history; // wanted delay of every past sample
    float inverseSampleRate = 1.0f / 44100.0f;
    double currentDelay = 0.5;
    float sampleRate = 44100.0f;
    float samplesSinceReset = 0.0f;
};

inline float TapeBuffer::step(Motion& m, float* historyBuffer, float target) const noexcept
{
    const float d = static_cast<float>(m.currentDelay);
    m.currentDelay += static_cast<double>(m.rate * inverseSampleRate);
    if (!(m.currentDelay > static_cast<double>(kShortestDelaySeconds)))
        m.currentDelay = static_cast<double>(kShortestDelaySeconds);
    else if (m.currentDelay > static_cast<double>(maxDelay))
        m.currentDelay = static_cast<double>(maxDelay);

    const float limit = sampleRate * d;
    const float count = m.samplesSinceReset;
    m.samplesSinceReset = count + 1.0f;

    // Whole-sample read of the wanted delay at the moment the sound now heard was recorded
    // (d is at least 2 ms, so truncation is the floor).
    const auto back = static_cast<int32_t>(d * history.sampleRate);
    historyBuffer[m.historyWriteIndex] = target;
    float v = historyBuffer[(m.historyWriteIndex - back) & history.mask];
    m.historyWriteIndex = (m.historyWriteIndex + 1) & history.mask;

    // Until the history reaches back d seconds past the reset, the wanted delay was 0.5 s.
    const bool historyValid = count > limit;
    if (!historyValid)
        v = initialDelay;
    v = v < 0.0f ? 0.0f : v;
    const float ratio = v / target;

    // Pull d toward the wanted delay (at most 2 ms per second) so that rounding cannot drift.
    const float diff = target - d;
    const float c = diff < -0.002f ? -0.002f : (diff > 0.002f ? 0.002f : diff);
    const float absDiff = std::fabs(diff);
    const float f = absDiff < 0.995f ? 1.0f - absDiff : 0.0049999952f;
    const float s = historyValid ? 1.0f + f * c : 1.0f;

    m.rate = s - ratio;
    return d;
}

// The engine's two tapes and their audio lines side by side for one block, left in lane 0 and
// right in lane 1: the constructor takes their state and store() gives it back. Every lane gets
// exactly the operations of TapeBuffer::step and of the lines' Hermite read.
class TapePair
{
public:
    using Lanes = vornel::dsp::lanes::Lanes;

    // A sample's lines are read before they are written, which needs a read point at least
    // two samples back: the 2 ms floor gives that from 1 kHz up.
    static bool pairFits(const vornel::dsp::DelayLine& leftLine, const vornel::dsp::DelayLine& rightLine) noexcept
    {
        return leftLine.mask == rightLine.mask && leftLine.sampleRate * TapeBuffer::kShortestDelaySeconds >= 2.0f
               && rightLine.sampleRate * TapeBuffer::kShortestDelaySeconds >= 2.0f;
    }

    // The most samples of a run (see plan()).
    static constexpr int kRun = 256;
    // The longest run whose line outputs are all recorded before the run: every read point is at
    // least the 2 ms floor back, so a run shorter than that reads nothing it writes itself.
    static int longestRun(const vornel::dsp::DelayLine& line) noexcept
    {
        const int run = static_cast<int>(line.sampleRate * TapeBuffer::kShortestDelaySeconds) - 1;
        return run < kRun ? run : kRun;
    }

    // Inline, as the pair must stay a local of the engine's loop for its state to be held in
    // registers.
    inline TapePair(TapeBuffer& left, TapeBuffer& right, vornel::dsp::DelayLine& leftLine,
                    vornel::dsp::DelayLine& rightLine) noexcept;
    TapePair(const TapePair&) = delete;
    TapePair& operator=(const TapePair&) = delete;
    inline void store() noexcept;

    // Both transports one sample on, for the wanted delays (held here in [2 ms, maxDelay], NaN
    // at the floor); returns the heard delays, at which the lines are read now. settledHistory
    // says that the history is known to be valid (see plan()).
    template <bool settledHistory = false>
    VORNEL_ALWAYS_INLINE inline Lanes advance(Lanes wanted) noexcept;
    // The next n samples (0 to longestRun()), wanted() giving each one's wanted delays: both
    // transports and the lines' outputs at the heard delays, which read() then gives in turn.
    // Neither depends on the run's own audio, so they go in a loop of their own: in the audio
    // loop, the transport's long chain of dependent steps and the Tone filters' kept the
    // processor waiting on both.
    template <typename Wanted>
    VORNEL_ALWAYS_INLINE inline void plan(Wanted&& wanted, int n) noexcept;
    VORNEL_ALWAYS_INLINE inline Lanes read() noexcept;
    VORNEL_ALWAYS_INLINE inline void write(Lanes x) noexcept;

private:
    using DoubleLanes = vornel::dsp::lanes::DoubleLanes;
    using IntLanes = vornel::dsp::lanes::IntLanes;

    Lanes held(Lanes wanted) const noexcept
    {
        using namespace vornel::dsp::lanes;
        return minOf(maxOf(wanted, Lanes::all(TapeBuffer::kShortestDelaySeconds)), maxDelay);
    }
    // Whether both tapes stay at rest through the next n samples of a run as long as each
    // sample's wanted delay is the heard delay: at rest now, with a history that is valid and
    // holds the heard delay everywhere those samples read it.
    inline bool staysAtRest(int n) const noexcept;
    // The run's first n samples, at rest.
    inline void rest(int n) noexcept;
    // The lines' outputs at the heard delays as the run's sample i.
    VORNEL_ALWAYS_INLINE inline void readAt(int i) noexcept;
    // Samples i to n - 1 of the run, moving.
    template <bool settledHistory, typename Wanted>
    VORNEL_ALWAYS_INLINE inline void move(Wanted&& wanted, int i, int n) noexcept;
    // The heard delay of the tape's position now, the history's read-back and the valid-history
    // limit that follow from it.
    VORNEL_ALWAYS_INLINE void workOutHeard() noexcept
    {
        using namespace vornel::dsp::lanes;
        heard = currentDelay.narrow();
        limit = sampleRate * heard;
        const IntLanes back = truncate(heard * historySampleRate);
        backLeft = back.left();
        backRight = back.right();
    }
    // The lines' read point at the heard delay.
    VORNEL_ALWAYS_INLINE void workOutReadPoint() noexcept
    {
        using namespace vornel::dsp::lanes;
        delaySamples = heard * lineSampleRate;
        delayInt = truncate(delaySamples);
        delayFrac = delaySamples - toLanes(delayInt);
    }

    TapeBuffer& leftTape;
    TapeBuffer& rightTape;
    vornel::dsp::DelayLine& leftLine;
    vornel::dsp::DelayLine& rightLine;

    Lanes sampleRate, inverseSampleRate, maxDelay, initialDelay, historySampleRate;
    DoubleLanes maxDelayD;
    DoubleLanes currentDelay;
    Lanes rate, samplesSinceReset;
    float* historyLeft;
    float* historyRight;
    int32_t historyMaskLeft, historyMaskRight;
    int32_t historyWriteLeft, historyWriteRight;

    Lanes lineSampleRate;
    float* lineBufferLeft;
    float* lineBufferRight;
    int32_t lineMask;
    int32_t lineWriteLeft, lineWriteRight;
    // The heard delay at the tape's position and what follows from it: the history's read-back,
    // the valid-history limit and the lines' read point of the last sample read (the delay is
    // at least 2 ms, so truncation is the floor).
    Lanes heard, limit;
    int32_t backLeft = 0, backRight = 0;
    Lanes delaySamples, delayFrac;
    IntLanes delayInt;

    // The lines' outputs of the planned run.
    int at = 0;
    Lanes runOutputs[kRun];
};

inline TapePair::TapePair(TapeBuffer& left, TapeBuffer& right, vornel::dsp::DelayLine& leftAudio,
                   vornel::dsp::DelayLine& rightAudio) noexcept
    : leftTape(left), rightTape(right), leftLine(leftAudio), rightLine(rightAudio)
{
    sampleRate = Lanes::of(left.sampleRate, right.sampleRate);
    inverseSampleRate = Lanes::of(left.inverseSampleRate, right.inverseSampleRate);
    maxDelay = Lanes::of(left.maxDelay, right.maxDelay);
    maxDelayD = DoubleLanes::of(static_cast<double>(left.maxDelay), static_cast<double>(right.maxDelay));
    initialDelay = Lanes::of(left.initialDelay, right.initialDelay);
    historySampleRate = Lanes::of(left.history.sampleRate, right.history.sampleRate);
    currentDelay = DoubleLanes::of(left.currentDelay, right.currentDelay);
    rate = Lanes::of(left.rate, right.rate);
    samplesSinceReset = Lanes::of(left.samplesSinceReset, right.samplesSinceReset);
    historyLeft = left.history.buffer.data();
    historyRight = right.history.buffer.data();
    historyMaskLeft = left.history.mask;
    historyMaskRight = right.history.mask;
    historyWriteLeft = left.history.writeIndex;
    historyWriteRight = right.history.writeIndex;

    lineSampleRate = Lanes::of(leftAudio.sampleRate, rightAudio.sampleRate);
    lineBufferLeft = leftAudio.buffer.data();
    lineBufferRight = rightAudio.buffer.data();
    lineMask = leftAudio.mask;
    lineWriteLeft = leftAudio.writeIndex;
    lineWriteRight = rightAudio.writeIndex;
    delaySamples = Lanes::of(leftAudio.delaySamples, rightAudio.delaySamples);
    delayFrac = Lanes::of(leftAudio.delayFrac, rightAudio.delayFrac);
    delayInt = IntLanes::of(leftAudio.delayInt, rightAudio.delayInt);
    workOutHeard();
}

inline void TapePair::store() noexcept
{
    leftTape.currentDelay = currentDelay.left();
    rightTape.currentDelay = currentDelay.right();
    leftTape.rate = rate.left();
    rightTape.rate = rate.right();
    leftTape.samplesSinceReset = samplesSinceReset.left();
    rightTape.samplesSinceReset = samplesSinceReset.right();
    leftTape.history.writeIndex = historyWriteLeft;
    rightTape.history.writeIndex = historyWriteRight;

    leftLine.writeIndex = lineWriteLeft;
    rightLine.writeIndex = lineWriteRight;
    leftLine.delaySamples = delaySamples.left();
    rightLine.delaySamples = delaySamples.right();
    leftLine.delayInt = delayInt.left();
    rightLine.delayInt = delayInt.right();
    leftLine.delayFrac = delayFrac.left();
    rightLine.delayFrac = delayFrac.right();
}

template <bool settledHistory>
inline TapePair::Lanes TapePair::advance(Lanes wanted) noexcept
{
    using namespace vornel::dsp::lanes;
    const Lanes zero = Lanes::all(0.0f), one = Lanes::all(1.0f);
    const Lanes target = held(wanted);

    workOutHeard();
    workOutReadPoint();
    const Lanes d = heard;
    // At rate 0 this leaves the tape where it is; runs at rest go round it all (see plan()).
    currentDelay = minOf(maxOf(currentDelay + DoubleLanes::widen(rate * inverseSampleRate),
                               DoubleLanes::all(static_cast<double>(TapeBuffer::kShortestDelaySeconds))),
                         maxDelayD);
    const Lanes count = samplesSinceReset;
    samplesSinceReset = count + one;

    historyLeft[historyWriteLeft] = target.left();
    historyRight[historyWriteRight] = target.right();
    const Lanes past = Lanes::of(historyLeft[(historyWriteLeft - backLeft) & historyMaskLeft],
                                 historyRight[(historyWriteRight - backRight) & historyMaskRight]);
    historyWriteLeft = (historyWriteLeft + 1) & historyMaskLeft;
    historyWriteRight = (historyWriteRight + 1) & historyMaskRight;

    const LaneMask historyValid = greaterThan(count, limit);
    const Lanes v = maxOf(zero, settledHistory ? past : select(historyValid, past, initialDelay));
    const Lanes diff = target - d;
    const Lanes ratio = v / target;
    const Lanes c = minOf(maxOf(diff, Lanes::all(-0.002f)), Lanes::all(0.002f));
    const Lanes absDiff = abs(diff);
    const Lanes f = select(lessThan(absDiff, Lanes::all(0.995f)), one - absDiff, Lanes::all(0.0049999952f));
    const Lanes s = settledHistory ? one + f * c : select(historyValid, one + f * c, one);
    rate = s - ratio;
    return d;
}

template <typename Wanted>
inline void TapePair::plan(Wanted&& wanted, int n) noexcept
{
    using namespace vornel::dsp::lanes;
    int i = 0;
    // Without Spin the tapes are at rest most of the time: the samples that keep them there are
    // found first and then done together.
    if (staysAtRest(n))
    {
        Lanes next = heard;
        for (; i < n; ++i)
        {
            next = wanted();
            if (!sameLanes(held(next), heard))
                break;
        }
        rest(i);
        if (i < n)
        {
            advance(next);
            readAt(i++);
        }
    }
    // Once the history reaches back past the longest delay it stays valid: saying so takes the
    // check off the transport's chain of dependent steps.
    if (bothLanes(greaterThan(samplesSinceReset, sampleRate * maxDelay)))
        move<true>(wanted, i, n);
    else
        move<false>(wanted, i, n);
    at = 0;
}

template <bool settledHistory, typename Wanted>
inline void TapePair::move(Wanted&& wanted, int i, int n) noexcept
{
    for (; i < n; ++i)
    {
        advance<settledHistory>(wanted());
        readAt(i);
    }
    // Where the run leaves the tapes, for the next; the lines keep the read point of the run's
    // last sample.
    workOutHeard();
}

inline void TapePair::readAt(int i) noexcept
{
    using namespace vornel::dsp::lanes;
    // Where the line is written at the run's sample i.
    const int32_t writeLeft = lineWriteLeft + i, writeRight = lineWriteRight + i;
    Lanes xm1, x0, x1, x2;
    gatherTaps(lineBufferLeft, lineBufferRight, lineMask, writeLeft - delayInt.left(), delayInt.left(),
               writeRight - delayInt.right(), delayInt.right(), xm1, x0, x1, x2);
    runOutputs[i] = hermite(xm1, x0, x1, x2, delayFrac);
}

inline bool TapePair::staysAtRest(int n) const noexcept
{
    using namespace vornel::dsp::lanes;
    if (!bothLanes(equalTo(rate, Lanes::all(0.0f)) & greaterThan(samplesSinceReset, limit)))
        return false;
    // The history read back is over n samples old, all of it recorded before the run; four
    // samples at a time where it does not wrap round.
    const float heardLeft = heard.left(), heardRight = heard.right();
    const int32_t fromLeft = (historyWriteLeft - backLeft) & historyMaskLeft;
    const int32_t fromRight = (historyWriteRight - backRight) & historyMaskRight;
    bool steady = true;
    int i = 0;
    if (fromLeft + n <= historyMaskLeft + 1 && fromRight + n <= historyMaskRight + 1)
        for (const Quad l = Quad::all(heardLeft), r = Quad::all(heardRight); i + 4 <= n; i += 4)
            steady &= sameLanes(Quad::load(historyLeft + fromLeft + i), l)
                      & sameLanes(Quad::load(historyRight + fromRight + i), r);
    for (; i < n; ++i)
        steady &= (historyLeft[(fromLeft + i) & historyMaskLeft] == heardLeft)
                  & (historyRight[(fromRight + i) & historyMaskRight] == heardRight);
    return steady;
}

inline void TapePair::rest(int n) noexcept
{
    using namespace vornel::dsp::lanes;
    const float heardLeft = heard.left(), heardRight = heard.right();
    for (int i = 0; i < n; ++i)
    {
        historyLeft[(historyWriteLeft + i) & historyMaskLeft] = heardLeft;
        historyRight[(historyWriteRight + i) & historyMaskRight] = heardRight;
    }
    historyWriteLeft = (historyWriteLeft + n) & historyMaskLeft;
    historyWriteRight = (historyWriteRight + n) & historyMaskRight;
    // Counting on one at a time from a whole number stops at 2^24, where adding one rounds back.
    samplesSinceReset = minOf(samplesSinceReset + Lanes::all(static_cast<float>(n)), Lanes::all(16777216.0f));
    workOutReadPoint();

    // The read points move on one sample a sample: four samples of a line at a time, where the
    // taps of the whole run lie side by side in the ring.
    int i = 0;
    const int32_t firstLeft = lineWriteLeft - delayInt.left(), firstRight = lineWriteRight - delayInt.right();
    if (firstLeft >= 2 && firstRight >= 2 && firstLeft + n <= lineMask && firstRight + n <= lineMask)
    {
        const Quad fractionLeft = Quad::all(delayFrac.left()), fractionRight = Quad::all(delayFrac.right());
        for (; i + 4 <= n; i += 4)
        {
            const float* l = lineBufferLeft + firstLeft + i;
            const float* r = lineBufferRight + firstRight + i;
            Quad a = hermite(Quad::load(l + 1), Quad::load(l), Quad::load(l - 1), Quad::load(l - 2), fractionLeft);
            Quad b = hermite(Quad::load(r + 1), Quad::load(r), Quad::load(r - 1), Quad::load(r - 2), fractionRight);
            Quad c = Quad::all(0.0f), d = Quad::all(0.0f);
            transpose(a, b, c, d);
            runOutputs[i] = pairOf(a);
            runOutputs[i + 1] = pairOf(b);
            runOutputs[i + 2] = pairOf(c);
            runOutputs[i + 3] = pairOf(d);
        }
    }
    for (; i < n; ++i)
        readAt(i);
}

inline TapePair::Lanes TapePair::read() noexcept { return runOutputs[at++]; }

inline void TapePair::write(Lanes x) noexcept
{
    lineBufferLeft[lineWriteLeft] = x.left();
    lineBufferRight[lineWriteRight] = x.right();
    lineWriteLeft = (lineWriteLeft + 1) & lineMask;
    lineWriteRight = (lineWriteRight + 1) & lineMask;
}
