/*
 * Measures the delay network from inside: tests feed an impulse or a prepared buffer through a
 * whole engine, a single tap or the tape, then read the internal signals and times as well as the
 * output. Taps and tape share one power-of-two buffer, so echo positions come down to sample
 * arithmetic against its write index. The tape tests post a change through a pending flag and let
 * the next call to process pick it up, then follow the glide sample by sample. Most expected
 * values are worked out in samples from the milliseconds and the sample rate.
 */
#include "plugins/trellin/engine/TrellinEngine.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using trellin::SharedDelayBuffer;
using trellin::TapeDelay;
using trellin::TrellinEngine;
using trellin::VDelay;

using engine_rig::kTwoPi;

// An engine as prepareToPlay leaves it, the way the processor sets its parameters.
struct Rig
{
    TrellinEngine engine;

    // The engine is prepared before any parameter is set. Mix at 100 leaves only the wet signal in
    // the output.
    Rig(double fs, int block, float timeMs = 2000.0f, float feedback = 50.0f)
    {
        engine.prepare(fs, block);
        engine.setTime(timeMs);
        engine.setFeedback(feedback);
        engine.setMix(100.0f);
    }

    // The block size is the whole vector, so one run is one block and each tap's tapSignal
    // afterwards holds the complete run. The rig must have been prepared for at least that many
    // samples.
    void run(std::vector<float>& left, std::vector<float>& right)
    {
        engine_rig::run(engine, left, right, static_cast<int>(left.size()));
    }
};
} // namespace

TEST(TrellinNetwork, SharedBuffersArePowersOfTwoForTenSecondsAndTheSwing)
{
    SharedDelayBuffer b;
    // 2^18 is 262144 and too short for 441000, so the size goes up to 2^19 = 524288. A request for
    // 0 gives an empty buffer, not the smallest power of two.
    b.prepare(441000);
    EXPECT_EQ(b.size, 524288);
    b.prepare(0);
    EXPECT_EQ(b.size, 0);

    struct Case { double fs; int size; };
    // 52428 Hz is the telling case: ten seconds are 524280 samples and would just fit 2^19 =
    // 524288, but 10.004 s plus 3 samples come to about 524493, so the buffer has to double.
    for (auto c : { Case { 44100.0, 1 << 19 }, Case { 48000.0, 1 << 19 }, Case { 96000.0, 1 << 20 },
                    Case { 192000.0, 1 << 21 }, Case { 52428.0, 1 << 20 } })
    {
        TrellinEngine e;
        e.prepare(c.fs, 64);
        for (const auto& buffer : e.network.buffers)
            EXPECT_EQ(buffer.size, c.size) << c.fs;
        // The longest time plus the Spin swing and the interpolator fit at every rate.
        EXPECT_GE(e.network.buffers[0].size, c.fs * 10.004 + 3) << c.fs;
    }
}

TEST(TrellinNetwork, FirstEchoOfEveryTapIsItsBuiltInTableTime)
{
    // One block of 10.5 s at 8 kHz holds every tap's first echo; the tape's own echo lies past it.
    constexpr double fs = 8000.0;
    constexpr int n = 84000;
    for (int model : { 0, 1 })
    {
        Rig rig(fs, n, 10000.0f, 0.0f);
        rig.engine.setModel(static_cast<float>(model));
        std::vector<float> left(n, 0.0f), right(n, 0.0f);
        left[0] = right[0] = 1.0f;
        // The smoother's state is set by hand on the next line because the impulse sits at sample
        // 0: a gain still on its way to the target would scale it and upset the 0.5 threshold
        // below.
        rig.engine.setInput(6.0f); // the mono sum of two equal channels back at 1
        rig.engine.inputSmoother.value = 1.0f;
        rig.run(left, right);

        const auto& table = model == 0 ? trellin::kFastPacedModel : trellin::kSteadyModel;
        for (int i = 0; i < trellin::kTaps; ++i)
        {
            const auto& tap = rig.engine.network.taps[static_cast<size_t>(i)];
            // For 45.739 ms at 8 kHz this is 365.912 samples. As a first-stage tap that allows an
            // echo at 366 or 367; as a later tap, such as entry 24 of the steady table, it rounds
            // to exactly 366.
            const double samples = table[static_cast<size_t>(i)] * fs * 0.001;
            const int echo = engine_rig::firstAbove(tap.tapSignal, 0.5f); // half the impulse
            if (i < trellin::kTapsPerStage)
            {
                // Interpolated, one sample behind its time.
                EXPECT_NEAR(echo, samples + 1.0, 1.0) << "model " << model << " tap " << i;
            }
            else
            {
                EXPECT_EQ(echo, static_cast<int>(std::lround(samples))) << "model " << model << " tap " << i;
            }
        }
    }
}

