/*
 * Runs a stereo echo with two interchangeable delay models: a clocked ring of buckets whose tick
 * rate sets the delay, and a tape model whose read point glides towards the wanted delay. Setters
 * store parameters in atomics; process picks them up, per block or per sample, and runs one sample
 * loop over the channels in place. The left delay is fed back from the right loop's previous
 * output, the right delay from the left loop's current one. prepare allocates and must come before
 * process at a new sample rate. Changing the delay type resets both models.
 */
#include "tests/engine/delay/previous/PreviousDelayEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace previous
{


#if defined(__SSE2__) || defined(_M_X64)
#define VORNEL_DELAY_SSE2 1
#endif

namespace
{
using vornel::dsp::kCutoffLimit;

// The Hermite interpolator's polynomial for one set of taps. A clock tick interpolates the
// same four input samples many times per sample at short delays; the coefficients are
// worked out once, with exactly the operations of hermiteInterpolate, so the result is the same.
struct HermitePolynomial
{
    float a, b, c, x0;

    HermitePolynomial(float xm1, float x0In, float x1, float x2) noexcept
    {
        c = (x1 - xm1) * 0.5f;
        const float v = x0In - x1;
        const float w = c + v;
        a = (x2 - x0In) * 0.5f + (v + w);
        b = w + a;
        x0 = x0In;
    }

    // f = 0 gives x0 and f = 1 gives x1: b is w + a, so a - b + c + x0 reduces to x0 - v, which is
    // x1. Neighbouring segments therefore meet without a step.
    float at(float f) const noexcept { return ((a * f - b) * f + c) * f + x0; }
};

// Writes the interpolated input of ticks firstTick, firstTick + 1, ... into consecutive
// buckets. The phase of tick j is phaseBeforeTicks - j: subtracting 1 from a float phase
// below 2^24 is exact, so this equals the running "phase -= 1" of a tick-by-tick loop.
void writeTicks(float* dst, int32_t count, int32_t firstTick, float phaseBeforeTicks, float samplesPerTick,
                const HermitePolynomial& p) noexcept
{
    int32_t k = 0;
#if VORNEL_DELAY_SSE2
    const __m128 phase0 = _mm_set1_ps(phaseBeforeTicks);
    const __m128 spt = _mm_set1_ps(samplesPerTick);
    const __m128 a = _mm_set1_ps(p.a), b = _mm_set1_ps(p.b), c = _mm_set1_ps(p.c), x0 = _mm_set1_ps(p.x0);
    const __m128 four = _mm_set1_ps(4.0f);
    // Tick numbers are kept as floats, exact up to 2^24, so adding four per round gives the same
    // numbers as the conversion in the scalar loop that finishes the remainder.
    __m128 tick = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(firstTick), _mm_set_epi32(3, 2, 1, 0)));
    for (; k + 4 <= count; k += 4)
    {
        const __m128 t = _mm_mul_ps(_mm_sub_ps(phase0, tick), spt);
        __m128 y = _mm_sub_ps(_mm_mul_ps(a, t), b);
        y = _mm_add_ps(_mm_mul_ps(y, t), c);
        y = _mm_add_ps(_mm_mul_ps(y, t), x0);
        // Unaligned store, because dst starts at whatever bucket the ring has reached.
        _mm_storeu_ps(dst + k, y);
        tick = _mm_add_ps(tick, four);
    }
#endif
    for (; k < count; ++k)
    {
        // With phaseBeforeTicks 4.5 and 0.25 samples per tick, ticks 1 to 4 have phases 3.5, 2.5,
        // 1.5 and 0.5 and read at t = 0.875, 0.625, 0.375 and 0.125. t measures back from the
        // second-newest input sample, so later ticks take newer input.
        const float t = (phaseBeforeTicks - static_cast<float>(firstTick + k)) * samplesPerTick;
        dst[k] = p.at(t);
    }
}

// Index 0 is the newest value and index 3 the oldest. Shifting starts at the old end so that no
// value is overwritten before it has moved.
inline void pushOutput(float (&history)[4], float value) noexcept
{
    history[3] = history[2];
    history[2] = history[1];
    history[1] = history[0];
    history[0] = value;
}
} // namespace

void DelayChannel::setupChain(FilterChain& chain, float fs) noexcept
{
    // Half the sample rate caps the cutoff in retuneFilters. The 1000 Hz below is a starting value
    // that setDelay replaces once a delay is set.
    chain.maxCutoffHz = fs * 0.5f;
    for (int i = 0; i < 4; ++i)
        chain.stages[i].prepare(fs, 1000.0f, kStageResonance[i]);
    retuneFilters(chain, 1000.0f);
}

void DelayChannel::initDefaults()
{
    setupChain(antiAliasFilter, 44100.0f);
    setupChain(reconstructionFilter, 44100.0f);
    prepare(44100.0f, 16384);
}

// Allocates the ring, so it does not belong in the sample loop. It leaves the channel silent, with
// all newCapacity buckets in use.
void DelayChannel::prepare(float fs, int32_t newCapacity)
{
    sampleRate = fs;
    inverseSampleRate = 1.0f / fs;
    capacity = newCapacity;
    stages = newCapacity;
    // Zeroed only so that no uninitialised memory is ever touched; firstPass keeps the
    // contents from being heard.
    buckets.reset(new float[static_cast<size_t>(newCapacity)]());
    bucketIndex = 0;
    std::fill(std::begin(inputHistory), std::end(inputHistory), 0.0f);
    std::fill(std::begin(outputHistory), std::end(outputHistory), 0.0f);
    tickPhase = 0.0f;
    firstPass = true;
    // The starting clock is stages / 0.5, a delay of half a second: 16384 buckets tick at 32768
    // Hz, about 0.74 ticks per sample at 44.1 kHz.
    clockHz = 2.0f * static_cast<float>(stages);
    ticksPerSample = inverseSampleRate * clockHz;
    samplesPerTick = 1.0f / ticksPerSample;
    setupChain(antiAliasFilter, fs);
    setupChain(reconstructionFilter, fs);
    // No stage count in use is -1, so the next setDelay cannot take its early return and has to
    // recompute the clock and the filters.
    tunedStages = -1;
}

// The old buckets stay in memory, which saves clearing the whole ring: firstPass makes reads
// return 0 until the ring has been overwritten once. Clock, stage count and coefficients survive.
void DelayChannel::reset() noexcept
{
    bucketIndex = 0;
    std::fill(std::begin(inputHistory), std::end(inputHistory), 0.0f);
    std::fill(std::begin(outputHistory), std::end(outputHistory), 0.0f);
    tickPhase = 0.0f;
    firstPass = true;
    for (FilterChain* chain : { &antiAliasFilter, &reconstructionFilter })
        for (auto& stage : chain->stages)
            stage.s1 = stage.s2 = 0.0f;
}

// Capped at what prepare allocated. bucketIndex is not adjusted and may lie beyond a smaller ring,
// so reset has to follow before the next sample, as it does in applyDelayType.
void DelayChannel::setStages(int32_t n) noexcept
{
    stages = std::min(n, capacity);
    tunedStages = -1;
}

