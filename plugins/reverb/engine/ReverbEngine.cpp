#include "plugins/reverb/engine/ReverbEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using vornel::dsp::kDenormalOffset;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A knob value inside its range; what is not a number gives the fallback.
float bounded(float value, float low, float high, float fallback) noexcept
{
    if (!(value == value))
        return fallback;
    return std::min(high, std::max(low, value));
}

void raisePeak(std::atomic<float>& peak, float value) noexcept
{
    if (value > peak.load(std::memory_order_relaxed))
        peak.store(value, std::memory_order_relaxed);
}

// A running shelf takes the coefficients of another, keeping its own state.
void takeDesign(vornel::dsp::OnePoleShelf& shelf, const vornel::dsp::OnePoleShelf& design) noexcept
{
    shelf.lowPass.warpedCutoff = design.lowPass.warpedCutoff;
    shelf.lowPass.gain = design.lowPass.gain;
    shelf.gainMinusOne = design.gainMinusOne;
}

float reducedPhase(float p) noexcept
{
    return p > 0.5f ? p - 1.0f : p;
}
} // namespace

ReverbEngine::ReverbEngine()
{
    prepare(44100.0);
}

void ReverbEngine::prepare(double newSampleRate)
{
    const float fs = static_cast<float>(newSampleRate);
    sampleRate = fs;
    inverseSampleRate = 1.0f / fs;

    for (auto& line : predelay)
        line.prepare(fs, kPredelayMaxSeconds);
    for (int c = 0; c < 2; ++c)
        tankDelay[c].prepare(fs, kTankDelayMaxSeconds[c]);
    for (int k = 0; k < 12; ++k)
    {
        blocks[k].line.prepare(fs, kAllpassMaxSeconds[k]);
        blocks[k].low.prepare(fs);
        blocks[k].high.prepare(fs);
        blocks[k].gain = k < 6 ? reverb::kInputDiffuserGain : 0.0f;
    }
    for (int c = 0; c < 2; ++c)
    {
        for (auto* shelf : { &tankLow[c], &tankHigh[c], &outputLow[c], &outputHigh[c] })
            shelf->prepare(fs);
    }
    resetStates();

    smoothingTarget = (0.1f * fs < 1.0f) ? 1.0f : 1.0f / (0.1f * fs);
    smoothingCoefficient = 1.0f;

    designedSize = designedSpin = designedLow = designedHigh = designedPosition = kNaN;
    applyChangedControls();
}

void ReverbEngine::clear() noexcept
{
    for (auto& line : predelay)
        line.clear();
    for (auto& line : tankDelay)
        line.clear();
    for (auto& block : blocks)
        block.line.clear();
    resetStates();
}

void ReverbEngine::resetStates() noexcept
{
    for (auto& block : blocks)
    {
        block.low.reset();
        block.high.reset();
        block.state = 0.0f;
    }
    for (int c = 0; c < 2; ++c)
    {
        for (auto* shelf : { &tankLow[c], &tankHigh[c], &outputLow[c], &outputHigh[c] })
            shelf->reset();
        feedbackSample[c] = 0.0f;
    }
    phase = 0.0f;
    lfoPhase.store(0.0f, std::memory_order_relaxed);
}

