#include "plugins/phaser/engine/PhaserEngine.h"

#include "shared/dsp/StereoLanes.h"

#include <cmath>

namespace
{
using vornel::dsp::kDenormalOffset;
using vornel::dsp::raisePeak;
using vornel::dsp::lanes::Lanes;
using vornel::dsp::lanes::OnePolePair;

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

float triangle(float lfoPhase) noexcept
{
    return (std::fabs(lfoPhase) - 0.25f) * 4.0f;
}

// The left and right all-pass stages run as one pair.
struct StagePair
{
    Lanes k, g, gPlusK, normaliser, s1, s2;

    StagePair(const vornel::dsp::StateVariableFilter& l, const vornel::dsp::StateVariableFilter& r) noexcept
        : k(Lanes::of(l.k, r.k)),
          g(Lanes::of(l.g, r.g)),
          gPlusK(Lanes::of(l.gPlusK, r.gPlusK)),
          normaliser(Lanes::of(l.normaliser, r.normaliser)),
          s1(Lanes::of(l.s1, r.s1)),
          s2(Lanes::of(l.s2, r.s2))
    {
    }

    void tune(Lanes newG, Lanes one) noexcept
    {
        g = newG;
        gPlusK = g + k;
        normaliser = one / (g * gPlusK + one);
    }

    // As PhaserEngine::stageOutput, lane by lane.
    Lanes output(Lanes x, Lanes offset, Lanes two) noexcept
    {
        const Lanes hp = (x - (gPlusK * s1 + s2)) * normaliser;
        const Lanes bp = s1 + g * hp;
        const Lanes lp = s2 + g * bp;
        s1 = bp + g * hp + offset;
        s2 = lp + g * bp + offset;
        return lp + hp - two * bp;
    }

