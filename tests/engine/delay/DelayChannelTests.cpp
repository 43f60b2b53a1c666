/*
 * Checks a clocked bucket delay line against its own arithmetic, a plain model of the same
 * algorithm and the sound it makes. Input passes four anti-alias filter stages, is resampled into
 * a ring of buckets at clock ticks, read back one turn of the ring later, resampled to the audio
 * rate and passed through four reconstruction stages. The delay time sets only the clock, so a
 * longer delay on the same stage count means fewer ticks per sample and a lower filter corner. A
 * line is prepared, given its stage count and reset, and gets a delay before its first sample.
 */
#include "plugins/delay/engine/DelayChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
using vornel::dsp::StateVariableFilter;

// The line written out tick by tick, exactly as the algorithm reads: the optimised line must
// give the same samples.
class TickByTickLine
{
public:
    TickByTickLine(float fs, int stagesIn) : stages(stagesIn), buckets(static_cast<size_t>(stagesIn), 0.0f)
    {
        inverseSampleRate = 1.0f / fs;
        maxCutoff = fs * 0.5f;
        for (int i = 0; i < 4; ++i)
        {
            antiAlias[i].prepare(fs, 1000.0f, DelayChannel::kStageResonance[i]);
            reconstruction[i].prepare(fs, 1000.0f, DelayChannel::kStageResonance[i]);
        }
    }

    void setDelay(float seconds)
    {
        // Delays under 5 ms are held at 5 ms, which also keeps a zero delay from dividing by zero.
        // With 1024 stages and 0.5 s the clock is 2048 Hz, so at 44100 Hz a sample lasts 0.0464
        // ticks and a tick about 21.5 samples.
        clock = static_cast<float>(stages) / std::max(seconds, 0.005f);
        ticksPerSample = inverseSampleRate * clock;
        samplesPerTick = 1.0f / ticksPerSample;
        for (auto* chain : { antiAlias, reconstruction })
            for (int i = 0; i < 4; ++i)
            {
                // The corner tracks the clock: 2048 Hz gives 861 Hz. A clock of 65536 Hz would ask
                // for 27551 Hz and is stopped at half the sample rate.
                const float fc = std::min(clock * 0.4204f, maxCutoff);
                auto& s = chain[i];
                s.cutoffHz = fc;
                // g is linear in the cutoff, without a tangent, and limited to 1.50845. The limit
                // takes hold near the top: a cutoff of fs / 2 gives pi / 2, about 1.5708, before
                // the clamp.
                s.g = std::min(std::max(fc * s.piOverSampleRate, 0.0f), 1.50845f);
                s.k = 2.0f * (1.0f - s.resonance);
                s.gPlusK = s.g + s.k;
                s.normaliser = 1.0f / (s.gPlusK * s.g + 1.0f);
            }
    }

    void reset()
    {
        // The buckets keep their old contents; firstPass hides them until the index has gone round
        // once and each bucket has been written anew.
        index = 0;
        firstPass = true;
        phase = 0.0f;
        std::fill(std::begin(h), std::end(h), 0.0f);
        std::fill(std::begin(o), std::end(o), 0.0f);
        for (auto* chain : { antiAlias, reconstruction })
            for (int i = 0; i < 4; ++i)
                chain[i].s1 = chain[i].s2 = 0.0f;
    }

