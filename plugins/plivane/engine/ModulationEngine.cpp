#include "plugins/plivane/engine/ModulationEngine.h"

#include "shared/dsp/StereoLanes.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace
{
constexpr float kHighPassHz = 48.0f;
constexpr float kLowPassHz = 6600.0f;
// Damping 1.414228 (k = 2 (1 - resonance)): a Butterworth low-pass.
constexpr float kLowPassResonance = 0.292886f;
constexpr float kSmoothingHz = 0.25f;
// The second and third lines' LFO phase offsets, a third and seven twelfths of a cycle.
constexpr float kSecondOffset = 0.3333333f;
constexpr float kThirdOffset = 0.5833333f;

using vornel::dsp::kDenormalOffset;
using vornel::dsp::raisePeak;

using vornel::dsp::lanes::Lanes;
using vornel::dsp::lanes::Quad;
using vornel::dsp::lanes::QuadInts;

// The wave at the three line phases p, p + 1/3 and p + 7/12, each wrapped once.
Quad linePhases(float phase) noexcept
{
    Quad p = phase + Quad::of(0.0f, kSecondOffset, kThirdOffset, 0.0f);
    p = select(greaterThan(p, Quad::all(0.5f)), p - 1.0f, p);
    return (4.0f - 8.0f * abs(p)) * p + 0.5f;
}

float advance(float phase, float increment) noexcept
{
    phase += increment;
    if (phase > 0.5f)
        phase -= 1.0f;
    return phase;
}

float finiteOrZero(float x) noexcept
{
    return std::fabs(x) <= 3.40282347e+38f ? x : 0.0f;
}

// Two one-pole high-passes followed by two state-variable low-passes, one per lane (left,
// right), as ModulationEngine::ToneStage runs them.
struct TonePair
{
    vornel::dsp::lanes::OnePolePair highPass;
    vornel::dsp::lanes::StateVariablePair lowPass;

    TonePair(const ModulationEngine::ToneStage& l, const ModulationEngine::ToneStage& r) noexcept
        : highPass(l.highPass, r.highPass), lowPass(l.lowPass, r.lowPass)
    {
    }

    Lanes process(Lanes x) noexcept
    {
        const Lanes offset = Lanes::all(kDenormalOffset);
        return lowPass.lowPass(x - highPass.lowPass(x, offset), offset);
    }

    void storeTo(ModulationEngine::ToneStage& l, ModulationEngine::ToneStage& r) const noexcept
    {
        highPass.storeTo(l.highPass, r.highPass);
        lowPass.storeTo(l.lowPass, r.lowPass);
    }

    bool isFinite() const noexcept
    {
        const Lanes zero = Lanes::all(0.0f);
        const Lanes sum = highPass.state * zero + lowPass.s1 * zero + lowPass.s2 * zero;
        return sameLanes(sum, zero);
    }
};

// The three lines' rings for the block, held in locals so that the output stores cannot make
// the compiler reload them every sample. The lines are prepared alike and advance together: one
// mask, one write position. Each reads as vornel::dsp::DelayLine::writeAndRead does, the three
// interpolations side by side (lanes: left, right, centre).
struct LineRings
{
    float* left;
    float* right;
    float* centre;
    int32_t mask;
    int32_t writeIndex;

    LineRings(vornel::dsp::DelayLine& l, vornel::dsp::DelayLine& r, vornel::dsp::DelayLine& c) noexcept
        : left(l.buffer.data()), right(r.buffer.data()), centre(c.buffer.data()), mask(l.mask), writeIndex(l.writeIndex)
    {
    }

    Quad writeAndRead(float xL, float xR, float xC, QuadInts whole, Quad fraction) noexcept
    {
        left[writeIndex] = xL;
        right[writeIndex] = xR;
        centre[writeIndex] = xC;
        const int32_t wL = whole.lane<0>(), wR = whole.lane<1>(), wC = whole.lane<2>();
        const int32_t rL = writeIndex - wL, rR = writeIndex - wR, rC = writeIndex - wC;
        const int32_t startL = (rL - 2) & mask, startR = (rR - 2) & mask, startC = (rC - 2) & mask;
        Quad x2, x1, x0, xm1;
        // Usual case: each line's four taps lie side by side, oldest first, and none of them was
        // written a moment ago (a four-byte store cannot forward to a sixteen-byte load).
        if (wL > 3 && wR > 3 && wC > 3 && startL <= mask - 3 && startR <= mask - 3 && startC <= mask - 3)
        {
            x2 = Quad::load(left + startL);
            x1 = Quad::load(right + startR);
            x0 = Quad::load(centre + startC);
            xm1 = Quad::all(0.0f);
            transpose(x2, x1, x0, xm1);
        }
        else
        {
            const float x0L = left[rL & mask], x0R = right[rR & mask], x0C = centre[rC & mask];
            x0 = Quad::of(x0L, x0R, x0C, 0.0f);
            x1 = Quad::of(left[(rL - 1) & mask], right[(rR - 1) & mask], centre[(rC - 1) & mask], 0.0f);
            x2 = Quad::of(left[startL], right[startR], centre[startC], 0.0f);
            // Below one sample of delay the slot after the write position holds the oldest sample.
            xm1 = Quad::of(wL > 0 ? left[(rL + 1) & mask] : x0L, wR > 0 ? right[(rR + 1) & mask] : x0R,
                           wC > 0 ? centre[(rC + 1) & mask] : x0C, 0.0f);
        }
        writeIndex = (writeIndex + 1) & mask;
        return vornel::dsp::lanes::hermite(xm1, x0, x1, x2, fraction);
    }

    // With the block's last delay, as the lines' own setDelay would have left them.
    void storeTo(vornel::dsp::DelayLine& l, vornel::dsp::DelayLine& r, vornel::dsp::DelayLine& c,
                 Quad delaySamples) const noexcept
    {
        alignas(16) float delays[4];
        delaySamples.store(delays);
        int lane = 0;
        for (auto* line : { &l, &r, &c })
        {
            line->writeIndex = writeIndex;
            line->delaySamples = delays[lane++];
            line->delayInt = static_cast<int32_t>(std::floor(line->delaySamples));
            line->delayFrac = line->delaySamples - static_cast<float>(line->delayInt);
        }
    }
};
} // namespace

