// The phaser engine as the processor drives it: parameter copies stored between blocks,
// process() on the host's buffer in place, readings taken by the editor.

#include "plugins/phaser/engine/PhaserEngine.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

namespace
{
using engine_rig::allFinite;
using engine_rig::kInf;
using engine_rig::kNaN;
using engine_rig::kTwoPi;
using Stereo = engine_rig::StereoBlock;

// Tests fill this by position, as rate, phase, center, depth, tone, bassDb, trebleDb, so
// reordering the fields would silently change their rows. Rate is in Hz, phase in cycles, center
// and depth in semitones, the last two in decibels.
struct Settings
{
    float rate = 0.777f;
    float phase = 0.07f;
    float center = 72.0f;
    float depth = 24.0f;
    float tone = 0.33f;
    float bassDb = 0.0f;
    float trebleDb = 0.0f;
};

// A field added to Settings needs a line here as well, or rows that set it would run with the
// engine's own value.
void apply(PhaserEngine& e, const Settings& s)
{
    e.rate = s.rate;
    e.phase = s.phase;
    e.center = s.center;
    e.depth = s.depth;
    e.tone = s.tone;
    e.bassDb = s.bassDb;
    e.trebleDb = s.trebleDb;
}

// Noise plus a sine, different per channel.
Stereo testSignal(int n, uint32_t seed = 12345u, float gain = 0.5f)
{
    Stereo s(n);
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        const float noise = engine_rig::lcgNoise(seed);
        s.left[i] = gain * (0.5f * noise + 0.5f * static_cast<float>(std::sin(0.031 * static_cast<double>(i))));
        // The same noise inverted and a sinusoid of another frequency, so swapped or merged
        // channels cannot go unnoticed.
        s.right[i] = gain * (0.5f * -noise + 0.5f * static_cast<float>(std::cos(0.017 * static_cast<double>(i))));
    }
    return s;
}

// Leaves the engine at the start of its fade-in, with smoothed Tone at 0. Tests that need steady
// values must call settle() or process a warm-up signal afterwards.
PhaserEngine& prepared(PhaserEngine& e, const Settings& s, double fs = 48000.0)
{
    apply(e, s);
    e.prepare(fs);
    return e;
}

// Runs whole blocks of silence so the smoothers reach their targets.
void settle(PhaserEngine& e, double seconds, double fs = 48000.0)
{
    // Rounds down to whole blocks: 0.5 s at 48000 is 93.75 blocks, so 93 run, which is 23808
    // samples.
    engine_rig::runSilence(e, static_cast<int>(seconds * fs / 256.0) * 256, 256);
}

// Steady-state response to a stereo sine of `hz` through the engine, on the left.
engine_rig::SineResponse sineResponse(PhaserEngine& e, double fs, double hz)
{
    Stereo b(1);
    // Feeds one-sample blocks, so whatever the engine does once per block happens here at every
    // sample. Both sides get the same input and only the left is returned.
    const auto throughEngine = [&](float x) {
        b.left[0] = b.right[0] = x;
        e.process(b.ptrs, 2, 1);
        return b.left[0];
    };
    return engine_rig::measureSine(throughEngine, fs, hz, static_cast<int>(fs * 0.5),
                                   static_cast<int>(std::ceil(hz * 0.25)) + 4, 0.25);
}

double toDb(double gain)
{
    return 20.0 * std::log10(gain);
}

// Expects a phase from -0.5 to 0.5, in cycles. The result is -1 at 0, 0 at a quarter cycle on
// either side and +1 at both ends, so the wrap from 0.5 to -0.5 makes no jump.
double triangleAt(double phase)
{
    return (std::fabs(phase) - 0.25) * 4.0;
}

// The whole engine, one sample at a time, from the formulas in double precision; the engine runs
// in single precision, so the two agree to a tolerance, not bit for bit.
struct Reference
{
    // State carried from sample to sample: s holds two integrators for each of the two stages, fb
    // the last output of the second stage, and the rest are one-pole low-pass states.
    struct Channel
    {
        double toneLp = 0, highLp = 0, s[2][2] = { { 0, 0 }, { 0, 0 } }, fb = 0, bassLp = 0, trebleLp = 0;
    };

