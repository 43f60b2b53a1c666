/*
 * Runs a stereo reverb in place, with left and right computed together as pairs of lanes. Input
 * goes through a predelay and three allpass diffusers into a tank of two cross-fed branches, each
 * with three swept allpasses, damping shelves and a delay line; diffused input and tank output are
 * then blended, shelved and mixed with the dry signal. Controls arrive as atomics, are turned into
 * targets and coefficients at the start of a block, and the delay times, sweep depth and wet level
 * glide to their targets sample by sample. A block works on local copies of the state, which must
 * be stored back before it ends. prepare has to run again when the sample rate changes.
 */
#include "plugins/reverb/engine/ReverbEngine.h"

#include "shared/dsp/StereoLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using vornel::dsp::kDenormalOffset;
using vornel::dsp::raisePeak;

// Unequal to every number, so a designed value set to this is sure to be redone.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A knob value inside its range; what is not a number gives the fallback.
float bounded(float value, float low, float high, float fallback) noexcept
{
    // Without this test a NaN would fail both comparisons below and come out as low: Hi would drop
    // to -12 dB instead of its fallback of -1.4 dB.
    if (!(value == value))
        return fallback;
    return std::min(high, std::max(low, value));
}

// A running shelf takes the coefficients of another, keeping its own state.
void takeDesign(vornel::dsp::OnePoleShelf& shelf, const vornel::dsp::OnePoleShelf& design) noexcept
{
    shelf.lowPass.warpedCutoff = design.lowPass.warpedCutoff;
    shelf.lowPass.gain = design.lowPass.gain;
    shelf.gainMinusOne = design.gainMinusOne;
}

// Brings a phase back into (-0.5, 0.5] after a small step: 0.45 + 0.125 = 0.575 becomes -0.425,
// while 0.5 stays. One subtraction is enough because the steps used here are far below a whole
// cycle.
float reducedPhase(float p) noexcept
{
    return p > 0.5f ? p - 1.0f : p;
}
} // namespace

ReverbEngine::ReverbEngine()
{
    // Gives the delay lines their buffers from the start; process writes into them without
    // checking.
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
    // Blocks 0 to 5 are the input diffusers with a fixed gain. Blocks 6 to 11 belong to the tank
    // and get their gain from Size in applyChangedControls below.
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

    // A time constant of 0.1 s: at 44.1 kHz the step is 1/4410 of the remaining distance. The
    // limit of 1 keeps a very low rate from overshooting the target.
    smoothingTarget = (0.1f * fs < 1.0f) ? 1.0f : 1.0f / (0.1f * fs);
    // For one sample the step covers the whole distance, so the first block starts on its targets
    // instead of gliding from old values.
    smoothingCoefficient = 1.0f;

    // The LFO increment and the shelf coefficients depend on the sample rate, so all controls are
    // designed again even if no knob has moved.
    designedSize = designedSpin = designedLow = designedHigh = designedPosition = kNaN;
    applyChangedControls();
}

// Silences the lines, filters and LFO but keeps targets, smoothed values and coefficients, so
// process can call it in mid-run without a new prepare.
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
    // The published copy is zeroed too, because an effect that is off publishes no phase and the
    // editor's lamp would otherwise stay at the last one.
    phase = 0.0f;
    lfoPhase.store(0.0f, std::memory_order_relaxed);
}