    float process(float x)
    {
        float a = x;
        for (auto& s : antiAlias)
            a = s.process(a).lp;
        h[3] = h[2], h[2] = h[1], h[1] = h[0], h[0] = a;
        phase += ticksPerSample;
        // The comparison is strict, so a phase of exactly 1 waits for the next sample. At two
        // ticks per sample from zero, the first sample goes 2, 1 and makes one tick; the second
        // goes 3, 2, 1 and makes two.
        while (phase > 1.0f)
        {
            phase -= 1.0f;
            o[3] = o[2], o[2] = o[1], o[1] = o[0];
            // Reading comes before the overwrite below, so a value leaves its bucket exactly one
            // turn of the ring after it went in.
            o[0] = firstPass ? 0.0f : buckets[static_cast<size_t>(index)];
            // phase is now the part of a tick between this tick and the current sample. Times
            // samplesPerTick it becomes a distance in samples: 0.2 ticks left at 0.5 ticks per
            // sample is 0.4 samples back. The newest-first arguments make t count backwards.
            const float t = phase * samplesPerTick;
            buckets[static_cast<size_t>(index)] = vornel::dsp::hermiteInterpolate(h[0], h[1], h[2], h[3], t);
            if (++index == stages)
            {
                index = 0;
                firstPass = false;
            }
        }
        // Here the arguments go oldest first, so the leftover phase moves forward in time between
        // ticks, the reverse of the direction used for writing.
        float y = vornel::dsp::hermiteInterpolate(o[3], o[2], o[1], o[0], phase);
        for (auto& s : reconstruction)
            y = s.process(y).lp;
        return y;
    }

private:
    int stages;
    std::vector<float> buckets;
    float inverseSampleRate = 0.0f, maxCutoff = 0.0f, clock = 0.0f, ticksPerSample = 0.0f, samplesPerTick = 0.0f;
    float h[4] {}, o[4] {};
    float phase = 0.0f;
    int index = 0;
    bool firstPass = true;
    StateVariableFilter antiAlias[4], reconstruction[4];
};

// A line as the engine sets one up: capacity 32768, then the stage count.
struct PreparedLine
{
    DelayChannel line;
    PreparedLine(float fs, int stages)
    {
        // The capacity equals the largest stage count the tests use. The reset comes last, so the
        // line starts silent whatever the calls before it left.
        line.initDefaults();
        line.prepare(fs, 32768);
        line.setStages(stages);
        line.reset();
    }
};

// Steady-state amplitude ratio of a sine through the line, measured once the delay is full.
float sineGain(float fs, int stages, float delay, float hz)
{
    PreparedLine p(fs, stages);
    p.line.setDelay(delay);
    // The 0.3 s beyond the delay let the filters settle before measuring. A 0.5 s delay gets 0.8 s
    // of settling, then 0.2 s of measured sine.
    const int settle = static_cast<int>((delay + 0.3f) * fs);
    const int measure = static_cast<int>(0.2f * fs);
    double in = 0.0, out = 0.0;
    for (int n = 0; n < settle + measure; ++n)
    {
        // A frequency of zero means a constant 1, since a sine at 0 Hz would be all zeros and the
        // ratio below 0 / 0.
        const float x = hz == 0.0f ? 1.0f : std::sin(6.2831853f * hz * static_cast<float>(n) / fs);
        const float y = p.line.processBbdSample(x);
        if (n >= settle)
        {
            in += double(x) * x;
            out += double(y) * y;
        }
    }
    return static_cast<float>(std::sqrt(out / in));
}
} // namespace

TEST(BucketBrigadeLine, ClockAndFilterCutoffFollowStagesOverDelay)
{
    struct Row { int stages; float delay; float clockHz; float ticksPerSample; float cutoffHz; };
    const Row rows[] {
        { 1024, 0.5f, 2048.0f, 0.04644f, 860.98f },
        { 1024, 4.0f, 256.0f, 0.005805f, 107.62f },
        { 4096, 0.25f, 16384.0f, 0.37152f, 6887.8f },
        { 32768, 0.5f, 65536.0f, 1.4861f, 22050.0f },   // 27551 Hz, capped at fs / 2
        { 32768, 0.005f, 6553600.0f, 148.61f, 22050.0f },
        { 32768, 0.003f, 6553600.0f, 148.61f, 22050.0f }, // below 5 ms behaves as 5 ms
        { 32768, 0.0f, 6553600.0f, 148.61f, 22050.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.stages << " stages, " << row.delay << " s");
        PreparedLine p(44100.0f, row.stages);
        p.line.setDelay(row.delay);
        EXPECT_FLOAT_EQ(p.line.clockHz, row.clockHz);
        EXPECT_NEAR(p.line.ticksPerSample, row.ticksPerSample, row.ticksPerSample * 1e-4f);
        EXPECT_NEAR(p.line.samplesPerTick * p.line.ticksPerSample, 1.0f, 1e-6f);
        const float expectedG = std::min(row.cutoffHz * 3.1415927f / 44100.0f, 1.50845f);
        for (const auto* chain : { &p.line.antiAliasFilter, &p.line.reconstructionFilter })
            for (int i = 0; i < 4; ++i)
            {
                const auto& stage = chain->stages[i];
                EXPECT_NEAR(stage.cutoffHz, row.cutoffHz, row.cutoffHz * 1e-4f);
                EXPECT_NEAR(stage.g, expectedG, 1e-5f);
                EXPECT_FLOAT_EQ(stage.k, 2.0f * (1.0f - DelayChannel::kStageResonance[i]));
                // Built from the stage's own g and k, so this shows that the normaliser was
                // refreshed with them, apart from how accurate g is.
                EXPECT_FLOAT_EQ(stage.normaliser, 1.0f / ((stage.g + stage.k) * stage.g + 1.0f));
            }
    }
}