// Works out coefficients and leaves s1 and s2 alone, so the filters run on without a break while
// the delay is modulated from sample to sample.
void DelayChannel::retuneFilters(FilterChain& chain, float cutoffHz) noexcept
{
    const float fc = std::min(cutoffHz, chain.maxCutoffHz);
    for (auto& stage : chain.stages)
    {
        const float raw = fc * stage.piOverSampleRate;
        float g = raw < kCutoffLimit ? raw : kCutoffLimit; // NaN takes the limit
        g = g > 0.0f ? g : 0.0f;
        stage.cutoffHz = fc;
        stage.g = g;
        stage.k = 2.0f * (1.0f - stage.resonance);
        stage.gPlusK = g + stage.k;
        stage.normaliser = 1.0f / (stage.gPlusK * g + 1.0f);
    }
}

// Turns a delay into a clock rate. A value written to a bucket is read once the ring has gone
// round, stages ticks later, so the clock must run at stages / delay: 1024 stages and 0.25 s give
// 4096 Hz. Halving the delay doubles the clock, and the filter cutoff with it until its cap.
void DelayChannel::setDelay(float seconds) noexcept
{
    // The bucket loop calls this for every sample, so an unchanged delay has to be cheap. NaN
    // differs from itself and is recomputed each time.
    if (seconds == tunedDelaySeconds && stages == tunedStages)
        return;
    tunedDelaySeconds = seconds;
    tunedStages = stages;

    const float delay = seconds > kShortestDelaySeconds ? seconds : kShortestDelaySeconds; // NaN too
    clockHz = static_cast<float>(stages) / delay;
    ticksPerSample = inverseSampleRate * clockHz;
    samplesPerTick = 1.0f / ticksPerSample;

    // Both chains share fs, resonances and cutoff, so one set of coefficients serves both.
    retuneFilters(antiAliasFilter, clockHz * kCutoffPerClockHz);
    if (reconstructionFilter.maxCutoffHz == antiAliasFilter.maxCutoffHz)
    {
        for (int i = 0; i < 4; ++i)
        {
            auto& to = reconstructionFilter.stages[i];
            const auto& from = antiAliasFilter.stages[i];
            to.cutoffHz = from.cutoffHz;
            to.g = from.g;
            to.k = from.k;
            to.gPlusK = from.gPlusK;
            to.normaliser = from.normaliser;
        }
    }
    else
    {
        retuneFilters(reconstructionFilter, clockHz * kCutoffPerClockHz);
    }
}

// The general path: each bucket is read just before it is overwritten, so the result stays right
// even when ticks outnumber buckets and a value written in this sample is read again. A phase of
// 2.5 ticks at 1.5 and 0.5 and then stops; a phase of exactly 1 does not tick.
void DelayChannel::runTicksOneByOne() noexcept
{
    // tickPhase already holds the phase after this sample's advance.
    while (tickPhase > 1.0f)
    {
        tickPhase -= 1.0f;
        pushOutput(outputHistory, firstPass ? 0.0f : buckets[static_cast<size_t>(bucketIndex)]);
        const float t = tickPhase * samplesPerTick;
        buckets[static_cast<size_t>(bucketIndex)] = vornel::dsp::hermiteInterpolate(
            inputHistory[0], inputHistory[1], inputHistory[2], inputHistory[3], t);
        // Once the last bucket is passed, the whole ring has been written since the reset, and
        // reads may return its contents.
        if (++bucketIndex >= stages)
        {
            bucketIndex = 0;
            firstPass = false;
        }
    }
}

// Needs 1 <= ticks <= stages, which processBbdSample checks. With 1024 stages, bucketIndex 1020
// and 10 ticks, ticks 7 to 10 read buckets 2 to 5, ticks 1 to 4 write buckets 1020 to 1023, ticks
// 5 to 10 write buckets 0 to 5, and bucketIndex ends at 6.
void DelayChannel::runTicks(int32_t ticks, float phaseBeforeTicks) noexcept
{
    // With no more ticks than buckets, no bucket is read after being written within this
    // sample, and only the last four reads reach the output history: read those, then
    // write all the ticks in one pass.
    float* ring = buckets.get();
    const int32_t ticksUntilWrap = stages - bucketIndex;

    for (int32_t tick = ticks > 4 ? ticks - 3 : 1; tick <= ticks; ++tick)
    {
        int32_t index = bucketIndex + tick - 1;
        // One subtraction is enough, since index stays below twice stages.
        if (index >= stages)
            index -= stages;
        // In the first pass, the buckets from bucketIndex to the end hold leftovers from before
        // the reset, while those past the wrap were already filled in this pass.
        const bool unwritten = firstPass && tick <= ticksUntilWrap;
        pushOutput(outputHistory, unwritten ? 0.0f : ring[index]);
    }

    const HermitePolynomial input(inputHistory[0], inputHistory[1], inputHistory[2], inputHistory[3]);
    const int32_t beforeWrap = std::min(ticks, ticksUntilWrap);
    writeTicks(ring + bucketIndex, beforeWrap, 1, phaseBeforeTicks, samplesPerTick, input);
    if (ticks > ticksUntilWrap)
        writeTicks(ring, ticks - ticksUntilWrap, ticksUntilWrap + 1, phaseBeforeTicks, samplesPerTick, input);

    bucketIndex += ticks;
    if (bucketIndex >= stages)
    {
        bucketIndex -= stages;
        firstPass = false;
    }
}

// The order matters: the filtered input enters its history before the ticks, which interpolate it
// into the buckets, and the ticks fill the output history before that is interpolated back to the
// sample rate.
float DelayChannel::processBbdSample(float x) noexcept
{
    const float filtered = antiAliasFilter.process(x);
    inputHistory[3] = inputHistory[2];
    inputHistory[2] = inputHistory[1];
    inputHistory[1] = inputHistory[0];
    inputHistory[0] = filtered;

    const float phase = tickPhase + ticksPerSample;
    const float excess = phase - 1.0f; // exact for phases below 2^24
    // The one-by-one loop takes the remaining cases: no tick due, more ticks than buckets (a delay
    // under one sample), or a NaN phase, which fails every comparison and ends that loop at once.
    if (excess > 0.0f && excess <= static_cast<float>(stages))
    {
        // The tick loop "while phase > 1: phase -= 1" runs ceil(excess) times.
        auto ticks = static_cast<int32_t>(excess);
        // An excess of 3.5 truncates to 3 and is raised to 4, while an excess of exactly 3 stays
        // at 3. The phase left over is therefore above 0 and at most 1.
        if (static_cast<float>(ticks) < excess)
            ++ticks;
        runTicks(ticks, phase);
        tickPhase = phase - static_cast<float>(ticks);
    }
    else
    {
        tickPhase = phase;
        runTicksOneByOne();
    }

    // The output history goes in oldest first, the reverse of the input side, because tickPhase
    // grows towards newer values: a phase near 0 gives entry 2, and 1 gives entry 1.
    const float z = vornel::dsp::hermiteInterpolate(outputHistory[3], outputHistory[2], outputHistory[1],
                                                    outputHistory[0], tickPhase);
    return reconstructionFilter.process(z);
}