TEST(TrellinNetwork, DensityNormalisesByThePathsAndMutesTapsInOrder)
{
    // Each stage of eight taps multiplies the paths by one plus its active taps, the one being the
    // direct way through. Density 9 gives 9 * 2 = 18, 17 gives 9 * 9 * 2 = 162 and 32 gives 9^4 =
    // 6561. Values outside 0 to 32 count as the nearest end.
    struct Case { int density; int paths; };
    for (auto c : { Case { 32, 6561 }, Case { 8, 9 }, Case { 0, 1 }, Case { 9, 18 }, Case { 16, 81 }, Case { 17, 162 },
                    Case { -3, 1 }, Case { 40, 6561 } })
    {
        EXPECT_EQ(trellin::densityPaths(c.density), c.paths) << c.density;
        // The gain is one over the root of the path count, for example 1/3 at density 8 and 1/81
        // at density 32.
        EXPECT_FLOAT_EQ(TrellinEngine::densityGain(c.density), 1.0f / std::sqrt(static_cast<float>(c.paths)));
    }

    TrellinEngine e;
    // Taps go silent from the top: with 9 active, 0 to 8 sound and 9 to 31 are muted.
    e.network.setActiveTaps(9, true);
    for (int i = 0; i < trellin::kTaps; ++i)
        EXPECT_EQ(e.network.taps[static_cast<size_t>(i)].muted, i >= 9) << i;
}

TEST(TrellinNetwork, AMutedTapStillFeedsTheLaterStages)
{
    constexpr int n = 44100;
    std::vector<float> sumWith[2];
    for (int k = 0; k < 2; ++k)
    {
        Rig rig(44100.0, n, 10000.0f, 0.0f);
        // The two runs differ only in density, all taps against none. Tap 20 sits in the third
        // stage, so its signal depends on what the muted taps before it pass on.
        rig.engine.setDensity(k == 0 ? 32.0f : 0.0f);
        std::vector<float> left(n, 0.0f), right(n, 0.0f);
        left[0] = right[0] = 1.0f;
        rig.run(left, right);
        sumWith[k] = rig.engine.network.taps[20].tapSignal;
    }
    // Compared bit for bit: neither the mute nor the density gain may reach tapSignal, which is
    // taken ahead of both.
    EXPECT_EQ(sumWith[0], sumWith[1]);
}

TEST(TrellinNetwork, DensityZeroLeavesOnlyTheTape)
{
    // With every tap muted the wet signal is the tape alone: silent until the tape's echo.
    constexpr int n = 4410;
    // 50 ms are 2205 samples, so the tape's delay fits inside one run of 4410.
    Rig rig(44100.0, n, 50.0f, 0.0f);
    rig.engine.setDensity(0.0f);
    rig.engine.setTone(127.0f);
    std::vector<float> left(n, 0.0f), right(n, 0.0f);
    rig.run(left, right); // lets the fades and the ramp settle
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    left[0] = right[0] = 1.0f;
    rig.run(left, right);
    // Density 0 has one path and so a gain of 1 / sqrt(1) = 1, which the ramp must have reached
    // during the silent run.
    EXPECT_NEAR(rig.engine.densityRamp.current, 1.0f, 1e-5f);
    float late = 0.0f;
    for (int j = 3000; j < n; ++j)
        late = std::max(late, std::fabs(left[static_cast<size_t>(j)]));
    // Tap 0 of the built-in table sounds at 45.739 ms (2017 samples) were it not muted.
    EXPECT_LT(late, 1e-3f);
}