// Compares each bounded control with the value last designed for and recomputes only what changed.
// Delay times, sweep depth and wet level become targets that glide; feedback, allpass gains,
// shelves and Position gains take effect at once, at the block boundary.
void ReverbEngine::applyChangedControls() noexcept
{
    const float s = bounded(size.load(std::memory_order_relaxed), 0.0f, 100.0f, 33.0f);
    if (!(s == designedSize))
    {
        designedSize = s;
        sizeDesign = reverb::designSize(s);
        // Both sides share one predelay. The default Size of 33 gives about 11.7 ms.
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
        // Spin sets speed and depth together: at 33 the LFO runs at 0.33 Hz and sweeps the tank
        // delays by up to 0.33 ms either way. At 0 it stands still and the depth glides to zero.
        lfoIncrement = x * inverseSampleRate;
        targets[kDepthIndex] = 0.001f * x;
    }

    const float lo = bounded(lowDb.load(std::memory_order_relaxed), -12.0f, 12.0f, 0.0f);
    if (!(lo == designedLow))
    {
        designedLow = lo;
        // The output shelf takes the full knob value, the damping shelves only half of a cut: Lo
        // at -6 dB gives -6 dB at the output and -3 dB in each damping shelf, while +6 dB leaves
        // the damping flat. The damping is designed once, then copied to the other side and to all
        // twelve blocks, diffusers included.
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
        // The same split as for Lo, and the same order: each shelf must be designed before it is
        // copied.
        outputHigh[0].setHigh(reverb::kHighShelfHz, reverb::shelfAmplitude(hi));
        takeDesign(outputHigh[1], outputHigh[0]);
        tankHigh[0].setHigh(reverb::kHighShelfHz, reverb::shelfAmplitude(reverb::dampingGainDb(hi)));
        takeDesign(tankHigh[1], tankHigh[0]);
        for (auto& block : blocks)
            takeDesign(block.high, tankHigh[0]);
    }

    const float pos = bounded(position.load(std::memory_order_relaxed), 0.0f, 100.0f, 33.0f);
    const bool insert = insertMode.load(std::memory_order_relaxed);
    // A change of insert mode alone also needs new gains. At Position 33 insert mode gives early
    // and dry 0.891, late and wet 0.551; send mode has dry 0 and wet 1.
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
    // Relies on infinity times 0 being NaN, so this must not be built with options that let the
    // compiler assume finite math. The delay lines are not scanned, only the states their output
    // runs into.
    for (const auto& block : blocks)
        sum += (block.state + block.low.lowPass.state + block.high.lowPass.state) * 0.0f;
    for (int c = 0; c < 2; ++c)
        sum += (tankLow[c].lowPass.state + tankHigh[c].lowPass.state + outputLow[c].lowPass.state
                + outputHigh[c].lowPass.state + feedbackSample[c]) * 0.0f;
    return sum == 0.0f;
}

namespace
{
using vornel::dsp::lanes::Lanes;

// One ring per lane, each with its own size and write position.
struct LinePair
{
    // Points into buffers the DelayLine objects own, so the lines must not be prepared again while
    // a pair is in use.
    float* buf[2];
    // Ring size minus one, the size being a power of two. The mask also wraps negative positions:
    // write 3, delay 5, mask 7 gives -2 & 7 = 6.
    int32_t mask[2];
    int32_t write[2];

    LinePair(vornel::dsp::DelayLine& l, vornel::dsp::DelayLine& r) noexcept
        : buf { l.buffer.data(), r.buffer.data() }, mask { l.mask, r.mask }, write { l.writeIndex, r.writeIndex }
    {
    }

    // Leaves the write position where it is. Reads count back from this sample, so the order is
    // put, read, advance.
    void put(Lanes x) noexcept
    {
        buf[0][write[0]] = x.left();
        buf[1][write[1]] = x.right();
    }

    // The sample `whole` samples before the one just written.
    Lanes whole(int32_t delayL, int32_t delayR) const noexcept
    {
        return Lanes::of(buf[0][(write[0] - delayL) & mask[0]], buf[1][(write[1] - delayR) & mask[1]]);
    }

    // The 4-point Hermite read at a fractional delay; below one sample the slot after the write
    // position holds the oldest sample of the ring, not a newer one.
    Lanes hermite(const vornel::dsp::lanes::TruncatedPair& delay) const noexcept
    {
        Lanes xm1, x0, x1, x2;
        vornel::dsp::lanes::gatherTapsApart(buf[0], mask[0], write[0] - delay.left, delay.left, buf[1], mask[1],
                                            write[1] - delay.right, delay.right, xm1, x0, x1, x2);
        return vornel::dsp::lanes::hermite(xm1, x0, x1, x2, delay.fraction);
    }

    void advance() noexcept
    {
        write[0] = (write[0] + 1) & mask[0];
        write[1] = (write[1] + 1) & mask[1];
    }

    // Samples went straight into the shared buffers, so only the write positions have to be
    // carried back.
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
    vornel::dsp::lanes::OnePoleShelfPair low, high;
    Lanes gain;
    // What the line returned on the previous sample, after the shelves. The block's total delay is
    // therefore one sample longer than the delay it reads at.
    Lanes state;