void ReverbEngine::applyChangedControls() noexcept
{
    const float s = bounded(size.load(std::memory_order_relaxed), 0.0f, 100.0f, 33.0f);
    if (!(s == designedSize))
    {
        designedSize = s;
        sizeDesign = reverb::designSize(s);
        targets[kPredelayIndex] = targets[kPredelayIndex + 1] = sizeDesign.predelaySeconds;
        for (int k = 0; k < 6; ++k)
            targets[kInputIndex + k] = sizeDesign.inputPeriods[k];
        for (int k = 0; k < 4; ++k)
        {
            targets[kTankLeftIndex + k] = sizeDesign.tankLeftPeriods[k];
            targets[kTankRightIndex + k] = sizeDesign.tankRightPeriods[k];
        }
        for (int k = 6; k < 12; ++k)
            blocks[k].gain = sizeDesign.tankAllpassGain;
        targets[kWetIndex] = sizeDesign.wetLevel;
    }

    const float m = bounded(spin.load(std::memory_order_relaxed), 0.0f, 100.0f, 33.0f);
    if (!(m == designedSpin))
    {
        designedSpin = m;
        const float x = m * 0.01f;
        lfoIncrement = x * inverseSampleRate;
        targets[kDepthIndex] = 0.001f * x;
    }

    const float lo = bounded(lowDb.load(std::memory_order_relaxed), -12.0f, 12.0f, 0.0f);
    if (!(lo == designedLow))
    {
        designedLow = lo;
        outputLow[0].setLow(reverb::kLowShelfHz, reverb::shelfAmplitude(lo));
        takeDesign(outputLow[1], outputLow[0]);
        tankLow[0].setLow(reverb::kLowShelfHz, reverb::shelfAmplitude(reverb::dampingGainDb(lo)));
        takeDesign(tankLow[1], tankLow[0]);
        for (auto& block : blocks)
            takeDesign(block.low, tankLow[0]);
    }

    const float hi = bounded(highDb.load(std::memory_order_relaxed), -12.0f, 12.0f, -1.4f);
    if (!(hi == designedHigh))
    {
        designedHigh = hi;
        outputHigh[0].setHigh(reverb::kHighShelfHz, reverb::shelfAmplitude(hi));
        takeDesign(outputHigh[1], outputHigh[0]);
        tankHigh[0].setHigh(reverb::kHighShelfHz, reverb::shelfAmplitude(reverb::dampingGainDb(hi)));
        takeDesign(tankHigh[1], tankHigh[0]);
        for (auto& block : blocks)
            takeDesign(block.high, tankHigh[0]);
    }

    const float pos = bounded(position.load(std::memory_order_relaxed), 0.0f, 100.0f, 33.0f);
    const bool insert = insertMode.load(std::memory_order_relaxed);
    if (!(pos == designedPosition) || insert != designedInsertMode)
    {
        designedPosition = pos;
        designedInsertMode = insert;
        gains = reverb::positionGains(pos, insert);
    }
}

bool ReverbEngine::stateIsFinite() const noexcept
{
    // Every state times 0, summed, is 0 when all are finite and NaN otherwise.
    float sum = 0.0f;
    for (const auto& block : blocks)
        sum += (block.state + block.low.lowPass.state + block.high.lowPass.state) * 0.0f;
    for (int c = 0; c < 2; ++c)
        sum += (tankLow[c].lowPass.state + tankHigh[c].lowPass.state + outputLow[c].lowPass.state
                + outputHigh[c].lowPass.state + feedbackSample[c]) * 0.0f;
    return sum == 0.0f;
}

namespace
{
// A left/right pair in one SSE register (lanes 2 and 3 carry nothing). Only lane-wise IEEE add,
// subtract and multiply are used, so each lane is the scalar formula computed on its own.
using Pair = float __attribute__((vector_size(16)));
using PairInt = int32_t __attribute__((vector_size(16)));

inline Pair pair(float left, float right) noexcept
{
    return Pair { left, right, 0.0f, 0.0f };
}

inline Pair all(float x) noexcept
{
    return Pair { x, x, x, x };
}

inline Pair swapped(Pair p) noexcept
{
    return Pair { p[1], p[0], 0.0f, 0.0f };
}

// A shelf of the pair: the two states side by side, coefficients shared.
struct ShelfPair
{
    Pair state;
    Pair gain;
    Pair gainMinusOne;

    ShelfPair(const vornel::dsp::OnePoleShelf& l, const vornel::dsp::OnePoleShelf& r) noexcept
        : state(pair(l.lowPass.state, r.lowPass.state)),
          gain(pair(l.lowPass.gain, r.lowPass.gain)),
          gainMinusOne(pair(l.gainMinusOne, r.gainMinusOne))
    {
    }

    Pair lowPass(Pair x) noexcept
    {
        const Pair v = (x - state) * gain;
        const Pair lp = state + v;
        state = lp + v + all(kDenormalOffset);
        return lp;
    }
    Pair low(Pair x) noexcept { return x + gainMinusOne * lowPass(x); }
    Pair high(Pair x) noexcept { return x + gainMinusOne * (x - lowPass(x)); }

    void storeTo(vornel::dsp::OnePoleShelf& l, vornel::dsp::OnePoleShelf& r) const noexcept
    {
        l.lowPass.state = state[0];
        r.lowPass.state = state[1];
    }
};

// One ring per lane, each with its own size and write position.
struct LinePair
{
    float* buf[2];
    int32_t mask[2];
    int32_t write[2];

    LinePair(vornel::dsp::DelayLine& l, vornel::dsp::DelayLine& r) noexcept
        : buf { l.buffer.data(), r.buffer.data() }, mask { l.mask, r.mask }, write { l.writeIndex, r.writeIndex }
    {
    }

    void put(Pair x) noexcept
    {
        buf[0][write[0]] = x[0];
        buf[1][write[1]] = x[1];
    }