    double fs = 48000.0;
    Settings p;
    // Smoothed center, depth and Tone start at 0, like a freshly prepared engine, so the fade-in
    // is part of the comparison.
    double cs = 0, ds = 0, ts = 0, lfo = 0;
    Channel ch[2];

    // Turns a corner frequency into the coefficient of onePole(). The tangent is a three-term
    // series, good for small x, and the limit keeps x short of pi / 2. For 300 Hz at 48000, x is
    // 0.01963 and the result 0.01926.
    static double warp(double hz, double fs)
    {
        const double x = std::min(hz * 3.14159265358979 / fs, 1.50845);
        const double t = x + 0.333333 * x * x * x + 0.133333 * x * x * x * x * x;
        return t / (1.0 + t);
    }
    // Trapezoidal one-pole low-pass. The state moves by 2 * v while the output moves by v, so s is
    // not the last output. Callers get the high-pass part as x minus the result.
    static double onePole(double& s, double x, double g)
    {
        const double v = (x - s) * g;
        const double lp = s + v;
        s = lp + v;
        return lp;
    }
    // Trapezoidal state-variable filter; d solves its feedback loop within the sample, without a
    // delay. The input equals hp + k * bp + lp, so the result is x - (k + 2) * bp, which is an
    // all-pass on its own only when k is 2.
    static double stage(double* s, double x, double g, double k)
    {
        const double d = 1.0 / (g * (g + k) + 1.0);
        const double hp = (x - (g + k) * s[0] - s[1]) * d;
        const double bp = s[0] + g * hp;
        const double lp = s[1] + g * bp;
        // Each integrator adds its input term a second time, after its output has been used;
        // updating s[0] any earlier would spoil bp.
        s[0] = bp + g * hp;
        s[1] = lp + g * bp;
        return lp + hp - 2.0 * bp;
    }

    void process(float* left, float* right, int n)
    {
        // The exponent makes a the square root of the shelf's gain, and a * a the gain itself: 12
        // dB gives a = 1.995 and a * a = 3.98. The corners further down use a and b unsquared.
        const double a = std::exp2(p.bassDb * 0.083048), b = std::exp2(p.trebleDb * 0.083048);
        // Negative offsets become the same point of the cycle counted forwards: -0.25 turns into
        // 0.75. The sum with lfo then needs at most one step back.
        const double offset = p.phase < 0 ? p.phase + 1.0 : p.phase;
        // One-pole smoothing at 25 Hz: 0.00327 of the remaining distance per sample at 48000. The
        // limit of 1 prevents overshoot at very low rates.
        const double c = std::min(kTwoPi * 25.0 / fs, 1.0);
        for (int i = 0; i < n; ++i)
        {
            cs += (p.center - cs) * c;
            ds += (p.depth - ds) * c;
            ts += (p.tone - ts) * c;
            lfo += p.rate / fs;
            if (lfo > 0.5)
                lfo -= 1.0;
            // For an offset of 0.75 and lfo at 0.4 the sum is 1.15, which wraps to 0.15, inside
            // the range triangleAt() expects.
            double pr = offset + lfo;
            if (pr > 0.5)
                pr -= 1.0;
            // Rises quickly at first and flattens towards 1: Tone 0.5 already gives 0.75.
            const double u = ts * (2.0 - ts);
            const double shelfB = std::exp2(27.5 * ts * 0.083048);
            const double sq = std::sqrt(0.74 * ts);
            // Both are 2 at Tone 0. As Tone rises one falls and the other grows while their
            // product stays 4; at full Tone they are about 0.15 and 26.6. sq peaks at 0.86, so the
            // denominator stays above 0.
            const double k[2] = { 2.0 * (1.0 - sq) / (1.0 + sq), 2.0 * (1.0 + sq) / (1.0 - sq) };
            // Fully wet from Tone 0.2 upwards. At Tone 0 the stages receive nothing and the dry
            // signal passes whole.
            const double wet = std::min(5.0 * ts, 1.0);
            const double x[2] = { left[i], right[i] };
            for (int chn = 0; chn < 2; ++chn)
            {
                auto& r = ch[chn];
                const double note = cs + ds * triangleAt(chn == 0 ? lfo : pr);
                // Note to frequency, with 8.175799 Hz as MIDI note 0 and twelve notes to the
                // octave, so note 69 is 440 Hz. Unlike the one-poles, the stages use pi * f / fs
                // directly, without the tangent series.
                const double g = std::min(std::max(8.175799 * std::exp2(note * 0.0833333) * 3.14159265358979 / fs, 0.0), 1.50845);
                const double xs = (0.6 - 0.4 * u) * x[chn];
                const double lp = onePole(r.toneLp, xs, warp((400.0 - 200.0 * u) / shelfB, fs));
                // A low shelf made by adding the low-pass part back, scaled by the gain less one,
                // plus feedback from the previous sample.
                const double sh = xs + (shelfB * shelfB - 1.0) * lp + 0.74 * ts * r.fb;
                const double h = sh - onePole(r.highLp, sh, warp(45.0 + 255.0 * ts, fs));
                const double dry = x[chn] + wet * (h - x[chn]);
                // Takes out the same feedback that went into sh, so r.fb must still hold the
                // previous sample's value here and may only be replaced on the next line.
                const double z = wet * (h - 0.74 * ts * r.fb);
                // The two stages run in series. The divisor falls from 1 to 0.26 at full Tone,
                // which raises the output almost fourfold.
                r.fb = stage(r.s[1], stage(r.s[0], z, g, k[0]), g, k[1]) / (1.0 - 0.74 * ts);
                double out = dry + r.fb;
                // Dividing the corner by a puts half the decibels at 300 Hz whatever the gain: for
                // 12 dB the low-pass sits near 150 Hz and the response at 300 Hz is 6 dB.
                out += (a * a - 1.0) * onePole(r.bassLp, out, warp(300.0 / a, fs));
                // Works on the signal after the bass shelf and boosts what the low-pass leaves
                // out. Multiplying by b mirrors the bass corner, so 3000 Hz gets half the
                // decibels.
                out += (b * b - 1.0) * (out - onePole(r.trebleLp, out, warp(3000.0 * b, fs)));
                (chn == 0 ? left : right)[i] = static_cast<float>(out);
            }
        }
    }
};
} // namespace