TEST(BucketBrigadeLine, GivesTheSamplesOfTheTickByTickAlgorithm)
{
    struct Row { float fs; int stages; float delay; float wobble; };
    const Row rows[] {
        { 44100.0f, 1024, 0.5f, 0.0f },     // fewer than one tick per sample
        { 44100.0f, 1024, 0.02f, 0.01f },   // a moving clock, about one tick per sample
        { 44100.0f, 32768, 0.005f, 0.0f },  // about 149 ticks per sample
        { 44100.0f, 32768, 0.003f, 0.0f },
        { 96000.0f, 32768, 0.01f, 0.004f },
        { 22050.0f, 2048, 0.005f, 0.002f },
        { 32768.0f, 1024, 1.0f / 64.0f, 0.0f }, // exactly two ticks per sample: phases land on 1
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.fs << " Hz, " << row.stages << " stages, " << row.delay << " s");
        PreparedLine p(row.fs, row.stages);
        TickByTickLine reference(row.fs, row.stages);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        // Long enough to wrap the ring several times, with a reset in the middle.
        const int samples = static_cast<int>(row.fs * 0.6f);
        int mismatches = 0;
        float worst = 0.0f;
        for (int n = 0; n < samples; ++n)
        {
            if (n == samples / 2)
            {
                p.line.reset();
                reference.reset();
            }
            // The delay is set before each sample, also when it does not change. In the second row
            // it swings between 10 and 30 ms, which moves the clock between 102400 and 34133 Hz.
            const float delay = row.delay + row.wobble * std::sin(6.2831853f * 3.0f * static_cast<float>(n) / row.fs);
            p.line.setDelay(delay);
            reference.setDelay(delay);
            const float x = noise(rng);
            const float expected = reference.process(x);
            const float got = p.line.processBbdSample(x);
            const float error = std::fabs(got - expected);
            worst = std::max(worst, error);
            // Differences are counted, not asserted one by one, so the message can give the worst
            // error of the whole run.
            mismatches += error > 1e-6f ? 1 : 0;
            ASSERT_GE(p.line.tickPhase, 0.0f);
            ASSERT_LE(p.line.tickPhase, 1.0f);
        }
        EXPECT_EQ(mismatches, 0) << "worst difference " << worst;
    }
}