    // The sample `whole` samples before the one just written.
    Pair whole(PairInt delay) const noexcept
    {
        return pair(buf[0][(write[0] - delay[0]) & mask[0]], buf[1][(write[1] - delay[1]) & mask[1]]);
    }

    // The 4-point Hermite read at a fractional delay; below one sample the slot after the write
    // position holds the oldest sample of the ring, not a newer one.
    Pair hermite(PairInt delay, Pair fraction) const noexcept
    {
        Pair xm1, x0, x1, x2;
        const int32_t startL = (write[0] - delay[0] - 2) & mask[0];
        const int32_t startR = (write[1] - delay[1] - 2) & mask[1];
        if (startL <= mask[0] - 3 && startR <= mask[1] - 3 && delay[0] > 0 && delay[1] > 0)
        {
            // The four taps of each lane lie side by side, oldest first: two loads and a transpose.
            Pair l, r;
            std::memcpy(&l, buf[0] + startL, 4 * sizeof(float));
            std::memcpy(&r, buf[1] + startR, 4 * sizeof(float));
            x2 = __builtin_shufflevector(l, r, 0, 4, 1, 5);
            x1 = __builtin_shufflevector(x2, x2, 2, 3, 2, 3);
            x0 = __builtin_shufflevector(l, r, 2, 6, 3, 7);
            xm1 = __builtin_shufflevector(x0, x0, 2, 3, 2, 3);
        }
        else
        {
            for (int c = 0; c < 2; ++c)
            {
                const int32_t r = write[c] - delay[c];
                const int32_t m = mask[c];
                x0[c] = buf[c][r & m];
                x1[c] = buf[c][(r - 1) & m];
                x2[c] = buf[c][(r - 2) & m];
                xm1[c] = delay[c] > 0 ? buf[c][(r + 1) & m] : x0[c];
            }
            xm1[2] = xm1[3] = x0[2] = x0[3] = x1[2] = x1[3] = x2[2] = x2[3] = 0.0f;
        }
        const Pair c = (x1 - xm1) * all(0.5f);
        const Pair v = x0 - x1;
        const Pair w = c + v;
        const Pair a = (x2 - x0) * all(0.5f) + (v + w);
        const Pair b = w + a;
        return ((a * fraction - b) * fraction + c) * fraction + x0;
    }

    void advance() noexcept
    {
        write[0] = (write[0] + 1) & mask[0];
        write[1] = (write[1] + 1) & mask[1];
    }

    void storeTo(vornel::dsp::DelayLine& l, vornel::dsp::DelayLine& r) const noexcept
    {
        l.writeIndex = write[0];
        r.writeIndex = write[1];
    }
};

// An allpass block of the pair, with its damping shelves on the delayed signal.
struct AllpassPair
{
    LinePair line;
    ShelfPair low, high;
    Pair gain;
    Pair state;

    AllpassPair(ReverbEngine::AllpassBlock& l, ReverbEngine::AllpassBlock& r) noexcept
        : line(l.line, r.line), low(l.low, r.low), high(l.high, r.high), gain(pair(l.gain, r.gain)),
          state(pair(l.state, r.state))
    {
    }

    // Writes x + g out, then reads through `read` and shelves what comes back.
    template <typename Read>
    Pair process(Pair x, Read&& read) noexcept
    {
        const Pair out = state - gain * x;
        line.put(x + gain * out);
        const Pair d = read(line);
        line.advance();
        state = high.high(low.low(d)) + all(kDenormalOffset);
        return out;
    }

    void storeTo(ReverbEngine::AllpassBlock& l, ReverbEngine::AllpassBlock& r) const noexcept
    {
        line.storeTo(l.line, r.line);
        low.storeTo(l.low, r.low);
        high.storeTo(l.high, r.high);
        l.state = state[0];
        r.state = state[1];
    }
};

inline Pair smooth(Pair value, Pair target, Pair coefficient) noexcept
{
    return value + (target - value) * coefficient + all(kDenormalOffset);
}
} // namespace