// ---------------------------------------------------------------------------------------------
// The whole signal path

TEST(PhaserEngine, FollowsTheFormulasAcrossSettingsAndRates)
{
    struct Row
    {
        double fs;
        Settings s;
        double tolerance; // of the largest output; full Tone resonates and magnifies rounding
    };
    const Row rows[] = {
        { 48000.0, {}, 3e-4 },
        { 44100.0, { 6.66f, -0.5f, 24.0f, 48.0f, 1.0f, 12.0f, -12.0f }, 3e-3 },
        { 96000.0, { 0.2f, 0.25f, 120.0f, 48.0f, 0.15f, -12.0f, 12.0f }, 3e-4 },
        { 22050.0, { 3.0f, 0.0f, 100.0f, 10.0f, 0.6f, 3.5f, 7.25f }, 3e-4 },
    };
    for (const auto& row : rows)
    {
        PhaserEngine engine;
        prepared(engine, row.s, row.fs);
        Reference ref;
        ref.fs = row.fs;
        ref.p = row.s;
        auto signal = testSignal(8192);
        // Copied before the engine overwrites signal, so both start from the same input.
        Stereo expected(signal);
        ref.process(expected.left.data(), expected.right.data(), expected.size());
        // Odd block lengths, so block-rate and sample-rate updates are both crossed.
        for (int pos = 0, block = 1; pos < signal.size(); pos += block, block = block * 3 % 509 + 1)
        {
            // Lengths run 1, 4, 13, 40, 121, 364, 75 and so on, never above 509; the last block is
            // cut to what is left.
            const int n = std::min(block, signal.size() - pos);
            float* ptrs[2] = { signal.left.data() + pos, signal.right.data() + pos };
            engine.process(ptrs, 2, n);
        }
        // Both channels share one peak, so a quiet side is not judged more strictly than a loud
        // one.
        double worst = 0.0, peak = 0.0;
        for (int i = 0; i < signal.size(); ++i)
            peak = std::max({ peak, static_cast<double>(std::fabs(expected.left[i])), static_cast<double>(std::fabs(expected.right[i])) });
        for (int i = 0; i < signal.size(); ++i)
            worst = std::max({ worst, static_cast<double>(std::fabs(signal.left[i] - expected.left[i])),
                               static_cast<double>(std::fabs(signal.right[i] - expected.right[i])) });
        EXPECT_LT(worst / peak, row.tolerance) << "fs " << row.fs << " tone " << row.s.tone;
    }
}