    AllpassPair(ReverbEngine::AllpassBlock& l, ReverbEngine::AllpassBlock& r) noexcept
        : line(l.line, r.line), low(l.low, r.low), high(l.high, r.high), gain(Lanes::of(l.gain, r.gain)),
          state(Lanes::of(l.state, r.state))
    {
    }

    // Writes x + g out, then reads through `read` and shelves what comes back.
    template <typename Read>
    Lanes process(Lanes x, Read&& read) noexcept
    {
        const Lanes offset = Lanes::all(kDenormalOffset);
        // With gain 0.5, an empty line and x = 1, out is -0.5 and the line stores 0.75, which
        // comes out one delay later. Without damping the energy of all the echoes adds up to that
        // of the input, so the block spreads sound in time without colouring it.
        const Lanes out = state - gain * x;
        line.put(x + gain * out);
        const Lanes d = read(line);
        line.advance();
        // The offset keeps a fading state out of the denormal range, where arithmetic can become
        // very slow.
        state = high.processHigh(low.processLow(d, offset), offset) + offset;
        return out;
    }

    void storeTo(ReverbEngine::AllpassBlock& l, ReverbEngine::AllpassBlock& r) const noexcept
    {
        line.storeTo(l.line, r.line);
        low.storeTo(l.low, r.low);
        high.storeTo(l.high, r.high);
        l.state = state.left();
        r.state = state.right();
    }
};

inline Lanes smooth(Lanes value, Lanes target, Lanes coefficient) noexcept
{
    // Moves by a fraction of the remaining distance. A coefficient of 1 lands on the target in one
    // step, which is how a snap works.
    return value + (target - value) * coefficient + Lanes::all(kDenormalOffset);
}
} // namespace