void ReverbEngine::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    const bool on = effectOn.load(std::memory_order_relaxed);
    // Going off empties the tank, so that switching back on starts from silence.
    if (!on && wasOn)
        clear();
    wasOn = on;
    if (!on || channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;

    applyChangedControls();
    if (snapRequested.exchange(false, std::memory_order_acq_rel))
        smoothingCoefficient = 1.0f;

    float* const left = channels[0];
    float* const inRight = (numChannels >= 2 && numInputChannels >= 2) ? channels[1] : channels[0];
    float* const outRight = numChannels >= 2 ? channels[1] : nullptr;

    // Everything the samples update lives in locals for the block (through the members, every
    // buffer write would force the states back through memory) and is stored back at the end;
    // the left and right instances of each stage run as one pair.
    const auto smoothedPair = [](const float* values, int l, int r) { return pair(values[l], values[r]); };
    Pair predelaySeconds = smoothedPair(smoothed, kPredelayIndex, kPredelayIndex + 1);
    Pair inputSeconds[3], tankSeconds[4];
    Pair inputTarget[3], tankTarget[4];
    for (int k = 0; k < 3; ++k)
    {
        inputSeconds[k] = smoothedPair(smoothed, kInputIndex + k, kInputIndex + 3 + k);
        inputTarget[k] = smoothedPair(targets, kInputIndex + k, kInputIndex + 3 + k);
    }
    for (int k = 0; k < 4; ++k)
    {
        tankSeconds[k] = smoothedPair(smoothed, kTankLeftIndex + k, kTankRightIndex + k);
        tankTarget[k] = smoothedPair(targets, kTankLeftIndex + k, kTankRightIndex + k);
    }
    const Pair predelayTarget = smoothedPair(targets, kPredelayIndex, kPredelayIndex + 1);
    float depth = smoothed[kDepthIndex];
    float wetLevel = smoothed[kWetIndex];
    const float depthTarget = targets[kDepthIndex];
    const float wetTarget = targets[kWetIndex];
    float coefficient = smoothingCoefficient;

    // Once every smoothed value sits where one more step leaves it, the block can skip the steps.
    const auto stays = [c = all(coefficient)](Pair value, Pair target) {
        const Pair next = smooth(value, target, c);
        return next[0] == value[0] && next[1] == value[1];
    };
    bool settled = coefficient == smoothingTarget && stays(predelaySeconds, predelayTarget)
                && stays(pair(depth, wetLevel), pair(depthTarget, wetTarget));
    for (int k = 0; k < 3; ++k)
        settled = settled && stays(inputSeconds[k], inputTarget[k]);
    for (int k = 0; k < 4; ++k)
        settled = settled && stays(tankSeconds[k], tankTarget[k]);

    LinePair pre(predelay[0], predelay[1]);
    AllpassPair diffuser[3] = { { blocks[0], blocks[3] }, { blocks[1], blocks[4] }, { blocks[2], blocks[5] } };
    AllpassPair tank[3] = { { blocks[6], blocks[9] }, { blocks[7], blocks[10] }, { blocks[8], blocks[11] } };
    LinePair tankLine(tankDelay[0], tankDelay[1]);
    ShelfPair tankLowPair(tankLow[0], tankLow[1]), tankHighPair(tankHigh[0], tankHigh[1]);
    ShelfPair outLowPair(outputLow[0], outputLow[1]), outHighPair(outputHigh[0], outputHigh[1]);
    Pair fbSample = pair(feedbackSample[0], feedbackSample[1]);
    const Pair fb = all(sizeDesign.feedback);
    const Pair fs = all(sampleRate);
    const Pair offset = all(kDenormalOffset);
    const Pair early = all(gains.early), late = all(gains.late);
    const float dry = gains.dry, wet = gains.wet;
    const float increment = lfoIncrement;
    float lfo = phase;

    float inPeak[2] = { 0.0f, 0.0f };
    float outPeak[2] = { 0.0f, 0.0f };
    for (int i = 0; i < numSamples; ++i)
    {
        const float xl = left[i];
        const float xr = inRight[i];
        inPeak[0] = std::max(inPeak[0], std::fabs(xl));
        inPeak[1] = std::max(inPeak[1], std::fabs(xr));

        if (!settled)
        {
            const Pair c = all(coefficient);
            predelaySeconds = smooth(predelaySeconds, predelayTarget, c);
            for (int k = 0; k < 3; ++k)
                inputSeconds[k] = smooth(inputSeconds[k], inputTarget[k], c);
            for (int k = 0; k < 4; ++k)
                tankSeconds[k] = smooth(tankSeconds[k], tankTarget[k], c);
            depth = depth + (depthTarget - depth) * coefficient + kDenormalOffset;
            wetLevel = wetLevel + (wetTarget - wetLevel) * coefficient + kDenormalOffset;
            coefficient = smoothingTarget;
        }

        // A NaN or infinity would ring in the tank for good; only the dry path carries it.
        Pair e = pair(std::isfinite(xl) ? xl : 0.0f, std::isfinite(xr) ? xr : 0.0f);
        pre.put(e);
        e = pre.whole(__builtin_convertvector(predelaySeconds * fs, PairInt));
        pre.advance();

        for (int k = 0; k < 3; ++k)
        {
            const PairInt delay = __builtin_convertvector(inputSeconds[k] * fs, PairInt);
            e = diffuser[k].process(e, [delay](const LinePair& line) { return line.whole(delay); });
        }

        lfo = reducedPhase(lfo + increment);
        float p = lfo;
        Pair sweep[4];
        for (int k = 0; k < 4; ++k)
        {
            const float s = (std::fabs(p) - 0.25f) * 4.0f * depth;
            sweep[k] = pair(s, -s);
            p = reducedPhase(p + 0.125f);
        }

        Pair x = e + fb * swapped(fbSample) + offset;
        for (int k = 0; k < 3; ++k)
        {
            const Pair samples = (tankSeconds[k] + sweep[k]) * fs;
            const PairInt delay = __builtin_convertvector(samples, PairInt);
            const Pair fraction = samples - __builtin_convertvector(delay, Pair);
            x = tank[k].process(x, [delay, fraction](const LinePair& line) { return line.hermite(delay, fraction); });
        }
        const Pair lateSignal = tankHighPair.high(tankLowPair.low(x));
        {
            const Pair samples = (tankSeconds[3] + sweep[3]) * fs;
            const PairInt delay = __builtin_convertvector(samples, PairInt);
            const Pair fraction = samples - __builtin_convertvector(delay, Pair);
            tankLine.put(lateSignal);
            fbSample = tankLine.hermite(delay, fraction);
            tankLine.advance();
        }

        const Pair sum = early * e + late * lateSignal;
        const Pair w = outHighPair.high(outLowPair.low(sum)) * all(wetLevel);

        // The mid/side stage at gains 0.5 and 0.5 gives left and right back unchanged.
        const float mid = 0.5f * (w[0] + w[1]);
        const float side = 0.5f * (w[0] - w[1]);
        const float yl = dry * xl + wet * (mid + side);
        const float yr = dry * xr + wet * (mid - side);
        if (outRight != nullptr)
        {
            left[i] = yl;
            outRight[i] = yr;
            outPeak[0] = std::max(outPeak[0], std::fabs(yl));
            outPeak[1] = std::max(outPeak[1], std::fabs(yr));
        }
        else
        {
            const float mono = (yl + yr) * 0.5f;
            left[i] = mono;
            outPeak[0] = outPeak[1] = std::max(outPeak[0], std::fabs(mono));
        }
    }

    smoothed[kPredelayIndex] = predelaySeconds[0];
    smoothed[kPredelayIndex + 1] = predelaySeconds[1];
    for (int k = 0; k < 3; ++k)
    {
        smoothed[kInputIndex + k] = inputSeconds[k][0];
        smoothed[kInputIndex + 3 + k] = inputSeconds[k][1];
        diffuser[k].storeTo(blocks[k], blocks[3 + k]);
        tank[k].storeTo(blocks[6 + k], blocks[9 + k]);
    }
    for (int k = 0; k < 4; ++k)
    {
        smoothed[kTankLeftIndex + k] = tankSeconds[k][0];
        smoothed[kTankRightIndex + k] = tankSeconds[k][1];
    }
    smoothed[kDepthIndex] = depth;
    smoothed[kWetIndex] = wetLevel;
    smoothingCoefficient = coefficient;
    pre.storeTo(predelay[0], predelay[1]);
    tankLine.storeTo(tankDelay[0], tankDelay[1]);
    tankLowPair.storeTo(tankLow[0], tankLow[1]);
    tankHighPair.storeTo(tankHigh[0], tankHigh[1]);
    outLowPair.storeTo(outputLow[0], outputLow[1]);
    outHighPair.storeTo(outputHigh[0], outputHigh[1]);
    feedbackSample[0] = fbSample[0];
    feedbackSample[1] = fbSample[1];
    phase = lfo;

    lfoPhase.store(phase, std::memory_order_relaxed);
    raisePeak(inputPeakLeft, inPeak[0]);
    raisePeak(inputPeakRight, inPeak[1]);
    raisePeak(outputPeakLeft, outPeak[0]);
    raisePeak(outputPeakRight, outPeak[1]);

    // A sample large enough to overflow the filters leaves a state that never decays again; the
    // tank starts again from silence instead.
    if (!stateIsFinite())
        clear();
}