TEST(PhaserEngine, ToneZeroLeavesTheInputThroughTheShelvesOnly)
{
    PhaserEngine engine;
    // Center, depth and rate are well away from zero on purpose: with Tone at 0 none of them may
    // reach the output, and shelves at 0 dB multiply by 1.
    prepared(engine, { 2.0f, 0.3f, 60.0f, 48.0f, 0.0f, 0.0f, 0.0f });
    auto signal = testSignal(4096);
    const Stereo input(signal);
    engine.process(signal.ptrs, 2, signal.size());
    for (int i = 0; i < signal.size(); ++i)
    {
        ASSERT_NEAR(signal.left[i], input.left[i], 1e-6f) << i;
        ASSERT_NEAR(signal.right[i], input.right[i], 1e-6f) << i;
    }
}

TEST(PhaserEngine, ShelvesGiveTheirGainFarFromAndHalfOfItAtTheirCorners)
{
    // Tone 0: the stages get nothing, so the response is the two shelves'.
    struct Row
    {
        float bassDb, trebleDb;
        // Expectations follow the shelf's shape: full decibels far inside its band, half of them
        // at 300 or 3000 Hz, and about 0 on the far side.
        double hz, expectedDb, toleranceDb;
    };
    const Row rows[] = {
        { 12.0f, 0.0f, 300.0, 6.0, 0.15 },  { 12.0f, 0.0f, 20.0, 12.0, 0.15 },  { 12.0f, 0.0f, 15000.0, 0.0, 0.1 },
        { -12.0f, 0.0f, 300.0, -6.0, 0.15 }, { -12.0f, 0.0f, 20.0, -12.0, 0.2 }, { 0.0f, 12.0f, 3000.0, 6.0, 0.15 },
        { 0.0f, 12.0f, 20.0, 0.0, 0.1 },     { 0.0f, -12.0f, 3000.0, -6.0, 0.15 }, { 0.0f, -6.0f, 20000.0, -6.0, 0.3 },
        { 0.0f, 0.0f, 1000.0, 0.0, 0.01 },
    };
    for (const auto& row : rows)
    {
        PhaserEngine engine;
        // At 96000 the probes at 15 and 20 kHz stay well below Nyquist, where the shelves'
        // frequency scale is hardly bent.
        prepared(engine, { 0.777f, 0.0f, 72.0f, 24.0f, 0.0f, row.bassDb, row.trebleDb }, 96000.0);
        const auto r = sineResponse(engine, 96000.0, row.hz);
        EXPECT_NEAR(toDb(r.gain), row.expectedDb, row.toleranceDb) << row.bassDb << " / " << row.trebleDb << " dB at " << row.hz;
    }
}

TEST(PhaserEngine, StagesAreAllPassesWithHalfACycleAtTheirFrequency)
{
    PhaserEngine engine;
    engine.prepare(48000.0);
    // Prepared stages: 1000 Hz, k = 2.
    for (double hz : { 50.0, 500.0, 1000.0, 4000.0, 15000.0 })
    {
        // A copy, so every frequency starts from the same prepared state and the engine's own
        // stage is not disturbed.
        auto stage = engine.channel[0].stage1;
        const auto r = engine_rig::measureSine([&](float x) { return PhaserEngine::stageOutput(stage, x); }, 48000.0, hz,
                                               48000, static_cast<int>(std::ceil(hz / 10.0)));
        EXPECT_NEAR(r.gain, 1.0, 2e-3) << hz;
        if (hz == 1000.0)
        {
            // At its own frequency the stage inverts the signal. A phase of +pi and one of -pi are
            // the same, hence the absolute value.
            EXPECT_NEAR(std::fabs(r.phase), 3.14159265, 0.02);
        }
    }
}