ModulationEngine::Targets ModulationEngine::targetsFor(float modeValue, float depthValue, float rateValue) noexcept
{
    const float h = std::round(modeValue);
    const bool slow = h == chorus || h == ensemble;
    const bool fast = h == ensemble || h == tremolo;
    Targets t {};
    t.slowDepth = slow ? depthValue : 0.0f;
    t.fastDepth = fast ? depthValue : 0.0f;
    t.baseDelaySeconds = fast ? 0.0f : kSlowSweepSeconds * t.slowDepth;
    t.rate = h == off ? 0.0f : rateValue;
    t.centreBlend = slow ? 0.5f : 0.0f;
    t.wetGain = h == off ? kOffWetGain : 1.0f;
    return t;
}

ModulationEngine::ModulationEngine()
{
    prepare(44100.0f);
}

void ModulationEngine::prepare(float sampleRate)
{
    lineLeft.prepare(sampleRate, kMaxDelaySeconds);
    lineCentre.prepare(sampleRate, kMaxDelaySeconds);
    lineRight.prepare(sampleRate, kMaxDelaySeconds);
    for (auto& smoother : smoothers)
        smoother.prepare(sampleRate, kSmoothingHz);
    slowLfo.inverseSampleRate = 1.0f / sampleRate;
    fastLfo.inverseSampleRate = 1.0f / sampleRate;
    for (auto& stage : toneStages)
    {
        stage.highPass.prepare(sampleRate, kHighPassHz);
        stage.lowPass.prepare(sampleRate, kLowPassHz, kLowPassResonance);
    }
    resetPending = true;
}

void ModulationEngine::resetWetPath() noexcept
{
    lineLeft.clear();
    lineCentre.clear();
    lineRight.clear();
    for (auto& stage : toneStages)
    {
        stage.highPass.state = 0.0f;
        stage.lowPass.s1 = 0.0f;
        stage.lowPass.s2 = 0.0f;
    }
}