TEST(BucketBrigadeLine, ImpulseEmergesAfterTheDelayFromASilentLine)
{
    struct Row { float fs; int stages; float delay; };
    const Row rows[] {
        { 44100.0f, 1024, 0.5f },
        { 44100.0f, 4096, 0.25f },
        { 48000.0f, 32768, 0.1f },
        { 96000.0f, 2048, 0.05f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.fs << " Hz, " << row.stages << " stages, " << row.delay << " s");
        PreparedLine p(row.fs, row.stages);
        // Old contents from an earlier run must not be heard after a reset.
        p.line.setDelay(row.delay);
        // One and a half delays of a steady 0.9 go round the ring more than once, so old values
        // fill the buckets when reset is called.
        for (int n = 0; n < static_cast<int>(row.fs * row.delay * 1.5f); ++n)
            p.line.processBbdSample(0.9f);
        p.line.reset();

        const int length = static_cast<int>(row.fs * (row.delay + 0.05f));
        std::vector<float> y(static_cast<size_t>(length));
        for (int n = 0; n < length; ++n)
            y[static_cast<size_t>(n)] = p.line.processBbdSample(n == 0 ? 1.0f : 0.0f);

        const auto peakAt = std::max_element(y.begin(), y.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        const float peak = std::fabs(*peakAt);
        const auto delaySamples = static_cast<long>(row.delay * row.fs);
        // Without this floor a line that lost the impulse would pass the silence check below, and
        // the position of the peak would mean nothing.
        ASSERT_GT(peak, 1e-3f);
        // Silence (bar the denormal offsets) until the stages have been clocked through once...
        for (long n = 0; n < delaySamples; ++n)
            ASSERT_LT(std::fabs(y[static_cast<size_t>(n)]), 1e-9f) << "at sample " << n;
        // ...then the filtered impulse, within the filters' few milliseconds of group delay.
        EXPECT_GE(peakAt - y.begin(), delaySamples);
        EXPECT_LE(peakAt - y.begin(), delaySamples + static_cast<long>(0.006f * row.fs));
    }
}

TEST(BucketBrigadeLine, BandLimitFollowsTheClock)
{
    struct Row { int stages; float delay; float hz; float minGain; float maxGain; };
    const Row rows[] {
        { 1024, 0.5f, 0.0f, 0.9999f, 1.0001f },  // unity gain at DC
        { 1024, 0.5f, 200.0f, 0.95f, 1.01f },
        { 1024, 0.5f, 861.0f, 0.3f, 0.8f },      // both chains' corner: about -3 dB each
        { 1024, 0.5f, 2000.0f, 0.0f, 2e-3f },    // the anti-alias chain alone gives -58 dB (it aliases to 48 Hz)
        { 1024, 4.0f, 400.0f, 0.0f, 1e-3f },     // long delays on a short chip are dark
        { 32768, 0.5f, 5000.0f, 0.9f, 1.05f },   // the corner sits at fs / 2
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.stages << " stages, " << row.delay << " s, " << row.hz << " Hz");
        // At the 861 Hz corner each chain passes about 0.71, so the two together pass about 0.5,
        // inside the 0.3 to 0.8 of that row.
        const float gain = sineGain(44100.0f, row.stages, row.delay, row.hz);
        EXPECT_GE(gain, row.minGain);
        EXPECT_LE(gain, row.maxGain);
    }
}

TEST(BucketBrigadeLine, ClockTicksMatchTheElapsedClockPeriods)
{
    struct Row { float fs; int stages; float delay; };
    const Row rows[] { { 44100.0f, 1024, 0.5f }, { 44100.0f, 32768, 0.5f }, { 44100.0f, 32768, 0.005f },
                       { 32768.0f, 1024, 1.0f / 64.0f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(::testing::Message() << row.stages << " stages, " << row.delay << " s");
        PreparedLine p(row.fs, row.stages);
        p.line.setDelay(row.delay);
        const int samples = 1000;
        long ticks = 0;
        for (int n = 0; n < samples; ++n)
        {
            const int before = p.line.bucketIndex;
            p.line.processBbdSample(0.0f);
            // A tick moves the index by one, and adding the stage count undoes a wrap: from 1023
            // to 2 with 1024 stages is 3 ticks. This holds while a sample makes fewer ticks than
            // there are stages, here at most about 149.
            ticks += (p.line.bucketIndex - before + row.stages) % row.stages;
            ASSERT_LE(p.line.tickPhase, 1.0f);
            ASSERT_GE(p.line.tickPhase, 0.0f);
        }
        const double expected = double(p.line.ticksPerSample) * samples;
        // One tick may still wait in the phase. At exactly two ticks per sample 2000 are expected,
        // but the phase rests on 1 and 1999 have been made. The relative part allows for rounding
        // over the run.
        EXPECT_NEAR(static_cast<double>(ticks), expected, 1.0 + expected * 1e-5);
    }
}