TEST(PhaserEngine, StageTuningFollowsCenterDepthAndTheLfo)
{
    struct Row
    {
        float center, depth, rate, phase;
    };
    const Row rows[] = {
        { 72.0f, 0.0f, 3.0f, 0.07f },  { 24.0f, 12.0f, 0.5f, 0.25f }, { 60.0f, 48.0f, 6.66f, -0.25f },
        { 90.0f, 30.0f, 1.0f, 0.5f },  { 90.0f, 30.0f, 1.0f, -0.5f }, { 100.0f, 5.0f, 0.1f, 0.0f },
    };
    for (const auto& row : rows)
    {
        PhaserEngine engine;
        prepared(engine, { row.rate, row.phase, row.center, row.depth, 0.5f, 0.0f, 0.0f });
        // The expected notes below use center and depth from the row directly, which holds only
        // once the smoothers have arrived.
        settle(engine, 0.5);
        for (int block = 0; block < 20; ++block)
        {
            Stereo b(97);
            engine.process(b.ptrs, 2, b.size());
            // The rows with phase 0.5 and -0.5 both end up at an offset of 0.5 and must tune the
            // right side alike.
            const double offset = row.phase < 0 ? row.phase + 1.0 : row.phase;
            double rightPhase = engine.lfoPhase + offset;
            if (rightPhase > 0.5)
                rightPhase -= 1.0;
            // Taken from the phase as it stands after the block, so the stages' cutoffs must
            // belong to the block's last sample.
            const double left = 8.175799 * std::exp2((row.center + row.depth * triangleAt(engine.lfoPhase)) / 12.0);
            const double right = 8.175799 * std::exp2((row.center + row.depth * triangleAt(rightPhase)) / 12.0);
            // A ratio makes the tolerance relative, since cutoffs span several octaves.
            ASSERT_NEAR(engine.channel[0].stage1.cutoffHz / left, 1.0, 1e-4);
            ASSERT_NEAR(engine.channel[0].stage2.cutoffHz / left, 1.0, 1e-4);
            ASSERT_NEAR(engine.channel[1].stage1.cutoffHz / right, 1.0, 1e-4) << row.phase;
            ASSERT_NEAR(engine.lfoValue.load(), triangleAt(engine.lfoPhase), 1e-6);
            // The same triangle moved from -1..1 to 0..1: -1 is dark and +1 fully lit.
            ASSERT_NEAR(engine.ledValue.load(), (1.0 + triangleAt(engine.lfoPhase)) / 2.0, 1e-6);
        }
    }
}

TEST(PhaserEngine, LfoRunsAtItsRateAndStopsAtZero)
{
    struct Row
    {
        float rate;
        double fs;
    };
    for (const auto& row : { Row { 0.777f, 48000.0 }, Row { 6.66f, 44100.0 }, Row { 0.0f, 96000.0 } })
    {
        PhaserEngine engine;
        prepared(engine, { row.rate, 0.07f, 72.0f, 24.0f, 0.33f, 0.0f, 0.0f }, row.fs);
        // Starting away from 0 lets the row with rate 0 show that the phase is held, not reset.
        engine.lfoPhase = 0.1f;
        const int samples = static_cast<int>(row.fs * 0.3);
        Stereo b(samples);
        engine.process(b.ptrs, 2, samples);
        double expected = 0.1 + row.rate * 0.3;
        // Brings the phase back to within half a cycle of 0. At 6.66 Hz, 0.1 + 1.998 is 2.098, and
        // taking off 2 leaves 0.098.
        expected -= std::floor(expected + 0.5);
        EXPECT_NEAR(engine.lfoPhase, expected, 1e-3) << row.rate;
    }
}

