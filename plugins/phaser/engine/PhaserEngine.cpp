#include "plugins/phaser/engine/PhaserEngine.h"

#include <cmath>

#if defined(__GNUC__) || defined(__clang__)
    #define PHASER_ALWAYS_INLINE inline __attribute__((always_inline))
#else
    #define PHASER_ALWAYS_INLINE inline
#endif

namespace
{
using vornel::dsp::kDenormalOffset;

constexpr float kSmoothingHz = 25.0f;
constexpr float kInitialSmoothingHz = 50.0f;
constexpr float kToneShelfHz = 400.0f;
constexpr float kToneShelfHzAtFullTone = 200.0f;
constexpr float kToneShelfMaxDb = 27.5f;
constexpr float kHighPassHz = 45.0f;
constexpr float kHighPassHzAtFullTone = 300.0f;
constexpr float kInputGain = 0.6f;
constexpr float kInputGainAtFullTone = 0.2f;
constexpr float kMaxFeedback = 0.74f;
constexpr float kStageStartHz = 1000.0f;
// 2^(dB * this) is 10^(dB / 40): a shelf's A, whose square is the shelf gain.
constexpr float kDbToShelfExponent = 0.083048f;

float shelfFactor(float db) noexcept
{
    return std::exp2(db * kDbToShelfExponent);
}

// The stage coefficient is the raw pi*fc/fs, clamped; written so that NaN lands on 0.
float stageCoefficient(float hz, float piOverSampleRate) noexcept
{
    const float raw = hz * piOverSampleRate;
    const float upper = (raw < vornel::dsp::kCutoffLimit) ? raw : vornel::dsp::kCutoffLimit;
    return (upper > 0.0f) ? upper : 0.0f;
}

void tuneStage(vornel::dsp::StateVariableFilter& s, float hz, float g) noexcept
{
    s.cutoffHz = hz;
    s.g = g;
    s.gPlusK = g + s.k;
    s.normaliser = 1.0f / (g * s.gPlusK + 1.0f);
}

float triangle(float lfoPhase) noexcept
{
    return (std::fabs(lfoPhase) - 0.25f) * 4.0f;
}

void raisePeak(std::atomic<float>& peak, float value) noexcept
{
    if (value > peak.load(std::memory_order_relaxed))
        peak.store(value, std::memory_order_relaxed);
}

// One channel's sample: the stages tuned from the LFO, then the signal path and the shelves.
// Inlined so that the left and right recursions, which do not depend on each other, overlap.
PHASER_ALWAYS_INLINE float processChannel(PhaserEngine::PhaserChannel& c, vornel::dsp::OnePoleShelf& bass, vornel::dsp::OnePoleShelf& treble,
                     float x, float note, float piOverSampleRate) noexcept
{
    const float hz = vornel::dsp::midiNoteToHz(note);
    const float g = stageCoefficient(hz, piOverSampleRate);
    tuneStage(c.stage1, hz, g);
    tuneStage(c.stage2, hz, g);

    const float fb = c.feedbackSample;
    const float xs = c.inputGain * x;
    const float shelved = c.toneShelf.processLow(xs) + c.feedbackAmount * fb;
    const float h = shelved - c.highPass.process(shelved);
    const float dry = x + c.wetAmount * (h - x);
    const float z = c.wetAmount * (h - c.feedbackAmount * fb);
    const float y2 = PhaserEngine::stageOutput(c.stage2, PhaserEngine::stageOutput(c.stage1, z));
    c.feedbackSample = c.feedbackScale * y2;
    return treble.processHigh(bass.processLow(dry + c.feedbackSample));
}

bool isFinite(float x) noexcept
{
    return std::fabs(x) <= 3.40282347e+38f;
}
} // namespace

PhaserEngine::PhaserEngine()
{
    prepare(44100.0);
    // Inaudible: prepare() and the parameter values always come before the first block.
    const float initialCoefficient = vornel::dsp::kTwoPi * kInitialSmoothingHz / 44100.0f;
    for (auto* s : { &centerSmoother, &depthSmoother, &toneSmoother })
        s->coefficient = initialCoefficient;
    for (int c = 0; c < 2; ++c)
    {
        bassShelf[c].prepare(sampleRate);
        trebleShelf[c].prepare(sampleRate);
    }
}