TEST(TrellinTape, TimeChangesGlideForOneSecondAndPitchStepsForTheNewTime)
{
    struct Case
    {
        const char* what;
        double fromMs;
        float semitones; // 0: a Time change
        float toTimeMs;
        double targetMs;
        int glideSamples;
    };
    // A Time change glides for one second. A pitch step divides the time by 2^(semitones / 12) and
    // glides for as long as the new time before clamping: -12 from 8000 ms gives 16000 ms, so the
    // glide takes 16 s = 705600 samples although the target is held at 10000. +240 divides by
    // 2^20, which leaves less than one sample of glide.
    const Case cases[] {
        { "Time 2000 to 500", 2000.0, 0.0f, 500.0f, 500.0, 44100 },
        { "+12 from 2000", 2000.0, 12.0f, 0.0f, 1000.0, 44100 },
        { "-12 from 8000, clamped", 8000.0, -12.0f, 0.0f, 10000.0, 705600 },
        { "+240 from 2000, held at the shortest time", 2000.0, 240.0f, 0.0f, 1.0, 0 },
    };
    for (const auto& c : cases)
    {
        SharedDelayBuffer buffer;
        buffer.prepare(1 << 19);
        TapeDelay tape(buffer);
        tape.prepare(512, 44100.0);
        tape.reset();
        tape.jumpTo(c.fromMs);
        if (c.semitones != 0.0f)
        {
            // The amount is stored before the flag, because a reader that sees the flag goes on to
            // read the amount.
            tape.pitchStepSemitones.store(c.semitones);
            tape.pitchStepPending.store(true);
        }
        else
        {
            tape.delayMs = c.toTimeMs;
            tape.timeChangePending.store(true);
        }
        std::vector<float> x(512, 0.0f), out(512);
        // A call with no samples picks up the pending change, so target and glide length can be
        // read before any of the glide is used up.
        tape.process(x.data(), out.data(), 0, 0.0f);
        EXPECT_DOUBLE_EQ(tape.targetMs, c.targetMs) << c.what;
        EXPECT_EQ(tape.glideRemaining, c.glideSamples) << c.what;

        int samples = c.glideSamples;
        // Pieces stay within the prepared 512 samples: 44100 is 86 pieces of 512 and one of 68.
        // The time may meet its target only in the last piece. With a glide of 0 the loop is
        // skipped, as the empty call has already landed on the target.
        while (samples > 0)
        {
            const int k = std::min(samples, 512);
            tape.process(x.data(), out.data(), k, 0.0f);
            samples -= k;
            if (samples > 0)
            {
                EXPECT_NE(tape.currentMs, c.targetMs) << c.what;
            }
        }
        EXPECT_DOUBLE_EQ(tape.currentMs, c.targetMs) << c.what;
    }
}

TEST(TrellinTape, RepeatedUpStepsStopAtTheShortestTime)
{
    SharedDelayBuffer buffer;
    buffer.prepare(1 << 19);
    TapeDelay tape(buffer);
    tape.prepare(512, 44100.0);
    tape.reset();
    std::vector<float> x(512, 0.0f), out(512);
    for (int step = 0; step < 40; ++step)
    {
        tape.pitchStepSemitones.store(12.0f);
        tape.pitchStepPending.store(true);
        // 200 blocks are 102400 samples, about 2.3 s, enough for the glide of a step whose new
        // time is no longer than that. Each step of 12 halves the time until the limit holds it.
        for (int b = 0; b < 200; ++b)
            tape.process(x.data(), out.data(), 512, 0.0f);
        EXPECT_GE(tape.currentMs, trellin::kShortestTapeMs) << step;
    }
    EXPECT_DOUBLE_EQ(tape.currentMs, trellin::kShortestTapeMs);
}

