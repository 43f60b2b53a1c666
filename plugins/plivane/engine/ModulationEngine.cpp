#include "plugins/plivane/engine/ModulationEngine.h"

#include <cmath>
#include <cstdint>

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

// Four floats side by side (GCC and clang vector extensions: SSE on x86, NEON on ARM). Only
// lane-wise IEEE arithmetic is used, so each lane equals the scalar formula on its own.
typedef float Float4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));

Float4 all(float x) noexcept
{
    return Float4 { x, x, x, x };
}

// The wave at the three line phases p, p + 1/3 and p + 7/12, each wrapped once.
Float4 linePhases(float phase) noexcept
{
    Float4 p = all(phase) + Float4 { 0.0f, kSecondOffset, kThirdOffset, 0.0f };
    p = (p > all(0.5f)) ? p - all(1.0f) : p;
    const Float4 magnitude = (p < all(0.0f)) ? -p : p;
    return (all(4.0f) - all(8.0f) * magnitude) * p + all(0.5f);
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

// Two one-pole high-passes followed by two state-variable low-passes, one per lane (left, right;
// lanes 2 and 3 carry nothing), as ModulationEngine::ToneStage runs them.
struct TonePair
{
    Float4 gain, state;
    Float4 g, gPlusK, normaliser, s1, s2;

    TonePair(const ModulationEngine::ToneStage& l, const ModulationEngine::ToneStage& r) noexcept
        : gain { l.highPass.gain, r.highPass.gain, 0.0f, 0.0f },
          state { l.highPass.state, r.highPass.state, 0.0f, 0.0f },
          g { l.lowPass.g, r.lowPass.g, 0.0f, 0.0f },
          gPlusK { l.lowPass.gPlusK, r.lowPass.gPlusK, 0.0f, 0.0f },
          normaliser { l.lowPass.normaliser, r.lowPass.normaliser, 0.0f, 0.0f },
          s1 { l.lowPass.s1, r.lowPass.s1, 0.0f, 0.0f },
          s2 { l.lowPass.s2, r.lowPass.s2, 0.0f, 0.0f }
    {
    }

    Float4 process(Float4 x) noexcept
    {
        const Float4 offset = all(kDenormalOffset);
        const Float4 v = (x - state) * gain;
        const Float4 lp = state + v;
        state = lp + v + offset;
        const Float4 y = x - lp;
        const Float4 hp = (y - (gPlusK * s1 + s2)) * normaliser;
        const Float4 bp = s1 + g * hp;
        const Float4 low = s2 + g * bp;
        s1 = bp + g * hp + offset;
        s2 = low + g * bp + offset;
        return low;
    }

    void storeTo(ModulationEngine::ToneStage& l, ModulationEngine::ToneStage& r) const noexcept
    {
        l.highPass.state = state[0];
        r.highPass.state = state[1];
        l.lowPass.s1 = s1[0];
        r.lowPass.s1 = s1[1];
        l.lowPass.s2 = s2[0];
        r.lowPass.s2 = s2[1];
    }

    bool isFinite() const noexcept
    {
        const Float4 sum = state * all(0.0f) + s1 * all(0.0f) + s2 * all(0.0f);
        return sum[0] == 0.0f && sum[1] == 0.0f;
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

    Float4 writeAndRead(float xL, float xR, float xC, Int4 whole, Float4 fraction) noexcept
    {
        left[writeIndex] = xL;
        right[writeIndex] = xR;
        centre[writeIndex] = xC;
        const int32_t rL = writeIndex - whole[0], rR = writeIndex - whole[1], rC = writeIndex - whole[2];
        const Float4 x0 { left[rL & mask], right[rR & mask], centre[rC & mask], 0.0f };
        const Float4 x1 { left[(rL - 1) & mask], right[(rR - 1) & mask], centre[(rC - 1) & mask], 0.0f };
        const Float4 x2 { left[(rL - 2) & mask], right[(rR - 2) & mask], centre[(rC - 2) & mask], 0.0f };
        // Below one sample of delay the slot after the write position holds the oldest sample.
        const Float4 xm1 { whole[0] > 0 ? left[(rL + 1) & mask] : x0[0], whole[1] > 0 ? right[(rR + 1) & mask] : x0[1],
                           whole[2] > 0 ? centre[(rC + 1) & mask] : x0[2], 0.0f };
        writeIndex = (writeIndex + 1) & mask;

        const Float4 c = (x1 - xm1) * all(0.5f);
        const Float4 v = x0 - x1;
        const Float4 w = c + v;
        const Float4 a = (x2 - x0) * all(0.5f) + (v + w);
        const Float4 b = w + a;
        return ((a * fraction - b) * fraction + c) * fraction + x0;
    }

    // With the block's last delay, as the lines' own setDelay would have left them.
    void storeTo(vornel::dsp::DelayLine& l, vornel::dsp::DelayLine& r, vornel::dsp::DelayLine& c,
                 Float4 delaySamples) const noexcept
    {
        int lane = 0;
        for (auto* line : { &l, &r, &c })
        {
            line->writeIndex = writeIndex;
            line->delaySamples = delaySamples[lane++];
            line->delayInt = static_cast<int32_t>(std::floor(line->delaySamples));
            line->delayFrac = line->delaySamples - static_cast<float>(line->delayInt);
        }
    }
};

void raisePeak(std::atomic<float>& peak, float value) noexcept
{
    if (value > peak.load(std::memory_order_relaxed))
        peak.store(value, std::memory_order_relaxed);
}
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
    Float4 modulationValue { smoothers[fastDepthSmoother].value, smoothers[baseDelaySmoother].value,
                             smoothers[slowDepthSmoother].value, smoothers[rateSmoother].value };
    Float4 mixValue { smoothers[centreBlendSmoother].value, smoothers[widthSmoother].value,
                      smoothers[mixSmoother].value, smoothers[wetGainSmoother].value };
    const Float4 modulationTarget { t.fastDepth, t.baseDelaySeconds, t.slowDepth, t.rate };
    float slowPhase = slowLfo.phase;
    float fastPhase = fastLfo.phase;
    const float slowPerSample = kSlowRateHz * slowLfo.inverseSampleRate;
    const float fastPerSample = kFastRateHz * fastLfo.inverseSampleRate;
    // Lanes: left, right, centre line.
    const Float4 lineRates { lineLeft.sampleRate, lineRight.sampleRate, lineCentre.sampleRate, 0.0f };
    TonePair first(toneStages[0], toneStages[2]), second(toneStages[1], toneStages[3]);
    LineRings rings(lineLeft, lineRight, lineCentre);

    float* const left = channels[0];
    const float* const inRight = (numChannels >= 2 && inputChannels >= 2) ? channels[1] : channels[0];
    float* const outRight = (numChannels == 2) ? channels[1] : nullptr;

    Float4 inPeak = all(0.0f), outPeak = all(0.0f);
    float led = 0.0f;
    Float4 lastDelay = all(0.0f);

    // Three passes per chunk: the modulation; the lines, centre blend and width; the tone stages
    // and the mix. Each state still sees its samples in order, so the result is the
    // sample-by-sample one, while the long per-sample chain is cut into pieces that overlap (the
    // last pass runs at the pace of its filters' recursions, both stages side by side).
    constexpr int chunk = 32;
    Int4 whole[chunk];
    Float4 fraction[chunk];
    Float4 mixing[chunk]; // centre blend, width, mix, wet gain
    Float4 mixed[chunk];  // the sides after the centre blend and the width

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = numSamples - start < chunk ? numSamples - start : chunk;

        for (int i = 0; i < n; ++i)
        {
            modulationValue = (modulationTarget - modulationValue) * all(coefficient) + modulationValue
                            + all(kDenormalOffset);
            const Float4 mixTarget { t.centreBlend, stereo.load(std::memory_order_relaxed),
                                     mix.load(std::memory_order_relaxed), t.wetGain };
            mixValue = (mixTarget - mixValue) * all(coefficient) + mixValue + all(kDenormalOffset);
            mixing[i] = mixValue;

            const float r = modulationValue[3];
            slowPhase = advance(slowPhase, r * slowPerSample);
            fastPhase = advance(fastPhase, r * fastPerSample);
            const Float4 slow = linePhases(slowPhase) * all(modulationValue[2]);
            const Float4 fast = linePhases(fastPhase) * all(modulationValue[0]);
            const Float4 base { 0.0f, 0.0f, modulationValue[1], 0.0f };
            const Float4 delay = ((base + fast * all(kFastSweepSeconds)) + slow * all(kSlowSweepSeconds)) * lineRates;
            // floor, also below zero
            Int4 w = __builtin_convertvector(delay, Int4);
            const Float4 truncated = __builtin_convertvector(w, Float4);
            w += (truncated > delay); // true is -1
            whole[i] = w;
            fraction[i] = delay - __builtin_convertvector(w, Float4);
            lastDelay = delay;
            led = (slow[0] + fast[0]) * 0.5f;
        }

        for (int i = 0; i < n; ++i)
        {
            const int k = start + i;
            const float dryL = left[k];
            const float dryR = inRight[k];
            const Float4 dry { dryL, dryR, 0.0f, 0.0f };
            const Float4 magnitude = (dry < all(0.0f)) ? -dry : dry;
            inPeak = (magnitude > inPeak) ? magnitude : inPeak; // a NaN never wins

            // A NaN or infinity would stay in the lines and filters for good; only the dry part
            // carries it.
            const float xL = finiteOrZero(dryL);
            const float xR = finiteOrZero(dryR);
            const Float4 y = rings.writeAndRead(xL, xR, (xL + xR) * 0.5f, whole[i], fraction[i]);
            const float yL = y[0], yR = y[1], yC = y[2];

            const Float4 m = mixing[i];
            const float sideL = yL + (yC - yL) * m[0];
            const float sideR = yR + (yC - yR) * m[0];
            const float gA = (1.0f + m[1]) * 0.5f;
            const float gB = (1.0f - m[1]) * 0.5f;
            mixed[i] = Float4 { sideL * gA + sideR * gB, sideR * gA + sideL * gB, 0.0f, 0.0f };
        }

        for (int i = 0; i < n; ++i)
        {
            const int k = start + i;
            const Float4 dry { left[k], inRight[k], 0.0f, 0.0f };
            const Float4 wet = second.process(first.process(mixed[i]));
            const Float4 out = dry + (wet * all(mixing[i][3]) - dry) * all(mixing[i][2]);

            if (outRight != nullptr)
            {
                left[k] = out[0];
                outRight[k] = out[1];
                const Float4 magnitude = (out < all(0.0f)) ? -out : out;
                outPeak = (magnitude > outPeak) ? magnitude : outPeak;
            }
            else
            {
                const float mono = (out[0] + out[1]) * 0.5f;
                left[k] = mono;
                const Float4 magnitude = all(std::fabs(mono));
                outPeak = (magnitude > outPeak) ? magnitude : outPeak;
            }
        }
    }

    smoothers[fastDepthSmoother].value = modulationValue[0];
    smoothers[baseDelaySmoother].value = modulationValue[1];
    smoothers[slowDepthSmoother].value = modulationValue[2];
    smoothers[rateSmoother].value = modulationValue[3];
    smoothers[centreBlendSmoother].value = mixValue[0];
    smoothers[widthSmoother].value = mixValue[1];
    smoothers[mixSmoother].value = mixValue[2];
    smoothers[wetGainSmoother].value = mixValue[3];
    slowLfo.phase = slowPhase;
    fastLfo.phase = fastPhase;
    first.storeTo(toneStages[0], toneStages[2]);
    second.storeTo(toneStages[1], toneStages[3]);
    rings.storeTo(lineLeft, lineRight, lineCentre, lastDelay);

    // Only the latest values can be observed, so they are published once per block.
    ledValue.store(led, std::memory_order_relaxed);
    raisePeak(peakInLeft, inPeak[0]);
    raisePeak(peakInRight, inPeak[1]);
    raisePeak(peakOutLeft, outPeak[0]);
    raisePeak(peakOutRight, outRight != nullptr ? outPeak[1] : outPeak[0]);

    // A finite input large enough to overflow leaves a non-finite state behind.
    if (!first.isFinite() || !second.isFinite())
        resetWetPath();
}