    void storeTo(vornel::dsp::StateVariableFilter& s, bool left) const noexcept
    {
        const auto lane = [left](Lanes v) { return left ? v.left() : v.right(); };
        s.k = lane(k);
        s.g = lane(g);
        s.gPlusK = lane(gPlusK);
        s.normaliser = lane(normaliser);
        s.s1 = lane(s1);
        s.s2 = lane(s2);
    }
};

// What the smoothed Tone sets, the same for both channels.
struct ToneTerms
{
    float inputGain, wetAmount, feedbackAmount, feedbackScale, resonance1, resonance2;
    vornel::dsp::OnePoleShelf toneShelf;
    vornel::dsp::OnePoleFilter highPass;
};

ToneTerms toneTermsAt(float ts, const PhaserEngine::PhaserChannel& prepared) noexcept
{
    ToneTerms t;
    const float u = ts * (2.0f - ts);
    t.inputGain = kInputGain + (kInputGainAtFullTone - kInputGain) * u;
    t.wetAmount = std::fmin(5.0f * ts, 1.0f);
    t.feedbackAmount = kMaxFeedback * ts;
    t.feedbackScale = 1.0f / (1.0f - t.feedbackAmount);
    // Damping pair with k1 * k2 = 4, both 2 (plain all-passes) at Tone 0.
    const float s = std::sqrt(t.feedbackAmount);
    t.resonance1 = 1.0f - (1.0f - s) / (1.0f + s);
    t.resonance2 = 1.0f - (1.0f + s) / (1.0f - s);
    t.toneShelf = prepared.toneShelf;
    t.toneShelf.setLow(kToneShelfHz + (kToneShelfHzAtFullTone - kToneShelfHz) * u, shelfFactor(kToneShelfMaxDb * ts));
    t.highPass = prepared.highPass;
    t.highPass.setCutoff(kHighPassHz + (kHighPassHzAtFullTone - kHighPassHz) * ts);
    return t;
}

float dampingOf(float resonance) noexcept
{
    return 2.0f * (1.0f - resonance);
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

void PhaserEngine::applyToneTerms(float ts) noexcept
{
    const auto t = toneTermsAt(ts, channel[0]);
    for (auto& c : channel)
    {
        c.inputGain = t.inputGain;
        c.wetAmount = t.wetAmount;
        c.toneShelf.gainMinusOne = t.toneShelf.gainMinusOne;
        c.toneShelf.lowPass.warpedCutoff = t.toneShelf.lowPass.warpedCutoff;
        c.toneShelf.lowPass.gain = t.toneShelf.lowPass.gain;
        c.highPass.warpedCutoff = t.highPass.warpedCutoff;
        c.highPass.gain = t.highPass.gain;
        c.stage1.resonance = t.resonance1;
        c.stage1.k = dampingOf(t.resonance1);
        c.stage2.resonance = t.resonance2;
        c.stage2.k = dampingOf(t.resonance2);
        c.feedbackAmount = t.feedbackAmount;
        c.feedbackScale = t.feedbackScale;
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

    // The two channels run side by side in lanes; the records are written back after the block.
    const Lanes one = Lanes::all(1.0f), two = Lanes::all(2.0f), denormalOffset = Lanes::all(kDenormalOffset);
    const Lanes piOverFs = Lanes::all(piOverSampleRate);
    const Lanes cutoffLimit = Lanes::all(vornel::dsp::kCutoffLimit), zero = Lanes::all(0.0f);
    auto& cl = channel[0];
    auto& cr = channel[1];
    Lanes inputGain = Lanes::of(cl.inputGain, cr.inputGain), wet = Lanes::of(cl.wetAmount, cr.wetAmount);
    Lanes feedbackAmount = Lanes::of(cl.feedbackAmount, cr.feedbackAmount);
    Lanes feedbackScale = Lanes::of(cl.feedbackScale, cr.feedbackScale);
    Lanes feedback = Lanes::of(cl.feedbackSample, cr.feedbackSample);
    OnePolePair toneLowPass(cl.toneShelf.lowPass, cr.toneShelf.lowPass), highPass(cl.highPass, cr.highPass);
    Lanes toneGainMinusOne = Lanes::of(cl.toneShelf.gainMinusOne, cr.toneShelf.gainMinusOne);
    StagePair stage1(cl.stage1, cr.stage1), stage2(cl.stage2, cr.stage2);
    OnePolePair bassLowPass(bassShelf[0].lowPass, bassShelf[1].lowPass);
    OnePolePair trebleLowPass(trebleShelf[0].lowPass, trebleShelf[1].lowPass);
    const Lanes bassGainMinusOne = Lanes::all(bassShelf[0].gainMinusOne);
    const Lanes trebleGainMinusOne = Lanes::all(trebleShelf[0].gainMinusOne);

    auto cSmoother = centerSmoother, dSmoother = depthSmoother, tSmoother = toneSmoother;
    float lfo = lfoPhase;
    const float increment = lfoIncrement, offset = phaseOffset;
    float toneFor = toneTermsFor;
    float hzLeft = cl.stage1.cutoffHz, hzRight = cr.stage1.cutoffHz;

    Lanes inPeak = zero, outPeak = zero;
    for (int i = 0; i < n; ++i)
    {
        const float cs = cSmoother.next(center.load(std::memory_order_relaxed));
        const float ds = dSmoother.next(depth.load(std::memory_order_relaxed));
        const float ts = tSmoother.next(tone.load(std::memory_order_relaxed));

        lfo += increment;
        if (lfo > 0.5f)
            lfo -= 1.0f;
        float rightPhase = offset + lfo;
        if (rightPhase > 0.5f)
            rightPhase -= 1.0f;

        const float xL = left[i];
        const Lanes x = Lanes::of(xL, rightInput ? right[i] : xL);
        // A NaN sample never becomes a peak.
        inPeak = vornel::dsp::lanes::maxOf(vornel::dsp::lanes::abs(x), inPeak);

        if (ts != toneFor)
        {
            const auto t = toneTermsAt(ts, cl);
            inputGain = Lanes::all(t.inputGain);
            wet = Lanes::all(t.wetAmount);
            feedbackAmount = Lanes::all(t.feedbackAmount);
            feedbackScale = Lanes::all(t.feedbackScale);
            toneLowPass.gain = Lanes::all(t.toneShelf.lowPass.gain);
            toneGainMinusOne = Lanes::all(t.toneShelf.gainMinusOne);
            highPass.gain = Lanes::all(t.highPass.gain);
            stage1.k = Lanes::all(dampingOf(t.resonance1));
            stage2.k = Lanes::all(dampingOf(t.resonance2));
            toneFor = ts;
        }

        hzLeft = vornel::dsp::midiNoteToHz(cs + ds * triangle(lfo));
        hzRight = vornel::dsp::midiNoteToHz(cs + ds * triangle(rightPhase));
        // Clamped so that NaN lands on 0.
        const Lanes g = vornel::dsp::lanes::maxOf(vornel::dsp::lanes::minOf(Lanes::of(hzLeft, hzRight) * piOverFs, cutoffLimit), zero);
        stage1.tune(g, one);
        stage2.tune(g, one);

        const Lanes xs = inputGain * x;
        const Lanes shelved = xs + toneGainMinusOne * toneLowPass.lowPass(xs, denormalOffset) + feedbackAmount * feedback;
        const Lanes h = shelved - highPass.lowPass(shelved, denormalOffset);
        const Lanes dry = x + wet * (h - x);
        const Lanes z = wet * (h - feedbackAmount * feedback);
        feedback = feedbackScale * stage2.output(stage1.output(z, denormalOffset, two), denormalOffset, two);
        const Lanes bassed = dry + feedback;
        const Lanes lowShelved = bassed + bassGainMinusOne * bassLowPass.lowPass(bassed, denormalOffset);
        const Lanes y = lowShelved + trebleGainMinusOne * (lowShelved - trebleLowPass.lowPass(lowShelved, denormalOffset));

        outPeak = vornel::dsp::lanes::maxOf(vornel::dsp::lanes::abs(y), outPeak);
        left[i] = y.left();
        if (right != nullptr)
            right[i] = y.right();
    }

    // With one channel the right records stay as they were; its readings follow the left.
    const int written = (right != nullptr) ? 2 : 1;
    if (toneFor != toneTermsFor)
        applyToneTerms(toneFor);
    for (int c = 0; c < written; ++c)
    {
        const bool isLeft = c == 0;
        auto& ch = channel[c];
        const auto lane = [isLeft](Lanes v) { return isLeft ? v.left() : v.right(); };
        ch.toneShelf.lowPass.state = lane(toneLowPass.state);
        ch.highPass.state = lane(highPass.state);
        stage1.storeTo(ch.stage1, isLeft);
        stage2.storeTo(ch.stage2, isLeft);
        ch.stage1.cutoffHz = ch.stage2.cutoffHz = isLeft ? hzLeft : hzRight;
        ch.feedbackSample = lane(feedback);
        bassShelf[c].lowPass.state = lane(bassLowPass.state);
        trebleShelf[c].lowPass.state = lane(trebleLowPass.state);
    }
    centerSmoother = cSmoother;
    depthSmoother = dSmoother;
    toneSmoother = tSmoother;
    lfoPhase = lfo;
    toneTermsFor = toneFor;

    const float inL = inPeak.left(), outL = outPeak.left();
    const float inR = (right != nullptr) ? inPeak.right() : inL;
    const float outR = (right != nullptr) ? outPeak.right() : outL;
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