#if defined(__SSE2__) || defined(_M_X64)
#define VORNEL_DELAY_SSE2 1
constexpr bool kVectorisedTapeBuilt = true;
#else
// process tests this constant, so a build without SSE2 does not choose the vectorised loop.
constexpr bool kVectorisedTapeBuilt = false;
#endif

namespace
{
// Gives k = 2 * (1 + 5) = 12, the number kToneBandGain has to match; change the two together.
constexpr float kToneResonance = -5.0f;
constexpr float kToneBandGain = 12.0f; // = k of the Tone filter: unity gain at the cutoff
constexpr float kSmootherHz = 100.0f;
using vornel::dsp::kCutoffLimit;

// Infinity minus itself and NaN minus itself are NaN, which equals nothing, while a finite x gives
// 0. This depends on IEEE arithmetic: compiler options that assume finite values would defeat it.
inline bool isFinite(float x) noexcept { return x - x == 0.0f; }

// A NaN compares false and leaves the peak as it is. Relaxed order is enough because a peak guards
// no other data.
inline void raisePeak(std::atomic<float>& peak, float value) noexcept
{
    if (value > peak.load(std::memory_order_relaxed))
        peak.store(value, std::memory_order_relaxed);
}
} // namespace

// The first two gains add up to l and the last two to r. In the order returned, p = 0 gives 0, 1,
// 1, 0; p = 1 gives 0, 0, 0.5, 0.5; p = -1 gives 0.5, 0.5, 0, 0; and p = 0.5 gives 0.125, 0.375,
// 0.75, 0.25.
PingPongGains pingPongGains(float p) noexcept
{
    const float b = std::fabs(p) * 0.5f;
    const float l = p > 0.0f ? 1.0f - p : 1.0f;
    const float r = p < 0.0f ? 1.0f + p : 1.0f;
    return { b * l, (1.0f - b) * l, (1.0f - b) * r, b * r };
}

//==============================================================================
void TapeBuffer::prepare(float fs)
{
    sampleRate = fs;
    inverseSampleRate = 1.0f / fs;
    maxDelay = 5.0f;
    // The history holds wanted delays, not audio. It has to reach back as far as the longest
    // delay, because each step looks up the target of one delay ago.
    history.prepare(fs, 5.0f);
    reset();
}

// The history is not cleared. With samplesSinceReset at 0, the transport uses initialDelay until
// more targets have been recorded than the current delay spans.
void TapeBuffer::reset() noexcept
{
    currentDelay = 0.5;
    history.setDelay(0.5f);
    samplesSinceReset = 0.0f;
    initialDelay = 0.5f;
    rate = 0.0f;
}

// Single-sample form that loads the motion, steps it and stores it again. processSamples keeps a
// Motion in locals and stores it once per block.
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
    // The step works on a raw buffer and a copied index, so the index must come back here;
    // otherwise the next step would overwrite the same entries.
    history.writeIndex = m.historyWriteIndex;
}

//==============================================================================
DelayEngine::DelayEngine()
{
    bbd[0].initDefaults();
    bbd[1].initDefaults();
    for (int c = 0; c < 2; ++c)
    {
        tape[c].prepare(44100.0f);
        tapeLine[c].prepare(44100.0f, kMaxDelaySeconds);
    }
    prepare(44100.0);
    // Both lines have to follow prepare, which marks the delay type as unapplied. Recording the
    // current request as done keeps the first process call from applying it again.
    applyDelayType(0);
    appliedDelayTypeSequence = static_cast<uint32_t>(delayTypeRequest.load() >> 32);
}

void DelayEngine::prepare(double sampleRate)
{
    const auto fs = static_cast<float>(sampleRate);
    for (int c = 0; c < 2; ++c)
    {
        bbd[c].prepare(fs, kMaxStages);
        tape[c].prepare(fs);
        tapeLine[c].prepare(fs, kMaxDelaySeconds);
        toneFilter[c].prepare(fs, 666.0f, kToneResonance);
    }
    // The LFO phase spans 4 units, from -2 to 2, so 4 / fs per sample is one cycle per second.
    // setSpin multiplies this base into the increment, so a new base takes effect with the next
    // setSpin call.
    lfo.baseIncrement.store(4.0f / fs);
    for (auto& smoother : inputGainSmoother)
        smoother.prepare(fs, kSmootherHz);
    mixSmoother.prepare(fs, kSmootherHz);
    feedbackSmoother.prepare(fs, kSmootherHz);

    // prepare reset the stage counts and the Tone filters: the next block applies the
    // posted values again, the delay type with its reset included.
    appliedDelayTypeSequence = static_cast<uint32_t>(delayTypeRequest.load() >> 32) - 1u;
    toneApplied = false;
}

//==============================================================================
void DelayEngine::setTime(float milliseconds) noexcept
{
    // A non-finite value is dropped and the last good one stays, here and in the float setters
    // that follow. Mix and feedback, for example, pass through recursive smoothers that a single
    // NaN would spoil for good.
    if (isFinite(milliseconds))
        timeMs.store(milliseconds);
}

void DelayEngine::setSyncTime(float divisionIndex) noexcept
{
    if (isFinite(divisionIndex))
        syncFactor.store(syncFactorForValue(divisionIndex));
}

void DelayEngine::setFeedback(float percent) noexcept
{
    if (isFinite(percent))
        feedback.store(percent * 0.01f);
}

void DelayEngine::setTone(float note) noexcept
{
    if (isFinite(note))
        toneNote.store(note);
}

void DelayEngine::setSpin(float percent) noexcept
{
    if (!isFinite(percent))
        return;
    const float s = percent * 0.01f;
    // s sets depth and speed together: at 100 percent the delay swings by 2.5 ms each way at one
    // cycle per second, and at 50 percent both are halved.
    spinDepth.store(s * 0.0025f);
    lfo.increment.store(s * lfo.baseIncrement.load());
}

void DelayEngine::setMix(float percent) noexcept
{
    if (isFinite(percent))
        mix.store(percent * 0.01f);
}

void DelayEngine::setSync(float value) noexcept
{
    if (isFinite(value))
        syncOn.store(value != 0.0f);
}

// The value runs opposite to the name: 0 switches the effect off, and any other finite value
// switches it on.
void DelayEngine::setBypass(float value) noexcept
{
    if (isFinite(value))
        effectOff.store(value == 0.0f);
}

