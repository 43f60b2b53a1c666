/*
 * Renders the reverb one frame at a time, sharing the engine's setup, state and control handling,
 * so that only the audio arithmetic differs. Each frame runs through smoothing, predelay, three
 * allpasses per side, then a tank whose two sides feed each other, and finally the output shelves
 * and the dry/wet mix. process() takes up changed knobs before the first frame and publishes phase
 * and meters after the last. The order of the floating-point operations is part of the contract,
 * since regrouping a sum can change its last bit.
 */
#pragma once

// The reverb as plain per-sample scalar code, one frame at a time, on the engine's own state and
// design: the model that the engine's paired left/right processing must match bit for bit.

#include "plugins/reverb/engine/ReverbEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace reverb_reference
{
using vornel::dsp::kDenormalOffset;

// Inherits prepare(), clear() and applyChangedControls() along with the state, and supplies its
// own process(). Call prepare() first, since the delay lines and coefficients are used as they
// stand.
class ReverbReference : public ReverbEngine
{
public:
    void process(float* const* channels, int numChannels, int numSamples) noexcept
    {
        const bool on = effectOn.load(std::memory_order_relaxed);
        // Going off empties the tank, so that switching back on starts from silence.
        if (!on && wasOn)
            clear();
        // Updated before the early return, so the tank is cleared once, in the first block after
        // switching off, even if that block has no samples.
        wasOn = on;
        if (!on || channels == nullptr || numChannels <= 0 || numSamples <= 0)
            return;

        // Reached only by blocks that have audio, so knobs changed while the effect is off wait
        // for the next such block.
        applyChangedControls();

        float* const left = channels[0];
        // May be the same buffer as left, when the buffer or the input is mono.
        float* const inRight = (numChannels >= 2 && numInputChannels >= 2) ? channels[1] : channels[0];
        float* const outRight = numChannels >= 2 ? channels[1] : nullptr;

        float inPeak[2] = { 0.0f, 0.0f };
        float outPeak[2] = { 0.0f, 0.0f };
        for (int i = 0; i < numSamples; ++i)
        {
            // Both inputs are read before any output is written, because processing is in place
            // and the two may share a channel.
            const float xl = left[i];
            const float xr = inRight[i];
            // The order of arguments matters: std::max returns the first when the comparison is
            // false, so a NaN sample leaves the peak as it was.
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
        raise(inputPeakLeft, inPeak[0]);
        raise(inputPeakRight, inPeak[1]);
        raise(outputPeakLeft, outPeak[0]);
        raise(outputPeakRight, outPeak[1]);

        // A sample large enough to overflow the filters leaves a state that never decays again; the
        // tank starts again from silence instead.
        if (!stateIsFinite())
            clear();
    }

private:
    // Raises a meter and never lowers it, so the highest peak survives across blocks until it is
    // reset elsewhere.
    static void raise(std::atomic<float>& peak, float value) noexcept
    {
        if (value > peak.load(std::memory_order_relaxed))
            peak.store(value, std::memory_order_relaxed);
    }

    // Writing before reading makes a delay of 0 return x itself. The mask wraps negative indices
    // and needs a power-of-two buffer: with mask 7, write index 2 and delay 5, -3 & 7 reads slot
    // 5.
    static float writeAndReadWhole(vornel::dsp::DelayLine& line, float x) noexcept
    {
        float* const buf = line.buffer.data();
        buf[line.writeIndex] = x;
        const float y = buf[(line.writeIndex - line.delayInt) & line.mask];
        line.writeIndex = (line.writeIndex + 1) & line.mask;
        return y;
    }

    // Cuts to whole samples, so 0.011692 s at 48 kHz is 561 and not 561.2; no interpolation is
    // needed.
    static void setWholeDelay(vornel::dsp::DelayLine& line, float seconds) noexcept
    {
        line.delayInt = static_cast<int32_t>(seconds * line.sampleRate);
    }

    // Keeps the phase above -0.5 and up to 0.5. It subtracts once only, which is enough for steps
    // below 1: 0.45 + 0.125 = 0.575 becomes -0.425.
    static float reducedPhase(float p) noexcept { return p > 0.5f ? p - 1.0f : p; }

    void processFrame(float inLeft, float inRight, float& outLeft, float& outRight) noexcept
    {
        const float c = smoothingCoefficient;
        for (int k = 0; k < kSmoothed; ++k)
            smoothed[k] = smoothed[k] + (targets[k] - smoothed[k]) * c + kDenormalOffset;
        // The coefficient read above holds for one frame only. If it was 1, all values land on
        // their targets at once, and later frames glide as usual.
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
            // Blocks 0 to 2 belong to the left side and 3 to 5 to the right. The reference makes
            // each block's output the input of the next.
            float& x = early[k / 3];
            // An allpass: the output uses the state stored in the previous frame, so an impulse
            // answers at once with -gain * x, and the delayed part follows.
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
            // A triangle from -depth at phase 0 through 0 at a quarter to +depth at a half. The
            // four sweeps lie an eighth of a cycle apart.
            sweep[k] = (std::fabs(p) - 0.25f) * 4.0f * depth;
            p = reducedPhase(p + 0.125f);
        }

        const float fb = sizeDesign.feedback;
        // Each side receives the other side's delayed output, both from the previous frame.
        float late[2] = { early[0] + fb * feedbackSample[1] + kDenormalOffset,
                          early[1] + fb * feedbackSample[0] + kDenormalOffset };
        for (int side = 0; side < 2; ++side)
        {
            const int periods = side == 0 ? kTankLeftIndex : kTankRightIndex;
            // The right side sweeps against the left, so the two never lengthen together.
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
            // The fourth period and sweep belong to the plain delay that closes the loop.
            tankDelay[side].setDelay(smoothed[periods + 3] + direction * sweep[3]);
        }
        // Written only after both sides are finished, so neither sees a feedback sample from the
        // current frame.
        feedbackSample[0] = tankDelay[0].writeAndRead(late[0]);
        feedbackSample[1] = tankDelay[1].writeAndRead(late[1]);

        const float wetLevel = smoothed[kWetIndex];
        float wet[2];
        for (int side = 0; side < 2; ++side)
        {
            // The tank is tapped after its damping and before the closing delay.
            const float sum = gains.early * early[side] + gains.late * late[side];
            wet[side] = outputHigh[side].processHigh(outputLow[side].processLow(sum)) * wetLevel;
        }

        // The mid/side stage at gains 0.5 and 0.5 gives left and right back unchanged.
        const float mid = 0.5f * (wet[0] + wet[1]);
        const float sideSignal = 0.5f * (wet[0] - wet[1]);
        // The dry part uses the raw input, so a NaN appears in its own output sample and nowhere
        // else.
        outLeft = gains.dry * inLeft + gains.wet * (mid + sideSignal);
        outRight = gains.dry * inRight + gains.wet * (mid - sideSignal);
    }
};
} // namespace reverb_reference