TEST(PhaserEngine, HighCenterAndDepthHoldTheStagesJustBelowNyquist)
{
    PhaserEngine engine;
    prepared(engine, { 0.0f, 0.0f, 120.0f, 48.0f, 0.33f, 0.0f, 0.0f }, 44100.0);
    // The rate of 0 keeps the phase here and the offset of 0 puts the right side there too. Note
    // 168 is about 134 kHz, far above Nyquist, so all stages must land on the limit.
    engine.lfoPhase = 0.5f; // triangle +1: note 168
    settle(engine, 0.5, 44100.0);
    EXPECT_FLOAT_EQ(engine.channel[0].stage1.g, vornel::dsp::kCutoffLimit);
    EXPECT_FLOAT_EQ(engine.channel[1].stage2.g, vornel::dsp::kCutoffLimit);
    auto signal = testSignal(4096);
    engine.process(signal.ptrs, 2, signal.size());
    EXPECT_TRUE(allFinite(signal.left) && allFinite(signal.right));
}

// ---------------------------------------------------------------------------------------------
// Preparation, bypass and channel layouts

TEST(PhaserEngine, FadesInFromTheDrySignalAfterPrepare)
{
    PhaserEngine engine;
    prepared(engine, {});
    auto signal = testSignal(4800);
    const Stereo input(signal);
    engine.process(signal.ptrs, 2, signal.size());
    // The first sample: smoothed Tone is a tiny fraction of its target, the stages sit low.
    EXPECT_NEAR(signal.left[0], input.left[0], 0.01f * std::fabs(input.left[0]) + 1e-6f);
    EXPECT_NEAR(signal.right[0], input.right[0], 0.01f * std::fabs(input.right[0]) + 1e-6f);
    // After 100 ms the smoothers have reached their targets.
    EXPECT_NEAR(engine.centerSmoother.value, 72.0f, 0.01f);
    // 100 ms is 4800 samples; at about 0.0033 of the distance per sample, less than a millionth of
    // it remains.
    EXPECT_NEAR(engine.depthSmoother.value, 24.0f, 0.01f);
    EXPECT_NEAR(engine.toneSmoother.value, 0.33f, 1e-4f);

    // A second prepare starts the fade again, and keeps the LFO where it was.
    const float lfo = engine.lfoPhase;
    engine.prepare(44100.0);
    EXPECT_EQ(engine.lfoPhase, lfo);
    EXPECT_EQ(engine.toneSmoother.value, 0.0f);
    // Filter memory is cleared along with the smoothers, so nothing from the earlier run sounds at
    // the new rate.
    EXPECT_EQ(engine.channel[1].stage2.s1, 0.0f);
}