void PhaserEngine::prepare(double newSampleRate) noexcept
{
    const float fs = static_cast<float>(newSampleRate);
    sampleRate = fs;
    inverseSampleRate = 1.0f / fs;

    for (auto* s : { &centerSmoother, &depthSmoother, &toneSmoother })
        s->prepare(fs, kSmoothingHz);

    for (auto& c : channel)
    {
        c.inputGain = kInputGain;
        c.wetAmount = 0.0f;
        c.toneShelf.prepare(fs);
        c.toneShelf.setLow(kToneShelfHz, 1.0f);
        c.highPass.prepare(fs, kHighPassHz);
        c.stage1.prepare(fs, kStageStartHz, 0.0f);
        c.stage2.prepare(fs, kStageStartHz, 0.0f);
    }
    const float bassA = shelfFactor(bassDb.load(std::memory_order_relaxed));
    const float trebleA = shelfFactor(trebleDb.load(std::memory_order_relaxed));
    for (int c = 0; c < 2; ++c)
    {
        bassShelf[c].prepare(fs);
        bassShelf[c].setLow(kBassCornerHz, bassA);
        trebleShelf[c].prepare(fs);
        trebleShelf[c].setHigh(kTrebleCornerHz, trebleA);
    }
    toneTermsFor = -1.0f;
}

void PhaserEngine::setToneTerms(PhaserChannel* channels, float ts) noexcept
{
    const float u = ts * (2.0f - ts);
    const float toneShelfHz = kToneShelfHz + (kToneShelfHzAtFullTone - kToneShelfHz) * u;
    const float b = shelfFactor(kToneShelfMaxDb * ts);
    const float highPassHz = kHighPassHz + (kHighPassHzAtFullTone - kHighPassHz) * ts;
    const float inputGain = kInputGain + (kInputGainAtFullTone - kInputGain) * u;
    const float wetAmount = std::fmin(5.0f * ts, 1.0f);
    const float feedbackAmount = kMaxFeedback * ts;
    const float feedbackScale = 1.0f / (1.0f - feedbackAmount);
    // Damping pair with k1 * k2 = 4, both 2 (plain all-passes) at Tone 0.
    const float s = std::sqrt(feedbackAmount);
    const float resonance1 = 1.0f - (1.0f - s) / (1.0f + s);
    const float resonance2 = 1.0f - (1.0f + s) / (1.0f - s);

    for (int i = 0; i < 2; ++i)
    {
        auto& c = channels[i];
        c.inputGain = inputGain;
        c.wetAmount = wetAmount;
        c.toneShelf.setLow(toneShelfHz, b);
        c.highPass.setCutoff(highPassHz);
        c.stage1.resonance = resonance1;
        c.stage1.k = 2.0f * (1.0f - resonance1);
        c.stage2.resonance = resonance2;
        c.stage2.k = 2.0f * (1.0f - resonance2);
        c.feedbackAmount = feedbackAmount;
        c.feedbackScale = feedbackScale;
    }
}

void PhaserEngine::resetSignalPath() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channel[c];
        ch.toneShelf.reset();
        ch.highPass.state = 0.0f;
        ch.stage1.s1 = ch.stage1.s2 = 0.0f;
        ch.stage2.s1 = ch.stage2.s2 = 0.0f;
        ch.feedbackSample = 0.0f;
        bassShelf[c].reset();
        trebleShelf[c].reset();
    }
}