void ModulationEngine::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    const bool isOff = effectOff.load(std::memory_order_relaxed);
    // Audio delayed before the effect was switched off must not come back when it is switched on.
    if (wasOff && !isOff)
    {
        lineLeft.clear();
        lineCentre.clear();
        lineRight.clear();
        resetPending = true;
    }
    wasOff = isOff;
    if (isOff || channels == nullptr || numChannels <= 0 || numSamples <= 0)
        return;

    const Targets t = targetsFor(mode.load(), depth.load(), rate.load());

    if (snapRequested.exchange(false, std::memory_order_acq_rel) || resetPending)
    {
        smoothers[fastDepthSmoother].value = t.fastDepth;
        smoothers[baseDelaySmoother].value = t.baseDelaySeconds;
        smoothers[slowDepthSmoother].value = t.slowDepth;
        smoothers[rateSmoother].value = t.rate;
        smoothers[centreBlendSmoother].value = t.centreBlend;
        smoothers[widthSmoother].value = stereo.load(std::memory_order_relaxed);
        smoothers[mixSmoother].value = mix.load(std::memory_order_relaxed);
        smoothers[wetGainSmoother].value = t.wetGain;
        resetPending = false;
    }

    // The per-sample state lives in locals for the block and is stored back at the end. The
    // smoothers run four at a time in their table order: the modulation's, then the mix's.
    const float coefficient = smoothers[0].coefficient;
    Quad modulationValue = Quad::of(smoothers[fastDepthSmoother].value, smoothers[baseDelaySmoother].value,
                                    smoothers[slowDepthSmoother].value, smoothers[rateSmoother].value);
    Quad mixValue = Quad::of(smoothers[centreBlendSmoother].value, smoothers[widthSmoother].value,
                             smoothers[mixSmoother].value, smoothers[wetGainSmoother].value);
    const Quad modulationTarget = Quad::of(t.fastDepth, t.baseDelaySeconds, t.slowDepth, t.rate);
    float slowPhase = slowLfo.phase;
    float fastPhase = fastLfo.phase;
    const float slowPerSample = kSlowRateHz * slowLfo.inverseSampleRate;
    const float fastPerSample = kFastRateHz * fastLfo.inverseSampleRate;
    // Lanes: left, right, centre line.
    const Quad lineRates = Quad::of(lineLeft.sampleRate, lineRight.sampleRate, lineCentre.sampleRate, 0.0f);
    TonePair first(toneStages[0], toneStages[2]), second(toneStages[1], toneStages[3]);
    LineRings rings(lineLeft, lineRight, lineCentre);

    float* const left = channels[0];
    const float* const inRight = (numChannels >= 2 && inputChannels >= 2) ? channels[1] : channels[0];
    float* const outRight = (numChannels == 2) ? channels[1] : nullptr;

    Lanes inPeak = Lanes::all(0.0f), outPeak = Lanes::all(0.0f);
    float led = 0.0f;
    Quad lastDelay = Quad::all(0.0f);

    // Three passes per chunk: the modulation; the lines, centre blend and width; the tone stages
    // and the mix. Each state still sees its samples in order, so the result is the
    // sample-by-sample one, while the long per-sample chain is cut into pieces that overlap (the
    // last pass runs at the pace of its filters' recursions, both stages side by side).
    constexpr int chunk = 32;
    QuadInts whole[chunk];
    Quad fraction[chunk];
    Quad mixing[chunk]; // centre blend, width, mix, wet gain
    Lanes mixed[chunk]; // the sides after the centre blend and the width

    const auto step = [coefficient](Quad value, Quad target) {
        return (target - value) * coefficient + value + kDenormalOffset;
    };

    // One chunk's three passes. Steady: every smoother sits where its next step leaves it (as
    // it does once the knobs have rested for some seconds), so the chunk runs on their values as
    // constants and reads the knob copies once.
    const auto runChunk = [&](int start, int n, auto steadyTag) {
        constexpr bool steady = decltype(steadyTag)::value;
        const float rateNow = modulationValue.lane<3>();
        const Quad slowDepthNow = Quad::all(modulationValue.lane<2>());
        const Quad fastDepthNow = Quad::all(modulationValue.lane<0>());
        const Quad baseNow = Quad::of(0.0f, 0.0f, modulationValue.lane<1>(), 0.0f);
        const Lanes blendNow = Lanes::all(mixValue.lane<0>());
        const float widthNow = mixValue.lane<1>();
        const Lanes gANow = Lanes::all((1.0f + widthNow) * 0.5f);
        const Lanes gBNow = Lanes::all((1.0f - widthNow) * 0.5f);
        const Lanes mixNow = Lanes::all(mixValue.lane<2>());
        const Lanes wetGainNow = Lanes::all(mixValue.lane<3>());

        for (int i = 0; i < n; ++i)
        {
            float r = rateNow;
            Quad slowDepth = slowDepthNow, fastDepth = fastDepthNow, base = baseNow;
            if constexpr (!steady)
            {
                modulationValue = step(modulationValue, modulationTarget);
                const Quad mixTarget = Quad::of(t.centreBlend, stereo.load(std::memory_order_relaxed),
                                                mix.load(std::memory_order_relaxed), t.wetGain);
                mixValue = step(mixValue, mixTarget);
                mixing[i] = mixValue;
                r = modulationValue.lane<3>();
                slowDepth = Quad::all(modulationValue.lane<2>());
                fastDepth = Quad::all(modulationValue.lane<0>());
                base = Quad::of(0.0f, 0.0f, modulationValue.lane<1>(), 0.0f);
            }

            slowPhase = advance(slowPhase, r * slowPerSample);
            fastPhase = advance(fastPhase, r * fastPerSample);
            const Quad slow = linePhases(slowPhase) * slowDepth;
            const Quad fast = linePhases(fastPhase) * fastDepth;
            const Quad delay = ((base + fast * kFastSweepSeconds) + slow * kSlowSweepSeconds) * lineRates;
            const QuadInts w = vornel::dsp::lanes::floorToInts(delay);
            whole[i] = w;
            fraction[i] = delay - toFloats(w);
            lastDelay = delay;
            led = (slow.lane<0>() + fast.lane<0>()) * 0.5f;
        }

        for (int i = 0; i < n; ++i)
        {
            const int k = start + i;
            const float dryL = left[k];
            const float dryR = inRight[k];
            inPeak = maxOf(abs(Lanes::of(dryL, dryR)), inPeak); // a NaN never wins

            // A NaN or infinity would stay in the lines and filters for good; only the dry part
            // carries it.
            const float xL = finiteOrZero(dryL);
            const float xR = finiteOrZero(dryR);
            const Quad y = rings.writeAndRead(xL, xR, (xL + xR) * 0.5f, whole[i], fraction[i]);
            Lanes blend = blendNow, gA = gANow, gB = gBNow;
            if constexpr (!steady)
            {
                blend = Lanes::all(mixing[i].lane<0>());
                const float width = mixing[i].lane<1>();
                gA = Lanes::all((1.0f + width) * 0.5f);
                gB = Lanes::all((1.0f - width) * 0.5f);
            }
            const Lanes sides = pairOf(y);
            const Lanes blended = sides + (Lanes::all(y.lane<2>()) - sides) * blend;
            mixed[i] = blended * gA + vornel::dsp::lanes::swapped(blended) * gB;
        }

        for (int i = 0; i < n; ++i)
        {
            const int k = start + i;
            Lanes wetGain = wetGainNow, mixShare = mixNow;
            if constexpr (!steady)
            {
                wetGain = Lanes::all(mixing[i].lane<3>());
                mixShare = Lanes::all(mixing[i].lane<2>());
            }
            const Lanes dry = Lanes::of(left[k], inRight[k]);
            const Lanes wet = second.process(first.process(mixed[i]));
            const Lanes out = dry + (wet * wetGain - dry) * mixShare;

            if (outRight != nullptr)
            {
                left[k] = out.left();
                outRight[k] = out.right();
                outPeak = maxOf(abs(out), outPeak);
            }
            else
            {
                const float mono = (out.left() + out.right()) * 0.5f;
                left[k] = mono;
                outPeak = maxOf(Lanes::all(std::fabs(mono)), outPeak);
            }
        }
    };

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = numSamples - start < chunk ? numSamples - start : chunk;
        const Quad mixTarget = Quad::of(t.centreBlend, stereo.load(std::memory_order_relaxed),
                                        mix.load(std::memory_order_relaxed), t.wetGain);
        if (sameLanes(step(modulationValue, modulationTarget), modulationValue)
            && sameLanes(step(mixValue, mixTarget), mixValue))
            runChunk(start, n, std::true_type {});
        else
            runChunk(start, n, std::false_type {});
    }

    smoothers[fastDepthSmoother].value = modulationValue.lane<0>();
    smoothers[baseDelaySmoother].value = modulationValue.lane<1>();
    smoothers[slowDepthSmoother].value = modulationValue.lane<2>();
    smoothers[rateSmoother].value = modulationValue.lane<3>();
    smoothers[centreBlendSmoother].value = mixValue.lane<0>();
    smoothers[widthSmoother].value = mixValue.lane<1>();
    smoothers[mixSmoother].value = mixValue.lane<2>();
    smoothers[wetGainSmoother].value = mixValue.lane<3>();
    slowLfo.phase = slowPhase;
    fastLfo.phase = fastPhase;
    first.storeTo(toneStages[0], toneStages[2]);
    second.storeTo(toneStages[1], toneStages[3]);
    rings.storeTo(lineLeft, lineRight, lineCentre, lastDelay);

    // Only the latest values can be observed, so they are published once per block.
    ledValue.store(led, std::memory_order_relaxed);
    raisePeak(peakInLeft, inPeak.left());
    raisePeak(peakInRight, inPeak.right());
    raisePeak(peakOutLeft, outPeak.left());
    raisePeak(peakOutRight, outRight != nullptr ? outPeak.right() : outPeak.left());

    // A finite input large enough to overflow leaves a non-finite state behind.
    if (!first.isFinite() || !second.isFinite())
        resetWetPath();
}