TEST(PhaserEngine, EffectOffPassesTheBufferAndFreezesEverything)
{
    PhaserEngine engine;
    prepared(engine, {});
    auto warm = testSignal(2000);
    engine.process(warm.ptrs, 2, warm.size());
    // Peaks are only ever raised, so they are cleared here; a reading that is still 0 afterwards
    // proves the bypassed block wrote none.
    engine.peakInLeft = engine.peakOutRight = 0.0f;
    const float lfo = engine.lfoPhase, led = engine.ledValue, s1 = engine.channel[0].stage1.s1;

    engine.bypassed = true;
    auto signal = testSignal(1000, 99u);
    const Stereo input(signal);
    engine.process(signal.ptrs, 2, signal.size());
    EXPECT_EQ(signal.left, input.left);
    EXPECT_EQ(signal.right, input.right);
    EXPECT_EQ(engine.lfoPhase, lfo);
    EXPECT_EQ(engine.ledValue.load(), led);
    EXPECT_EQ(engine.channel[0].stage1.s1, s1);
    EXPECT_EQ(engine.peakInLeft.load(), 0.0f);
    EXPECT_EQ(engine.peakOutRight.load(), 0.0f);

    // On again: carries on from the frozen state, as an engine that never stopped would.
    PhaserEngine twin;
    // The twin gets the same warm-up but not the bypassed block. Exact equality at the end then
    // means that block moved no state that reaches the output.
    prepared(twin, {});
    auto warmTwin = testSignal(2000);
    twin.process(warmTwin.ptrs, 2, warmTwin.size());
    engine.bypassed = false;
    auto a = testSignal(500, 7u), b = testSignal(500, 7u);
    engine.process(a.ptrs, 2, a.size());
    twin.process(b.ptrs, 2, b.size());
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(PhaserEngine, PeaksTrackInputAndOutputPerChannel)
{
    PhaserEngine engine;
    prepared(engine, {});
    Stereo b(64);
    // Negative, so the reading has to be of the magnitude.
    b.left[10] = -0.8f;
    b.right[20] = 0.3f;
    engine.process(b.ptrs, 2, b.size());
    EXPECT_FLOAT_EQ(engine.peakInLeft.load(), 0.8f);
    EXPECT_FLOAT_EQ(engine.peakInRight.load(), 0.3f);
    float outL = 0.0f, outR = 0.0f;
    for (int i = 0; i < b.size(); ++i)
    {
        // The buffer was processed in place, so b now holds the output.
        outL = std::max(outL, std::fabs(b.left[i]));
        outR = std::max(outR, std::fabs(b.right[i]));
    }
    EXPECT_FLOAT_EQ(engine.peakOutLeft.load(), outL);
    EXPECT_FLOAT_EQ(engine.peakOutRight.load(), outR);

    // Raised only: a quieter block leaves the reading until the editor clears it.
    Stereo quiet(64, 0.01f);
    engine.process(quiet.ptrs, 2, quiet.size());
    EXPECT_FLOAT_EQ(engine.peakInLeft.load(), 0.8f);
}

TEST(PhaserEngine, MonoBufferAndMonoInputBus)
{
    // One channel: only it is processed; the right readings follow the left.
    {
        PhaserEngine engine;
        prepared(engine, {});
        auto signal = testSignal(2048);
        // Copied before the mono run overwrites signal.
        Stereo twoChannels(signal);
        engine.process(signal.ptrs, 1, signal.size());
        PhaserEngine stereo;
        prepared(stereo, {});
        twoChannels.right = twoChannels.left;
        stereo.process(twoChannels.ptrs, 2, twoChannels.size());
        // Exact equality, so the left side must not depend on whether a right one is processed as
        // well.
        EXPECT_EQ(signal.left, twoChannels.left);
        EXPECT_EQ(engine.peakInRight.load(), engine.peakInLeft.load());
        EXPECT_EQ(engine.peakOutRight.load(), engine.peakOutLeft.load());
    }
    // A stereo buffer on a mono input bus: both sides phase the left input, each at its own LFO
    // phase; with no offset they are the same.
    for (float phase : { 0.0f, 0.25f })
    {
        PhaserEngine engine;
        // The buffer still has two channels with different contents; the right one's input must be
        // ignored and then overwritten.
        engine.numInputChannels = 1;
        prepared(engine, { 2.0f, phase, 72.0f, 24.0f, 0.5f, 0.0f, 0.0f });
        auto signal = testSignal(4096);
        const Stereo input(signal);
        engine.process(signal.ptrs, 2, signal.size());
        if (phase == 0.0f)
            EXPECT_EQ(signal.left, signal.right);
        else
            EXPECT_NE(signal.left, signal.right);
        EXPECT_EQ(engine.peakInRight.load(), engine.peakInLeft.load());
        // Guards against the right input being passed through untouched, which the checks above
        // would not all catch.
        EXPECT_NE(signal.right, input.right);
    }
}

TEST(PhaserEngine, ChannelsBeyondTheSecondAreLeftAlone)
{
    PhaserEngine engine;
    prepared(engine, {});
    std::vector<float> a(256, 0.5f), b(256, 0.5f), c(256, 0.5f);
    float* ptrs[3] = { a.data(), b.data(), c.data() };
    engine.process(ptrs, 3, 256);
    EXPECT_EQ(c, std::vector<float>(256, 0.5f));
    // Shows that the engine did run, without which the untouched third channel would prove
    // nothing.
    EXPECT_NE(a, std::vector<float>(256, 0.5f));
}

// ---------------------------------------------------------------------------------------------
// Empty and damaged input

TEST(PhaserEngine, EmptyBlocksAndBlocksWithoutChannels)
{
    PhaserEngine engine;
    prepared(engine, {});
    engine.lfoPhase = 0.2f;
    Stereo none(0);
    engine.process(none.ptrs, 2, 0);
    // Even an empty block refreshes the readings from the current phase: (0.2 - 0.25) * 4 is -0.2,
    // and the lamp is (1 - 0.2) / 2 = 0.4.
    EXPECT_NEAR(engine.lfoValue.load(), -0.2f, 1e-6f);
    EXPECT_NEAR(engine.ledValue.load(), 0.4f, 1e-6f);
    EXPECT_EQ(engine.lfoPhase, 0.2f);

    // With no channels the pointer may be null. The 512 samples must not be read, nor may they
    // advance the LFO or the smoothers.
    engine.process(nullptr, 0, 512);
    EXPECT_EQ(engine.lfoPhase, 0.2f);
    EXPECT_EQ(engine.toneSmoother.value, 0.0f);
}

TEST(PhaserEngine, NonFiniteInputDoesNotOutliveTheBlock)
{
    struct Row
    {
        float bad;
        int position;
        bool leftOnly;
    };
    // Bad samples at the start, inside and at the very end of the block. 3e38f is finite, but a 12
    // dB shelf multiplies by almost 4, which overflows a float.
    const Row rows[] = { { kNaN, 0, false }, { kInf, 100, true }, { -kInf, 511, false }, { 3e38f, 5, true } };
    for (const auto& row : rows)
    {
        PhaserEngine engine;
        // Full Tone and both shelves at +12 dB give the strongest feedback and gain, where a bad
        // value would linger longest.
        prepared(engine, { 2.0f, 0.3f, 72.0f, 24.0f, 1.0f, 12.0f, 12.0f });
        auto warm = testSignal(4800);
        engine.process(warm.ptrs, 2, warm.size());

        auto damaged = testSignal(512, 3u);
        damaged.left[static_cast<size_t>(row.position)] = row.bad;
        if (!row.leftOnly)
            damaged.right[static_cast<size_t>(row.position)] = row.bad;
        engine.process(damaged.ptrs, 2, damaged.size());
        // The readings of the damaged block may be infinite but not NaN. Its samples are not
        // checked; the requirement starts with the next block.
        EXPECT_FALSE(std::isnan(engine.peakInLeft.load()) || std::isnan(engine.peakOutLeft.load()));

        for (int block = 0; block < 4; ++block)
        {
            auto next = testSignal(512, 5u + static_cast<uint32_t>(block));
            engine.process(next.ptrs, 2, next.size());
            EXPECT_TRUE(allFinite(next.left) && allFinite(next.right)) << row.bad << " block " << block;
        }
        // The loop sees outputs only, so the two memories that recirculate a value are checked
        // directly.
        EXPECT_TRUE(std::isfinite(engine.channel[0].feedbackSample));
        EXPECT_TRUE(std::isfinite(engine.bassShelf[0].lowPass.state));
    }
}

TEST(PhaserEngine, StaysBoundedAtTheCornersOfTheParameterSpace)
{
    // Full-scale noise for two seconds at every combination of the extremes.
    for (double fs : { 22050.0, 44100.0, 192000.0 })
        for (float tone : { 0.2f, 0.6f, 1.0f })
            for (float center : { 24.0f, 72.0f, 120.0f })
                for (float depth : { 0.0f, 48.0f })
                    for (float rate : { 0.0f, 6.66f })
                    {
                        // A fresh engine for each of the 108 combinations, so a build-up in one
                        // cannot leak into the next.
                        PhaserEngine engine;
                        prepared(engine, { rate, 0.5f, center, depth, tone, 12.0f, 12.0f }, fs);
                        float peak = 0.0f;
                        for (int block = 0; block < static_cast<int>(2.0 * fs / 1024.0); ++block)
                        {
                            // The seed changes with each block, so the noise does not repeat with
                            // the block's period; the sine parts restart every time.
                            auto signal = testSignal(1024, 77u + static_cast<uint32_t>(block), 2.0f);
                            engine.process(signal.ptrs, 2, signal.size());
                            for (int i = 0; i < signal.size(); ++i)
                                peak = std::max({ peak, std::fabs(signal.left[i]), std::fabs(signal.right[i]) });
                        }
                        EXPECT_TRUE(std::isfinite(peak) && peak < 50.0f)
                            << "fs " << fs << " tone " << tone << " center " << center << " depth " << depth
                            << " rate " << rate << ": peak " << peak;
                    }
}