// Packs a request counter into the upper 32 bits and the type into the lower 32, so the audio
// thread gets a matching pair from one atomic load. The counter rises with each call, so choosing
// the current type again still causes a reset.
void DelayEngine::setDelayType(int k) noexcept
{
    uint64_t current = delayTypeRequest.load();
    uint64_t next;
    do
    {
        // The cast to uint32_t keeps a negative k from spreading its sign bits over the counter:
        // -1 fills the lower half alone. After a failed exchange, current holds the fresh value
        // and the counter is worked out again.
        next = ((current >> 32) + 1u) << 32 | static_cast<uint32_t>(k);
    } while (!delayTypeRequest.compare_exchange_weak(current, next));
}

// Rounds by adding 0.5 and truncating towards zero: 2.6 becomes 3.1 and then 3. Values between
// -1.5 and 0.5, and NaN, give 0.
int DelayEngine::delayTypeForValue(float value) noexcept
{
    const float rounded = value + 0.5f;
    if (std::isnan(rounded))
        return 0;
    // Tested before the cast, because converting a float that does not fit into an int is
    // undefined behaviour. Infinities leave here too.
    if (!(rounded < 1000.0f) || !(rounded > -1000.0f))
        return -1; // any k outside 0 to 5 selects 32768 stages
    return static_cast<int>(rounded);
}

void DelayEngine::setPingPong(float value) noexcept
{
    if (isFinite(value))
        pingPong.store(value);
}

void DelayEngine::setHostTempo(double bpm) noexcept
{
    if (std::isfinite(bpm) && bpm != 0.0)
        hostTempo.store(static_cast<float>(bpm));
}

//==============================================================================
void DelayEngine::applyDelayType(int k) noexcept
{
    // Types 1 to 5 double from 1024 to 16384 stages; a k outside 0 to 5 keeps kMaxStages.
    int32_t stages = kMaxStages;
    if (k == 0)
    {
        tapeMode = true;
    }
    else
    {
        tapeMode = false;
        if (k >= 1 && k <= 5)
            stages = 1024 << (k - 1);
    }
    if (k != 0)
    {
        bbd[0].setStages(stages);
        bbd[1].setStages(stages);
    }
    // Clears both models, whichever is now active, so the one switched to does not start with old
    // echoes.
    resetChannels();
}

// Uses the coefficient formulas of retuneFilters but without the half-rate cap, so kCutoffLimit
// alone bounds g from above. s1 and s2 are kept, so moving the tone does not cut off the echo.
void DelayEngine::retuneTone(float note) noexcept
{
    const float hz = vornel::dsp::midiNoteToHz(note);
    for (auto& filter : toneFilter)
    {
        const float raw = hz * filter.piOverSampleRate;
        float g = raw < kCutoffLimit ? raw : kCutoffLimit;
        g = g > 0.0f ? g : 0.0f;
        filter.cutoffHz = hz;
        filter.g = g;
        filter.k = 2.0f * (1.0f - filter.resonance);
        filter.gPlusK = g + filter.k;
        filter.normaliser = 1.0f / (filter.gPlusK * g + 1.0f);
    }
}

void DelayEngine::applyPendingChanges() noexcept
{
    const uint64_t request = delayTypeRequest.load(std::memory_order_acquire);
    const auto sequence = static_cast<uint32_t>(request >> 32);
    // Several requests between two blocks collapse into one reset, for the latest type.
    if (sequence != appliedDelayTypeSequence)
    {
        appliedDelayTypeSequence = sequence;
        applyDelayType(static_cast<int32_t>(static_cast<uint32_t>(request)));
    }

    const float note = toneNote.load(std::memory_order_relaxed);
    // The flag is needed beside the comparison because prepare overwrites the filter coefficients
    // while the note stays the same.
    if (!toneApplied || note != appliedToneNote)
    {
        retuneTone(note);
        appliedToneNote = note;
        toneApplied = true;
    }

    const float p = pingPong.load(std::memory_order_relaxed);
    if (!pingPongApplied || p != appliedPingPong)
    {
        // The targets jump here, and the smoothers carry the gains over to them during the sample
        // loop.
        const PingPongGains gains = pingPongGains(p);
        inputGainTarget[0] = gains.leftFromLeft;
        inputGainTarget[1] = gains.leftFromRight;
        inputGainTarget[2] = gains.rightFromLeft;
        inputGainTarget[3] = gains.rightFromRight;
        appliedPingPong = p;
        pingPongApplied = true;
    }
}

// loopOut is cleared too, since the left delay's next input includes the right loop's last output.
// The smoothers and the LFO phase carry on from where they were.
void DelayEngine::resetChannels() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        bbd[c].reset();
        tape[c].reset();
        tapeLine[c].clear();
        toneFilter[c].s1 = 0.0f;
        toneFilter[c].s2 = 0.0f;
        loopOut[c] = 0.0f;
    }
}

//==============================================================================
void DelayEngine::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    // Comes before the argument checks and the bypass return, so pending requests are taken up
    // even by a block that processes no audio.
    applyPendingChanges();

    // Unusable arguments become an empty block instead of an early return, so the bypass state is
    // still tracked.
    if (channels == nullptr || numChannels <= 0 || channels[0] == nullptr || numSamples < 0)
    {
        numChannels = 0;
        numSamples = 0;
    }

    const float tempo = hostTempo.load(std::memory_order_relaxed);
    // Keeps zero and negative tempos out of divisionSeconds.
    tempoBpm = tempo > 1.0f ? tempo : 1.0f;
    const float delaySeconds = syncOn.load(std::memory_order_relaxed)
                                   ? divisionSeconds(syncFactor.load(std::memory_order_relaxed), tempoBpm)
                                   : timeMs.load(std::memory_order_relaxed) * 0.001f;

    const bool off = effectOff.load(std::memory_order_relaxed);
    // Echoes left in the lines when the effect was switched off would otherwise play on when it
    // returns.
    if (wasOff && !off)
        resetChannels();
    wasOff = off;
    // The buffers are processed in place, so returning early leaves the input as the output.
    if (off)
        return;

    if (numSamples > 0)
    {
        float* left = channels[0];
        float* right = numChannels >= 2 ? channels[1] : nullptr;
        // A single input feeds both delays. The loops read both inputs of a sample before writing
        // its outputs, which is what lets inRight and outLeft be the same buffer.
        const float* inRight = (right != nullptr && numInputChannels >= 2) ? right : left;
        const bool stereoOut = numChannels == 2 && right != nullptr;
        // The vectorised loop reads each line before writing it, which needs a read point at
        // least two samples back: the 2 ms floor gives that from 1 kHz up.
        const bool vectorised = kVectorisedTapeBuilt && allowVectorisedTape
                                && tapeLine[0].sampleRate * TapeBuffer::kShortestDelaySeconds >= 2.0f
                                && tapeLine[1].sampleRate * TapeBuffer::kShortestDelaySeconds >= 2.0f;
        float* const outRight = stereoOut ? right : nullptr;
        if (!tapeMode)
            processSamples<false>(left, inRight, left, outRight, numSamples, delaySeconds);
        else if (vectorised)
            processTapeVectorised(left, inRight, left, outRight, numSamples, delaySeconds);
        else
            processSamples<true>(left, inRight, left, outRight, numSamples, delaySeconds);
    }

    ledValue.store(std::fabs(lfo.phase) - 1.0f, std::memory_order_relaxed);
}