void PhaserEngine::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (bypassed.load(std::memory_order_relaxed))
        return;

    lfoIncrement = rate.load(std::memory_order_relaxed) * inverseSampleRate;
    const float phaseValue = phase.load(std::memory_order_relaxed);
    phaseOffset = (phaseValue < 0.0f) ? phaseValue + 1.0f : phaseValue;
    const float bassA = shelfFactor(bassDb.load(std::memory_order_relaxed));
    const float trebleA = shelfFactor(trebleDb.load(std::memory_order_relaxed));
    for (int c = 0; c < 2; ++c)
    {
        bassShelf[c].setLow(kBassCornerHz, bassA);
        trebleShelf[c].setHigh(kTrebleCornerHz, trebleA);
    }

    // A block without channels has nothing to read.
    const int n = (numChannels > 0) ? numSamples : 0;
    float* const left = (numChannels > 0) ? channels[0] : nullptr;
    float* const right = (numChannels > 1) ? channels[1] : nullptr;
    const bool rightInput = right != nullptr && numInputChannels >= 2;
    const float piOverSampleRate = vornel::dsp::kPi * inverseSampleRate;

    // Local copies: the compiler cannot tell the output stores from the engine's own state, and
    // would otherwise reload every state after each of them.
    PhaserChannel ch[2] = { channel[0], channel[1] };
    vornel::dsp::OnePoleShelf bass[2] = { bassShelf[0], bassShelf[1] };
    vornel::dsp::OnePoleShelf treble[2] = { trebleShelf[0], trebleShelf[1] };
    auto cSmoother = centerSmoother, dSmoother = depthSmoother, tSmoother = toneSmoother;
    float lfo = lfoPhase;
    const float increment = lfoIncrement, offset = phaseOffset;
    float toneFor = toneTermsFor;

    float inL = 0.0f, inR = 0.0f, outL = 0.0f, outR = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float cs = cSmoother.next(center.load(std::memory_order_relaxed));
        const float ds = dSmoother.next(depth.load(std::memory_order_relaxed));
        const float ts = tSmoother.next(tone.load(std::memory_order_relaxed));

        lfo += increment;
        if (lfo > 0.5f)
            lfo -= 1.0f;

        const float xL = left[i];
        const float xR = rightInput ? right[i] : xL;
        // Written so that a NaN sample never becomes a peak.
        inL = (std::fabs(xL) > inL) ? std::fabs(xL) : inL;
        inR = (std::fabs(xR) > inR) ? std::fabs(xR) : inR;

        if (ts != toneFor)
        {
            setToneTerms(ch, ts);
            toneFor = ts;
        }

        const float yL = processChannel(ch[0], bass[0], treble[0], xL, cs + ds * triangle(lfo), piOverSampleRate);
        outL = (std::fabs(yL) > outL) ? std::fabs(yL) : outL;
        left[i] = yL;

        if (right == nullptr)
        {
            outR = outL;
            continue;
        }
        float rightPhase = offset + lfo;
        if (rightPhase > 0.5f)
            rightPhase -= 1.0f;
        const float yR = processChannel(ch[1], bass[1], treble[1], xR, cs + ds * triangle(rightPhase),
                                        piOverSampleRate);
        outR = (std::fabs(yR) > outR) ? std::fabs(yR) : outR;
        right[i] = yR;
    }
    for (int c = 0; c < 2; ++c)
    {
        channel[c] = ch[c];
        bassShelf[c] = bass[c];
        trebleShelf[c] = treble[c];
    }
    centerSmoother = cSmoother;
    depthSmoother = dSmoother;
    toneSmoother = tSmoother;
    lfoPhase = lfo;
    toneTermsFor = toneFor;

    raisePeak(peakInLeft, inL);
    raisePeak(peakInRight, inR);
    raisePeak(peakOutLeft, outL);
    raisePeak(peakOutRight, outR);
    const float tri = triangle(lfoPhase);
    lfoValue.store(tri, std::memory_order_relaxed);
    ledValue.store((1.0f + tri) * 0.5f, std::memory_order_relaxed);

    // A non-finite input sample (or one large enough to overflow the filters) leaves states that
    // never recover; the next block starts the signal path again from silence.
    float probe = 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        const auto& ch = channel[c];
        probe += ch.toneShelf.lowPass.state * 0.0f + ch.highPass.state * 0.0f + ch.stage1.s1 * 0.0f
               + ch.stage1.s2 * 0.0f + ch.stage2.s1 * 0.0f + ch.stage2.s2 * 0.0f + ch.feedbackSample * 0.0f
               + bassShelf[c].lowPass.state * 0.0f + trebleShelf[c].lowPass.state * 0.0f;
    }
    if (!isFinite(probe))
        resetSignalPath();
}