// Processes one block in place. An effect that is off, or an empty buffer, returns before any
// sample is touched, so the input passes through unchanged.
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
    // Targets are already up to date here, so the first sample jumps onto them. While the effect
    // is off the request stays pending, since the return above comes first.
    if (snapRequested.exchange(false, std::memory_order_acq_rel))
        smoothingCoefficient = 1.0f;

    float* const left = channels[0];
    // With a single input channel both sides read channel 0, even if the buffer has two.
    float* const inRight = (numChannels >= 2 && numInputChannels >= 2) ? channels[1] : channels[0];
    float* const outRight = numChannels >= 2 ? channels[1] : nullptr;

    // Everything the samples update lives in locals for the block (through the members, every
    // buffer write would force the states back through memory) and is stored back at the end;
    // the left and right instances of each stage run as one pair.
    const auto smoothedPair = [](const float* values, int l, int r) { return Lanes::of(values[l], values[r]); };
    Lanes predelaySeconds = smoothedPair(smoothed, kPredelayIndex, kPredelayIndex + 1);
    Lanes inputSeconds[3], tankSeconds[4];
    Lanes inputTarget[3], tankTarget[4];
    for (int k = 0; k < 3; ++k)
    {
        // Diffuser times lie in one run, left 0 to 2 and right 3 to 5, hence the distance of 3
        // within a pair.
        inputSeconds[k] = smoothedPair(smoothed, kInputIndex + k, kInputIndex + 3 + k);
        inputTarget[k] = smoothedPair(targets, kInputIndex + k, kInputIndex + 3 + k);
    }
    for (int k = 0; k < 4; ++k)
    {
        tankSeconds[k] = smoothedPair(smoothed, kTankLeftIndex + k, kTankRightIndex + k);
        tankTarget[k] = smoothedPair(targets, kTankLeftIndex + k, kTankRightIndex + k);
    }
    const Lanes predelayTarget = smoothedPair(targets, kPredelayIndex, kPredelayIndex + 1);
    float depth = smoothed[kDepthIndex];
    float wetLevel = smoothed[kWetIndex];
    const float depthTarget = targets[kDepthIndex];
    const float wetTarget = targets[kWetIndex];
    float coefficient = smoothingCoefficient;

    // Once every smoothed value sits where one more step leaves it, the block can skip the steps.
    const auto stays = [c = Lanes::all(coefficient)](Lanes value, Lanes target) {
        return vornel::dsp::lanes::sameLanes(smooth(value, target, c), value);
    };
    // A pending snap has a different coefficient and must still take its step. Otherwise a glide
    // is over when the step is too small to change the float. This is decided once per block, so a
    // glide ending inside a block runs on to its end.
    bool settled = coefficient == smoothingTarget && stays(predelaySeconds, predelayTarget)
                && stays(Lanes::of(depth, wetLevel), Lanes::of(depthTarget, wetTarget));
    for (int k = 0; k < 3; ++k)
        settled = settled && stays(inputSeconds[k], inputTarget[k]);
    for (int k = 0; k < 4; ++k)
        settled = settled && stays(tankSeconds[k], tankTarget[k]);

    LinePair pre(predelay[0], predelay[1]);
    // Pairs each left block with the right block three places on, the same layout the stores after
    // the loop use.
    AllpassPair diffuser[3] = { { blocks[0], blocks[3] }, { blocks[1], blocks[4] }, { blocks[2], blocks[5] } };
    AllpassPair tank[3] = { { blocks[6], blocks[9] }, { blocks[7], blocks[10] }, { blocks[8], blocks[11] } };
    LinePair tankLine(tankDelay[0], tankDelay[1]);
    using vornel::dsp::lanes::OnePoleShelfPair;
    OnePoleShelfPair tankLowPair(tankLow[0], tankLow[1]), tankHighPair(tankHigh[0], tankHigh[1]);
    OnePoleShelfPair outLowPair(outputLow[0], outputLow[1]), outHighPair(outputHigh[0], outputHigh[1]);
    Lanes fbSample = Lanes::of(feedbackSample[0], feedbackSample[1]);
    const Lanes fb = Lanes::all(sizeDesign.feedback);
    const Lanes fs = Lanes::all(sampleRate);
    const Lanes offset = Lanes::all(kDenormalOffset);
    const Lanes early = Lanes::all(gains.early), late = Lanes::all(gains.late);
    const float dry = gains.dry, wet = gains.wet;
    const float increment = lfoIncrement;
    float lfo = phase;

    float inPeak[2] = { 0.0f, 0.0f };
    float outPeak[2] = { 0.0f, 0.0f };
    for (int i = 0; i < numSamples; ++i)
    {
        // Both inputs are read before any output is written, because the outputs overwrite the
        // same buffers.
        const float xl = left[i];
        const float xr = inRight[i];
        // With the running peak as first argument, std::max keeps it when the sample is NaN.
        inPeak[0] = std::max(inPeak[0], std::fabs(xl));
        inPeak[1] = std::max(inPeak[1], std::fabs(xr));

        if (!settled)
        {
            const Lanes c = Lanes::all(coefficient);
            predelaySeconds = smooth(predelaySeconds, predelayTarget, c);
            for (int k = 0; k < 3; ++k)
                inputSeconds[k] = smooth(inputSeconds[k], inputTarget[k], c);
            for (int k = 0; k < 4; ++k)
                tankSeconds[k] = smooth(tankSeconds[k], tankTarget[k], c);
            depth = depth + (depthTarget - depth) * coefficient + kDenormalOffset;
            wetLevel = wetLevel + (wetTarget - wetLevel) * coefficient + kDenormalOffset;
            // A snap lasts for a single sample; from the next one on the normal glide applies.
            coefficient = smoothingTarget;
        }

        // A NaN or infinity would ring in the tank for good; only the dry path carries it.
        Lanes e = vornel::dsp::lanes::finiteOrZero(Lanes::of(xl, xr));
        pre.put(e);
        {
            const auto delay = vornel::dsp::lanes::truncateDelays(predelaySeconds * fs);
            e = pre.whole(delay.left, delay.right);
        }
        pre.advance();

        for (int k = 0; k < 3; ++k)
        {
            // The diffusers are not swept, so whole-sample delays do and no interpolation is
            // needed.
            const auto delay = vornel::dsp::lanes::truncateDelays(inputSeconds[k] * fs);
            e = diffuser[k].process(e, [&delay](const LinePair& line) { return line.whole(delay.left, delay.right); });
        }

        lfo = reducedPhase(lfo + increment);
        float p = lfo;
        Lanes sweep[4];
        for (int k = 0; k < 4; ++k)
        {
            // A triangle from -depth at phase 0 through 0 at a quarter to +depth at the half
            // cycle. With a depth of 0.33 ms and a phase of 0.125 the left delay shrinks by 0.165
            // ms and the right one grows by as much. The shortest tank delay is about 7.3 ms, so a
            // sweep of at most 1 ms cannot turn it negative.
            const float s = (std::fabs(p) - 0.25f) * 4.0f * depth;
            sweep[k] = Lanes::of(s, -s);
            // Each stage runs an eighth of a cycle ahead of the one before, so the four delays of
            // a branch do not move together.
            p = reducedPhase(p + 0.125f);
        }

        // The swap sends the end of each branch into the start of the other. A full trip thus
        // crosses both branches and meets the feedback gain twice, as tailSeconds assumes.
        Lanes x = e + fb * vornel::dsp::lanes::swapped(fbSample) + offset;
        for (int k = 0; k < 3; ++k)
        {
            const auto delay = vornel::dsp::lanes::truncateDelays((tankSeconds[k] + sweep[k]) * fs);
            // Swept delays need the interpolated read; whole-sample steps would be heard as
            // clicks.
            x = tank[k].process(x, [&delay](const LinePair& line) { return line.hermite(delay); });
        }
        // The tank is tapped here, ahead of the branch's own delay line, so late sound does not
        // wait for that line.
        const Lanes lateSignal = tankHighPair.processHigh(tankLowPair.processLow(x, offset), offset);
        {
            const auto delay = vornel::dsp::lanes::truncateDelays((tankSeconds[3] + sweep[3]) * fs);
            tankLine.put(lateSignal);
            // Kept for the next sample, where it enters the opposite branch.
            fbSample = tankLine.hermite(delay);
            tankLine.advance();
        }

        // The early part is the diffused input before the tank; both parts share the output
        // shelves and the wet level.
        const Lanes sum = early * e + late * lateSignal;
        const Lanes w = outHighPair.processHigh(outLowPair.processLow(sum, offset), offset) * Lanes::all(wetLevel);

        // The mid/side stage at gains 0.5 and 0.5 gives left and right back unchanged.
        const float wl = w.left(), wr = w.right();
        const float mid = 0.5f * (wl + wr);
        const float side = 0.5f * (wl - wr);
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
            // One output channel gets the mean of both sides, and both output meters show its
            // peak.
            const float mono = (yl + yr) * 0.5f;
            left[i] = mono;
            outPeak[0] = outPeak[1] = std::max(outPeak[0], std::fabs(mono));
        }
    }

    // From here on the locals return to the members. Any state added to the loop needs its store
    // here too, or it would fall back to its old value at each block.
    smoothed[kPredelayIndex] = predelaySeconds.left();
    smoothed[kPredelayIndex + 1] = predelaySeconds.right();
    for (int k = 0; k < 3; ++k)
    {
        smoothed[kInputIndex + k] = inputSeconds[k].left();
        smoothed[kInputIndex + 3 + k] = inputSeconds[k].right();
        diffuser[k].storeTo(blocks[k], blocks[3 + k]);
        tank[k].storeTo(blocks[6 + k], blocks[9 + k]);
    }
    for (int k = 0; k < 4; ++k)
    {
        smoothed[kTankLeftIndex + k] = tankSeconds[k].left();
        smoothed[kTankRightIndex + k] = tankSeconds[k].right();
    }
    smoothed[kDepthIndex] = depth;
    smoothed[kWetIndex] = wetLevel;
    // Storing this ends a snap; otherwise the next block would jump again.
    smoothingCoefficient = coefficient;
    pre.storeTo(predelay[0], predelay[1]);
    tankLine.storeTo(tankDelay[0], tankDelay[1]);
    tankLowPair.storeTo(tankLow[0], tankLow[1]);
    tankHighPair.storeTo(tankHigh[0], tankHigh[1]);
    outLowPair.storeTo(outputLow[0], outputLow[1]);
    outHighPair.storeTo(outputHigh[0], outputHigh[1]);
    feedbackSample[0] = fbSample.left();
    feedbackSample[1] = fbSample.right();
    phase = lfo;

    // Published once per block for the editor's lamp, which needs no finer steps.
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