namespace
{
// An audio line's cursor, held in registers for a block: DelayLine's setDelay and
// writeAndRead on local copies of its indices.
struct LineCursor
{
    float* buffer;
    int32_t mask;
    int32_t writeIndex;
    float sampleRate;
    float delaySamples;
    int32_t delayInt;
    float delayFrac;

    explicit LineCursor(vornel::dsp::DelayLine& line) noexcept
        : buffer(line.buffer.data()), mask(line.mask), writeIndex(line.writeIndex), sampleRate(line.sampleRate),
          delaySamples(line.delaySamples), delayInt(line.delayInt), delayFrac(line.delayFrac)
    {
    }

    void storeTo(vornel::dsp::DelayLine& line) const noexcept
    {
        line.writeIndex = writeIndex;
        line.delaySamples = delaySamples;
        line.delayInt = delayInt;
        line.delayFrac = delayFrac;
    }

    // seconds is at least the tape's 2 ms floor, so truncation is the floor.
    float writeAndRead(float x, float seconds) noexcept
    {
        delaySamples = seconds * sampleRate;
        delayInt = static_cast<int32_t>(delaySamples);
        delayFrac = delaySamples - static_cast<float>(delayInt);
        buffer[writeIndex] = x;
        // r may be negative: the mask of a power-of-two length brings it back into the buffer. A
        // delay of 463.05 samples gives delayInt 463 and reads 0.05 of the way from the sample 463
        // back to the one 464 back.
        const int32_t r = writeIndex - delayInt;
        const float x0 = buffer[r & mask];
        const float x1 = buffer[(r - 1) & mask];
        const float x2 = buffer[(r - 2) & mask];
        // With delayInt 0, the entry after r would be the oldest in the ring and not a newer
        // sample, so x0 stands in for it.
        const float xm1 = delayInt > 0 ? buffer[(r + 1) & mask] : x0;
        writeIndex = (writeIndex + 1) & mask;
        return vornel::dsp::hermiteInterpolate(xm1, x0, x1, x2, delayFrac);
    }
};

// Holds the target inside the range the tape was prepared for: a synced length of 8 s becomes
// maxDelay, which prepare sets to 5 s. The bucket model does not pass through here.
inline float clampTapeDelay(float wanted, float maxDelay) noexcept
{
    wanted = wanted > TapeBuffer::kShortestDelaySeconds ? wanted : TapeBuffer::kShortestDelaySeconds; // NaN too
    return wanted < maxDelay ? wanted : maxDelay;
}

inline void clearChainStates(DelayChannel& line) noexcept
{
    for (auto* chain : { &line.antiAliasFilter, &line.reconstructionFilter })
        for (auto& stage : chain->stages)
            stage.s1 = stage.s2 = 0.0f;
}
} // namespace

// All per-sample state lives in locals for the block: stores to the audio and delay buffers
// could otherwise alias the engine's fields and force every state through memory.
template <bool useTape>
void DelayEngine::processSamples(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                 int numSamples, float delaySeconds) noexcept
{
    float peakInL = 0.0f, peakInR = 0.0f, peakOutL = 0.0f, peakOutR = 0.0f;
    float phase = lfo.phase;
    auto mixS = mixSmoother;
    auto feedbackS = feedbackSmoother;
    vornel::dsp::ParameterSmoother gainS[4] { inputGainSmoother[0], inputGainSmoother[1], inputGainSmoother[2],
                                              inputGainSmoother[3] };
    const float gainTarget[4] { inputGainTarget[0], inputGainTarget[1], inputGainTarget[2], inputGainTarget[3] };
    auto toneL = toneFilter[0];
    auto toneR = toneFilter[1];
    float loopL = loopOut[0], loopR = loopOut[1];
    float dry = dryGain, wet = wetGain;

    TapeBuffer::Motion motionL = tape[0].motion(), motionR = tape[1].motion();
    float* const historyL = tape[0].history.buffer.data();
    float* const historyR = tape[1].history.buffer.data();
    LineCursor lineL(tapeLine[0]), lineR(tapeLine[1]);
    const float maxDelayL = tape[0].maxDelay, maxDelayR = tape[1].maxDelay;

    for (int i = 0; i < numSamples; ++i)
    {
        phase += lfo.increment.load(std::memory_order_relaxed);
        if (2.0f < phase)
            phase -= 4.0f;
        // A phase of 0 gives -1, and both 2 and -2 give 1, so the wrap causes no jump in this
        // triangle. The offset is added on the left and subtracted on the right, which moves the
        // two delays in opposite directions.
        const float offset = (std::fabs(phase) - 1.0f) * spinDepth.load(std::memory_order_relaxed);

        const float xL = inLeft[i];
        const float xR = inRight[i];
        const float absL = std::fabs(xL), absR = std::fabs(xR);
        peakInL = absL > peakInL ? absL : peakInL;
        peakInR = absR > peakInR ? absR : peakInR;
        // A non-finite input is heard dry but enters the echo loops as silence.
        const float loopInL = isFinite(xL) ? xL : 0.0f;
        const float loopInR = isFinite(xR) ? xR : 0.0f;

        const float m = mixS.next(mix.load(std::memory_order_relaxed));
        // dry is 1 - m^2 and wet is 1 - (1 - m)^2: both are 0.75 at m = 0.5, and at 0 or 1 one of
        // them is 1 and the other 0.
        dry = (1.0f + m) * (1.0f - m);
        wet = m * (2.0f - m);
        const float fb = feedbackS.next(feedback.load(std::memory_order_relaxed));

        // Left delay, fed by the right loop's previous output.
        {
            const float gLL = gainS[0].next(gainTarget[0]);
            const float gLR = gainS[1].next(gainTarget[1]);
            const float u = gLL * loopInL + gLR * loopInR + fb * loopR;
            float y;
            if constexpr (useTape)
            {
                const float d = tape[0].step(motionL, historyL, clampTapeDelay(delaySeconds + offset, maxDelayL));
                y = lineL.writeAndRead(u, d);
            }
            else
            {
                // Buckets adopt the wanted delay at once through the clock, whereas the tape
                // branch gets a delay that glides towards it.
                bbd[0].setDelay(delaySeconds + offset);
                y = bbd[0].processBbdSample(u);
            }
            // The saturation sits inside the loop and so acts again on each repeat.
            loopL = kToneBandGain * toneL.process(vornel::dsp::padeTanh(y)).bp;
            if (!isFinite(loopL))
            {
                // An overflowing input reached the loop: clear the recursive states it would
                // otherwise poison for good; the line contents pass on by themselves.
                toneL.s1 = toneL.s2 = loopL = 0.0f;
                clearChainStates(bbd[0]);
            }
        }
        const float outL = dry * xL + wet * loopL;

        // Right delay, fed by the left loop's output of this same sample.
        {
            const float gRL = gainS[2].next(gainTarget[2]);
            const float gRR = gainS[3].next(gainTarget[3]);
            const float u = gRL * loopInL + gRR * loopInR + fb * loopL;
            float y;
            if constexpr (useTape)
            {
                const float d = tape[1].step(motionR, historyR, clampTapeDelay(delaySeconds - offset, maxDelayR));
                y = lineR.writeAndRead(u, d);
            }
            else
            {
                bbd[1].setDelay(delaySeconds - offset);
                y = bbd[1].processBbdSample(u);
            }
            loopR = kToneBandGain * toneR.process(vornel::dsp::padeTanh(y)).bp;
            if (!isFinite(loopR))
            {
                toneR.s1 = toneR.s2 = loopR = 0.0f;
                clearChainStates(bbd[1]);
            }
        }
        const float outR = dry * xR + wet * loopR;

        const float absOutL = std::fabs(outL), absOutR = std::fabs(outR);
        peakOutL = absOutL > peakOutL ? absOutL : peakOutL;
        peakOutR = absOutR > peakOutR ? absOutR : peakOutR;

        if (outRight != nullptr)
        {
            outLeft[i] = outL;
            outRight[i] = outR;
        }
        else
        {
            // Without a right output both delays still run, and their average goes to the left
            // buffer.
            outLeft[i] = (outL + outR) * 0.5f;
        }
    }

    // The locals were the live state up to here. Any state added to the loop must be written back
    // as well, or it starts again from the old value in the next block.
    lfo.phase = phase;
    mixSmoother = mixS;
    feedbackSmoother = feedbackS;
    for (int g = 0; g < 4; ++g)
        inputGainSmoother[g] = gainS[g];
    toneFilter[0] = toneL;
    toneFilter[1] = toneR;
    loopOut[0] = loopL;
    loopOut[1] = loopR;
    dryGain = dry;
    wetGain = wet;
    // In bucket mode the motions and line cursors were loaded but not moved, so there is nothing
    // to store.
    if constexpr (useTape)
    {
        tape[0].setMotion(motionL);
        tape[1].setMotion(motionR);
        lineL.storeTo(tapeLine[0]);
        lineR.storeTo(tapeLine[1]);
    }

    // The loop has kept the block's maximum, so one atomic update per meter is enough.
    raisePeak(inputPeakLeft, peakInL);
    raisePeak(inputPeakRight, peakInR);
    raisePeak(outputPeakLeft, peakOutL);
    raisePeak(outputPeakRight, peakOutR);
}

