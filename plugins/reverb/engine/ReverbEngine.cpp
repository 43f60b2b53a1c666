#include "plugins/reverb/engine/ReverbEngine.h"

#include <algorithm>
#include <cmath>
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

// The sample `delay` whole samples before the one just written (0: that one).
float writeAndReadWhole(vornel::dsp::DelayLine& line, float x) noexcept
{
    float* const buf = line.buffer.data();
    buf[line.writeIndex] = x;
    const float y = buf[(line.writeIndex - line.delayInt) & line.mask];
    line.writeIndex = (line.writeIndex + 1) & line.mask;
    return y;
}

void setWholeDelay(vornel::dsp::DelayLine& line, float seconds) noexcept
{
    line.delayInt = static_cast<int32_t>(seconds * line.sampleRate);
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

void ReverbEngine::processFrame(float inLeft, float inRight, float& outLeft, float& outRight) noexcept
{
    const float c = smoothingCoefficient;
    for (int k = 0; k < kSmoothed; ++k)
        smoothed[k] = smoothed[k] + (targets[k] - smoothed[k]) * c + kDenormalOffset;
    smoothingCoefficient = smoothingTarget;

    // A NaN or infinity would ring in the tank for good; only the dry path carries it.
    const float xl = std::isfinite(inLeft) ? inLeft : 0.0f;
    const float xr = std::isfinite(inRight) ? inRight : 0.0f;

    setWholeDelay(predelay[0], smoothed[kPredelayIndex]);
    setWholeDelay(predelay[1], smoothed[kPredelayIndex + 1]);
    float early[2] = { writeAndReadWhole(predelay[0], xl), writeAndReadWhole(predelay[1], xr) };

    for (int k = 0; k < 6; ++k)
    {
        AllpassBlock& b = blocks[k];
        setWholeDelay(b.line, smoothed[kInputIndex + k]);
        float& x = early[k / 3];
        const float out = b.state - b.gain * x;
        const float d = writeAndReadWhole(b.line, x + b.gain * out);
        b.state = b.high.processHigh(b.low.processLow(d)) + kDenormalOffset;
        x = out;
    }

    const float depth = smoothed[kDepthIndex];
    phase = reducedPhase(phase + lfoIncrement);
    float sweep[4];
    float p = phase;
    for (int k = 0; k < 4; ++k)
    {
        sweep[k] = (std::fabs(p) - 0.25f) * 4.0f * depth;
        p = reducedPhase(p + 0.125f);
    }

    const float fb = sizeDesign.feedback;
    float late[2] = { early[0] + fb * feedbackSample[1] + kDenormalOffset,
                      early[1] + fb * feedbackSample[0] + kDenormalOffset };
    for (int side = 0; side < 2; ++side)
    {
        const int periods = side == 0 ? kTankLeftIndex : kTankRightIndex;
        const float direction = side == 0 ? 1.0f : -1.0f;
        float x = late[side];
        for (int k = 0; k < 3; ++k)
        {
            AllpassBlock& b = blocks[6 + 3 * side + k];
            b.line.setDelay(smoothed[periods + k] + direction * sweep[k]);
            const float out = b.state - b.gain * x;
            const float d = b.line.writeAndRead(x + b.gain * out);
            b.state = b.high.processHigh(b.low.processLow(d)) + kDenormalOffset;
            x = out;
        }
        late[side] = tankHigh[side].processHigh(tankLow[side].processLow(x));
        tankDelay[side].setDelay(smoothed[periods + 3] + direction * sweep[3]);
    }
    feedbackSample[0] = tankDelay[0].writeAndRead(late[0]);
    feedbackSample[1] = tankDelay[1].writeAndRead(late[1]);

    const float wetLevel = smoothed[kWetIndex];
    float wet[2];
    for (int side = 0; side < 2; ++side)
    {
        const float sum = gains.early * early[side] + gains.late * late[side];
        wet[side] = outputHigh[side].processHigh(outputLow[side].processLow(sum)) * wetLevel;
    }

    // The mid/side stage at gains 0.5 and 0.5 gives left and right back unchanged.
    const float mid = 0.5f * (wet[0] + wet[1]);
    const float sideSignal = 0.5f * (wet[0] - wet[1]);
    outLeft = gains.dry * inLeft + gains.wet * (mid + sideSignal);
    outRight = gains.dry * inRight + gains.wet * (mid - sideSignal);
}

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

    float* const left = channels[0];
    float* const inRight = (numChannels >= 2 && numInputChannels >= 2) ? channels[1] : channels[0];
    float* const outRight = numChannels >= 2 ? channels[1] : nullptr;

    float inPeak[2] = { 0.0f, 0.0f };
    float outPeak[2] = { 0.0f, 0.0f };
    for (int i = 0; i < numSamples; ++i)
    {
        const float xl = left[i];
        const float xr = inRight[i];
        inPeak[0] = std::max(inPeak[0], std::fabs(xl));
        inPeak[1] = std::max(inPeak[1], std::fabs(xr));
        float yl, yr;
        processFrame(xl, xr, yl, yr);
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