TEST(TrellinTape, FeedbackRepeatsTheInputOneDelayLaterAtItsGain)
{
    constexpr int n = 44100;
    SharedDelayBuffer buffer;
    buffer.prepare(1 << 19);
    TapeDelay tape(buffer);
    tape.prepare(n, 44100.0);
    tape.reset();
    tape.jumpTo(100.0);
    std::vector<float> x(n, 0.0f), out(n);
    x[0] = 1.0f;
    // The block is ten times as long as the delay, so the tape must feed back samples it wrote
    // earlier in this same call. The echoes fall at 4411 and 8822, and the neighbours of the first
    // must stay silent, which shows it is not smeared.
    tape.process(x.data(), out.data(), n, 0.5f);
    // y[n] = g y[n - D - 1] + x[n], D = 4410 samples.
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_NEAR(out[4411], 0.5f, 1e-4f);
    EXPECT_NEAR(out[8822], 0.25f, 1e-4f);
    EXPECT_NEAR(out[4410], 0.0f, 1e-6f);
    EXPECT_NEAR(out[4412], 0.0f, 1e-6f);
}

TEST(TrellinNetwork, ReadPositionsKeepSubSamplePrecisionAt192kHz)
{
    // A slow sine in a 2^21-sample buffer, read near its end where a float position has only
    // half-sample steps: both kinds of reader must land on the fraction.
    constexpr double fs = 192000.0;
    constexpr double period = 1000.0;
    SharedDelayBuffer buffer;
    buffer.prepare(1 << 21);
    // The slope is at most 2 pi / 1000 = 0.0063 per sample, so a read that is off by a tenth of a
    // sample errs by up to 6e-4, thirty times the tolerance. The buffer does not hold a whole
    // number of periods, so the reads below have to stay clear of the wrap.
    for (int k = 0; k < buffer.size; ++k)
        buffer.buffer[static_cast<size_t>(k)] = static_cast<float>(std::sin(kTwoPi * k / period));
    const int n = 64;
    buffer.writeIndex = buffer.size - 100;
    const double delaySamples = 1000000.3;

    VDelay tap(buffer, 0, 0);
    tap.prepare(n, fs);
    tap.reset();
    tap.setDelay(static_cast<float>(delaySamples / fs * 1000.0));
    // The expected position uses the delay the tap really holds. Near 5208 ms a float moves in
    // steps of 1/2048 ms, and rounding to one can shift the delay by 0.047 samples, already too
    // much for the tolerance.
    const double heldDelay = static_cast<double>(tap.delayMs) * static_cast<double>(static_cast<float>(fs)) * 0.001;
    std::vector<float> sum(n, 0.0f);
    tap.process(nullptr, sum.data(), n);
    for (int j = 0; j < n; ++j)
    {
        // The tap counts from the start of a block that has already been written, n behind the
        // write index; the tape below counts from the write index as it stood before its call.
        const double position = buffer.writeIndex - n + j - heldDelay - 1.0;
        EXPECT_NEAR(tap.tapSignal[static_cast<size_t>(j)], std::sin(kTwoPi * position / period), 2e-5) << j;
    }

    TapeDelay tape(buffer);
    tape.prepare(n, fs);
    tape.jumpTo(9000.3 / 192.0 * 10.0);
    // The held gain already equals the gain passed to process, so there is no change to smooth and
    // the silent input leaves just the delayed sine.
    tape.feedbackGain = 1.0f;
    std::vector<float> x(n, 0.0f), out(n);
    const int w = buffer.writeIndex;
    tape.process(x.data(), out.data(), n, 1.0f);
    for (int j = 0; j < n; ++j)
    {
        const double position = w + j - tape.currentMs * fs * 0.001 - 1.0;
        EXPECT_NEAR(out[static_cast<size_t>(j)], std::sin(kTwoPi * position / period), 2e-5) << j;
    }
}