#if VORNEL_DELAY_SSE2
// Handles both channels of the tape path in one pass. This works because neither line read depends
// on this sample's loop outputs; the crossed feedback is formed afterwards, once both are known.
// Changes to the signal path in processSamples<true> have to be made here too, since process may
// pick either.
void DelayEngine::processTapeVectorised(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                        int numSamples, float delaySeconds) noexcept
{
    // Lane 0 is the left channel, lane 1 the right; lanes 2 and 3 idle unless said otherwise.
    const auto pair = [](float left, float right) { return _mm_unpacklo_ps(_mm_set_ss(left), _mm_set_ss(right)); };
    const auto lane1 = [](__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1))); };
    // Each mask lane must be all ones or all zeros, as the SSE compares produce, because the
    // choice is made bit by bit.
    const auto select = [](__m128 mask, __m128 ifTrue, __m128 ifFalse) {
        return _mm_or_ps(_mm_and_ps(mask, ifTrue), _mm_andnot_ps(mask, ifFalse));
    };

    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 offsetV = _mm_set1_ps(vornel::dsp::kDenormalOffset);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));

    // Transport constants and state.
    const __m128 fs = pair(tape[0].sampleRate, tape[1].sampleRate);
    const __m128 inverseFs = pair(tape[0].inverseSampleRate, tape[1].inverseSampleRate);
    // The idle lanes get a harmless wanted delay of 2 ms.
    const __m128 maxDelay = _mm_setr_ps(tape[0].maxDelay, tape[1].maxDelay, 1.0f, 1.0f);
    const __m128d maxDelayD = _mm_setr_pd(static_cast<double>(tape[0].maxDelay), static_cast<double>(tape[1].maxDelay));
    const __m128 initialDelay = pair(tape[0].initialDelay, tape[1].initialDelay);
    const __m128 historyFs = pair(tape[0].history.sampleRate, tape[1].history.sampleRate);
    // Kept in double because the steps are tiny: a rate of 0.001 at 44.1 kHz moves the delay by
    // 2.3e-8 s, less than half the float spacing near 0.5, so a float sum would lose it.
    __m128d currentDelay = _mm_setr_pd(tape[0].currentDelay, tape[1].currentDelay);
    __m128 rate = pair(tape[0].rate, tape[1].rate);
    __m128 sinceReset = pair(tape[0].samplesSinceReset, tape[1].samplesSinceReset);
    float* const historyL = tape[0].history.buffer.data();
    float* const historyR = tape[1].history.buffer.data();
    const int32_t historyMaskL = tape[0].history.mask, historyMaskR = tape[1].history.mask;
    int32_t historyWriteL = tape[0].history.writeIndex, historyWriteR = tape[1].history.writeIndex;

    // Audio lines.
    const __m128 lineFs = pair(tapeLine[0].sampleRate, tapeLine[1].sampleRate);
    float* const lineL = tapeLine[0].buffer.data();
    float* const lineR = tapeLine[1].buffer.data();
    const int32_t lineMaskL = tapeLine[0].mask, lineMaskR = tapeLine[1].mask;
    int32_t lineWriteL = tapeLine[0].writeIndex, lineWriteR = tapeLine[1].writeIndex;
    __m128 delaySamples = pair(tapeLine[0].delaySamples, tapeLine[1].delaySamples);

    // Tone filters.
    const __m128 toneG = pair(toneFilter[0].g, toneFilter[1].g);
    const __m128 toneGPlusK = pair(toneFilter[0].gPlusK, toneFilter[1].gPlusK);
    const __m128 toneNormaliser = pair(toneFilter[0].normaliser, toneFilter[1].normaliser);
    __m128 toneS1 = pair(toneFilter[0].s1, toneFilter[1].s1);
    __m128 toneS2 = pair(toneFilter[0].s2, toneFilter[1].s2);

    // Smoothers. The PingPong gains sit as (LL, RL, LR, RR), so that the gains of the left
    // input and those of the right input each form a pair; mix and feedback share a vector.
    __m128 gainValue = _mm_setr_ps(inputGainSmoother[0].value, inputGainSmoother[2].value,
                                   inputGainSmoother[1].value, inputGainSmoother[3].value);
    const __m128 gainCoefficient = _mm_setr_ps(inputGainSmoother[0].coefficient, inputGainSmoother[2].coefficient,
                                               inputGainSmoother[1].coefficient, inputGainSmoother[3].coefficient);
    const __m128 gainTarget = _mm_setr_ps(inputGainTarget[0], inputGainTarget[2], inputGainTarget[1], inputGainTarget[3]);
    __m128 levelValue = pair(mixSmoother.value, feedbackSmoother.value);
    const __m128 levelCoefficient = pair(mixSmoother.coefficient, feedbackSmoother.coefficient);

    float phase = lfo.phase;
    __m128 loop = pair(loopOut[0], loopOut[1]);
    float dry = dryGain, wet = wetGain;
    __m128 peakIn = zero, peakOut = zero;

    for (int i = 0; i < numSamples; ++i)
    {
        phase += lfo.increment.load(std::memory_order_relaxed);
        if (2.0f < phase)
            phase -= 4.0f;
        const float offset = (std::fabs(phase) - 1.0f) * spinDepth.load(std::memory_order_relaxed);

        const __m128 x = pair(inLeft[i], inRight[i]);
        // _mm_max_ps returns its second operand when either one is NaN, so the running peak has to
        // stand second.
        peakIn = _mm_max_ps(_mm_and_ps(x, absMask), peakIn); // NaN never raises a peak
        // A non-finite input is heard dry but enters the echo loops as silence.
        const __m128 loopIn = _mm_and_ps(x, _mm_cmpeq_ps(_mm_sub_ps(x, x), zero));

        const __m128 levelTarget = pair(mix.load(std::memory_order_relaxed), feedback.load(std::memory_order_relaxed));
        levelValue = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(levelTarget, levelValue), levelCoefficient), levelValue),
                                offsetV);
        const float m = _mm_cvtss_f32(levelValue);
        dry = (1.0f + m) * (1.0f - m);
        wet = m * (2.0f - m);
        gainValue = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(gainTarget, gainValue), gainCoefficient), gainValue),
                               offsetV);

        // Wanted delays, held in [2 ms, maxDelay] (NaN takes the floor).
        __m128 target = pair(delaySeconds + offset, delaySeconds - offset);
        // Operand order matters again: a NaN target in first place yields the floor. The idle
        // lanes start at 0 and are raised as well, which keeps 0 / 0 out of the ratio below.
        target = _mm_min_ps(_mm_max_ps(target, _mm_set1_ps(TapeBuffer::kShortestDelaySeconds)), maxDelay);

        // Transport, as TapeBuffer::step.
        const __m128 d = _mm_cvtpd_ps(currentDelay);
        // d was taken first, so this sample reads at the old position, and the rate found in the
        // previous sample moves the next one.
        currentDelay = _mm_add_pd(currentDelay, _mm_cvtps_pd(_mm_mul_ps(rate, inverseFs)));
        currentDelay = _mm_min_pd(_mm_max_pd(currentDelay, _mm_set1_pd(static_cast<double>(TapeBuffer::kShortestDelaySeconds))),
                                  maxDelayD);
        const __m128 limit = _mm_mul_ps(fs, d);
        const __m128 count = sinceReset;
        sinceReset = _mm_add_ps(count, one);

        const __m128i back = _mm_cvttps_epi32(_mm_mul_ps(d, historyFs));
        historyL[historyWriteL] = _mm_cvtss_f32(target);
        historyR[historyWriteR] = lane1(target);
        const float pastL = historyL[(historyWriteL - _mm_cvtsi128_si32(back)) & historyMaskL];
        const float pastR = historyR[(historyWriteR - _mm_cvtsi128_si32(_mm_shuffle_epi32(back, 1))) & historyMaskR];
        historyWriteL = (historyWriteL + 1) & historyMaskL;
        historyWriteR = (historyWriteR + 1) & historyMaskR;

        // limit is d in samples. Until more targets than that have been recorded since the reset,
        // the entry looked up may predate it, so initialDelay is used instead.
        const __m128 historyValid = _mm_cmpgt_ps(count, limit);
        __m128 v = select(historyValid, pair(pastL, pastR), initialDelay);
        v = _mm_max_ps(zero, v);
        const __m128 ratio = _mm_div_ps(v, target);

        const __m128 diff = _mm_sub_ps(target, d);
        // A small correction towards the target, at most 0.002 either way, for the distance the
        // ratio alone would leave. f weakens it as the distance grows and stops falling at about
        // 0.005.
        const __m128 c = _mm_min_ps(_mm_max_ps(diff, _mm_set1_ps(-0.002f)), _mm_set1_ps(0.002f));
        const __m128 absDiff = _mm_and_ps(diff, absMask);
        const __m128 f = select(_mm_cmplt_ps(absDiff, _mm_set1_ps(0.995f)), _mm_sub_ps(one, absDiff),
                                _mm_set1_ps(0.0049999952f));
        const __m128 s = select(historyValid, _mm_add_ps(one, _mm_mul_ps(f, c)), one);
        // rate is 0 when the past and present targets agree and d has arrived. If the target drops
        // from 0.5 to 0.25 while d is 0.5, ratio is 2, c is -0.002, f is 0.75, s is 0.9985 and
        // rate is about -1, so d shrinks by roughly one second per second. After about a quarter
        // second d is near 0.25, the target looked up becomes 0.25 too, and ratio returns to 1.
        rate = _mm_sub_ps(s, ratio);

        // Audio lines read at d (at least two samples back, so before this sample's write).
        delaySamples = _mm_mul_ps(d, lineFs);
        const __m128i delayInt = _mm_cvttps_epi32(delaySamples);
        const __m128 frac = _mm_sub_ps(delaySamples, _mm_cvtepi32_ps(delayInt));
        const int32_t readL = lineWriteL - _mm_cvtsi128_si32(delayInt);
        const int32_t readR = lineWriteR - _mm_cvtsi128_si32(_mm_shuffle_epi32(delayInt, 1));
        // With at least two samples of delay, even xm1, one sample newer than the read point, lies
        // behind the write index and is already in the line.
        const __m128 xm1 = pair(lineL[(readL + 1) & lineMaskL], lineR[(readR + 1) & lineMaskR]);
        const __m128 x0 = pair(lineL[readL & lineMaskL], lineR[readR & lineMaskR]);
        const __m128 x1 = pair(lineL[(readL - 1) & lineMaskL], lineR[(readR - 1) & lineMaskR]);
        const __m128 x2 = pair(lineL[(readL - 2) & lineMaskL], lineR[(readR - 2) & lineMaskR]);

        // hermiteInterpolate, lane by lane.
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 hc = _mm_mul_ps(_mm_sub_ps(x1, xm1), half);
        const __m128 hv = _mm_sub_ps(x0, x1);
        const __m128 hw = _mm_add_ps(hc, hv);
        const __m128 ha = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x2, x0), half), _mm_add_ps(hv, hw));
        const __m128 hb = _mm_add_ps(hw, ha);
        // The operations keep the grouping of HermitePolynomial, because another grouping could
        // round differently.
        const __m128 y = _mm_add_ps(
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(ha, frac), hb), frac), hc), frac), x0);

        // padeTanh, then the Tone band-pass.
        const __m128 y2 = _mm_mul_ps(y, y);
        // This is y * (27 + y^2) / (27 + 9 * y^2): 3 gives 3 * 36 / 108 = 1, and for very large
        // inputs the result grows like y / 9 instead of levelling off.
        const __m128 saturated = _mm_div_ps(_mm_mul_ps(_mm_add_ps(y2, _mm_set1_ps(27.0f)), y),
                                            _mm_add_ps(_mm_mul_ps(y2, _mm_set1_ps(9.0f)), _mm_set1_ps(27.0f)));
        // hp is solved directly from the old states, then bp and lp follow from it. The states are
        // updated after both, since bp and lp still need the old values.
        const __m128 hp = _mm_mul_ps(_mm_sub_ps(saturated, _mm_add_ps(_mm_mul_ps(toneGPlusK, toneS1), toneS2)),
                                     toneNormaliser);
        const __m128 gHp = _mm_mul_ps(toneG, hp);
        const __m128 bp = _mm_add_ps(toneS1, gHp);
        const __m128 gBp = _mm_mul_ps(toneG, bp);
        const __m128 lp = _mm_add_ps(toneS2, gBp);
        toneS1 = _mm_add_ps(_mm_add_ps(bp, gHp), offsetV);
        toneS2 = _mm_add_ps(_mm_add_ps(lp, gBp), offsetV);
        // Saved before the overwrite, because the left line's input needs the right loop's output
        // from the previous sample.
        const __m128 previousLoop = loop;
        loop = _mm_mul_ps(_mm_set1_ps(kToneBandGain), bp);

        const __m128 finite = _mm_cmpeq_ps(_mm_sub_ps(loop, loop), zero);
        // The mask 3 looks at the two channel lanes. Clearing goes lane by lane, so a channel that
        // stayed finite keeps ringing.
        if ((_mm_movemask_ps(finite) & 3) != 3)
        {
            // An overflowing input reached a loop: clear the states it would poison for good.
            toneS1 = _mm_and_ps(toneS1, finite);
            toneS2 = _mm_and_ps(toneS2, finite);
            loop = _mm_and_ps(loop, finite);
        }

        // Line inputs: left from the right loop's previous output, right from the left loop's
        // output of this same sample.
        const __m128 fromInputs = _mm_mul_ps(gainValue, _mm_unpacklo_ps(loopIn, loopIn)); // LL.xL RL.xL LR.xR RR.xR
        const __m128 fb = _mm_shuffle_ps(levelValue, levelValue, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 crossed = _mm_shuffle_ps(previousLoop, loop, _MM_SHUFFLE(0, 0, 1, 1)); // loopR(n-1), loopL(n)
        // _mm_movehl_ps brings lanes 2 and 3 down, so lane 0 sums LL.xL + LR.xR and lane 1 sums
        // RL.xL + RR.xR. The shuffle takes lanes 0 and 2 of crossed: the previous right loop for
        // the left line and the current left loop for the right line.
        const __m128 u = _mm_add_ps(_mm_add_ps(fromInputs, _mm_movehl_ps(fromInputs, fromInputs)),
                                    _mm_mul_ps(fb, _mm_shuffle_ps(crossed, crossed, _MM_SHUFFLE(2, 2, 2, 0))));
        lineL[lineWriteL] = _mm_cvtss_f32(u);
        lineR[lineWriteR] = lane1(u);
        lineWriteL = (lineWriteL + 1) & lineMaskL;
        lineWriteR = (lineWriteR + 1) & lineMaskR;

        const __m128 out = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(dry), x), _mm_mul_ps(_mm_set1_ps(wet), loop));
        peakOut = _mm_max_ps(_mm_and_ps(out, absMask), peakOut);
        const float outL = _mm_cvtss_f32(out);
        const float outR = lane1(out);
        if (outRight != nullptr)
        {
            outLeft[i] = outL;
            outRight[i] = outR;
        }
        else
        {
            outLeft[i] = (outL + outR) * 0.5f;
        }
    }

    // Everything back into the engine's fields.
    alignas(16) double delays[2];
    // _mm_store_ps requires 16-byte alignment.
    alignas(16) float lanes[4];
    _mm_store_pd(delays, currentDelay);
    for (int c = 0; c < 2; ++c)
        tape[c].currentDelay = delays[c];
    _mm_store_ps(lanes, rate);
    tape[0].rate = lanes[0];
    tape[1].rate = lanes[1];
    _mm_store_ps(lanes, sinceReset);
    tape[0].samplesSinceReset = lanes[0];
    tape[1].samplesSinceReset = lanes[1];
    tape[0].history.writeIndex = historyWriteL;
    tape[1].history.writeIndex = historyWriteR;
    if (numSamples > 0)
    {
        _mm_store_ps(lanes, delaySamples);
        for (int c = 0; c < 2; ++c)
        {
            tapeLine[c].delaySamples = lanes[c];
            // The loop carries delaySamples alone, so the integer and fractional parts are rebuilt
            // with the same truncation.
            tapeLine[c].delayInt = static_cast<int32_t>(lanes[c]);
            tapeLine[c].delayFrac = lanes[c] - static_cast<float>(tapeLine[c].delayInt);
        }
    }
    tapeLine[0].writeIndex = lineWriteL;
    tapeLine[1].writeIndex = lineWriteR;
    _mm_store_ps(lanes, toneS1);
    toneFilter[0].s1 = lanes[0];
    toneFilter[1].s1 = lanes[1];
    _mm_store_ps(lanes, toneS2);
    toneFilter[0].s2 = lanes[0];
    toneFilter[1].s2 = lanes[1];
    _mm_store_ps(lanes, gainValue);
    // Undoes the (LL, RL, LR, RR) order: lane 1 belongs to smoother 2 and lane 2 to smoother 1.
    // Storing them straight through would exchange two gains at each block boundary.
    inputGainSmoother[0].value = lanes[0];
    inputGainSmoother[2].value = lanes[1];
    inputGainSmoother[1].value = lanes[2];
    inputGainSmoother[3].value = lanes[3];
    _mm_store_ps(lanes, levelValue);
    mixSmoother.value = lanes[0];
    feedbackSmoother.value = lanes[1];
    _mm_store_ps(lanes, loop);
    loopOut[0] = lanes[0];
    loopOut[1] = lanes[1];
    lfo.phase = phase;
    dryGain = dry;
    wetGain = wet;

    _mm_store_ps(lanes, peakIn);
    raisePeak(inputPeakLeft, lanes[0]);
    raisePeak(inputPeakRight, lanes[1]);
    _mm_store_ps(lanes, peakOut);
    raisePeak(outputPeakLeft, lanes[0]);
    raisePeak(outputPeakRight, lanes[1]);
}
#else
// Keeps the member defined in builds without SSE2 and gives the same results as the scalar tape
// loop it calls.
void DelayEngine::processTapeVectorised(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                        int numSamples, float delaySeconds) noexcept
{
    processSamples<true>(inLeft, inRight, outLeft, outRight, numSamples, delaySeconds);
}
#endif

} // namespace previous
