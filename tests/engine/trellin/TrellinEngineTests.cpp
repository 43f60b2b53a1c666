/*
 * Exercises the engine's control logic and its block processing. Freeze tests play the host's
 * part: a request waits until the end of a block, the engine then offers parameter values once,
 * and the host writes them back through the normal setters. Pitch tests take the step waiting in
 * the tape before a block can use it. The audio tests compare whole outputs, often bit for bit,
 * between two engines or against the untouched input.
 */
#include "plugins/trellin/engine/TrellinEngine.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using trellin::TrellinEngine;

using engine_rig::kInf;
using engine_rig::kNaN;
using engine_rig::noise;
using engine_rig::run;

// Settings shared by the audio tests, applied after prepare. A test that needs another value sets
// it afterwards.
void prepareLikeTheProcessor(TrellinEngine& e, double fs, int block)
{
    e.prepare(fs, block);
    e.setTime(300.0f);
    e.setFeedback(60.0f);
    e.setSpin(50.0f);
}

// The pitch step the tape has waiting, consumed as the next block would (0 for none).
float takePitchStep(TrellinEngine& e)
{
    auto& tape = e.network.tape;
    // The exchange reads and clears the flag in one go, so a second call returns 0 until a new
    // step is posted.
    return tape.pitchStepPending.exchange(false) ? tape.pitchStepSemitones.load() : 0.0f;
}

// The processor's part of the freeze, with plain Feedback and Input values standing in for
// the parameters: a parameter set at the end of a block calls its callback at once.
struct FreezeHost
{
    TrellinEngine& e;
    float feedbackNorm = 0.5f; // 50 %
    // Input runs from -60 to +6 dB over 0 to 1, so 0 dB lies at 60 / 66, about 0.909.
    float inputNorm = 60.0f / 66.0f; // 0 dB

    void setFeedback(float norm) { feedbackNorm = norm; e.setFeedback(norm * 100.0f); }
    // For example 0.8 gives 0.8 * 66 - 60 = -7.2 dB, and 0 gives -60 dB.
    void setInput(float norm) { inputNorm = norm; e.setInput(norm * 66.0f - 60.0f); }
    // The current values go along with the switch; they are what the engine gives back when the
    // freeze ends.
    void setFreeze(float v) { e.setFreeze(v, feedbackNorm, inputNorm); }
    // prepareToPlay fires every callback with its current value.
    void fireAll(float freeze)
    {
        e.setInput(inputNorm * 66.0f - 60.0f);
        e.setFeedback(feedbackNorm * 100.0f);
        // By now the Input and Feedback callbacks have repeated their values. During a freeze
        // those are the frozen ones, and the engine must not take them for a user's touch.
        e.setFreeze(freeze, feedbackNorm, inputNorm);
    }
    // The end of a block, then the processor's write of the parameters, whose callbacks run.
    void endOfBlock()
    {
        e.applyFreezeStep();
        float feedback = 0.0f, input = 0.0f;
        // The write goes through the same setters as a user's change, so the engine hears its own
        // values back and has to tell the two apart. Without a waiting write the host's values
        // stay as they are.
        if (e.takeParameterWrite(feedback, input))
        {
            setFeedback(feedback);
            setInput(input);
        }
    }
};
} // namespace

TEST(TrellinFreeze, OnFreezesAndOffGivesBackTheValuesFromBefore)
{
    TrellinEngine e;
    FreezeHost host { e };
    host.setFeedback(0.3f);
    host.setInput(0.8f);

    host.setFreeze(1.0f);
    // The switch alone only makes a request. This block end puts Feedback at 100 % and Input at
    // its lowest value, and keeps 0.3 and 0.8 for later.
    host.endOfBlock();
    EXPECT_EQ(host.feedbackNorm, 1.0f);
    EXPECT_EQ(host.inputNorm, 0.0f);
    EXPECT_TRUE(e.freezeActive.load());

    // prepareToPlay while frozen fires every callback again: nothing of the freeze moves.
    host.fireAll(1.0f);
    host.endOfBlock();
    EXPECT_TRUE(e.freezeActive.load());
    EXPECT_EQ(host.feedbackNorm, 1.0f);

    host.setFreeze(0.0f);
    host.endOfBlock();
    EXPECT_FLOAT_EQ(host.feedbackNorm, 0.3f);
    EXPECT_FLOAT_EQ(host.inputNorm, 0.8f);
    EXPECT_FALSE(e.freezeActive.load());
}

TEST(TrellinFreeze, TouchingInputOrFeedbackEndsTheFreeze)
{
    for (bool touchInput : { true, false })
    {
        TrellinEngine e;
        FreezeHost host { e };
        host.setFeedback(0.4f);
        host.setFreeze(1.0f);
        host.endOfBlock();
        if (touchInput)
            host.setInput(0.2f);
        else
            host.setFeedback(0.9f);
        // The touched control does not keep its new value: Feedback set to 0.9 returns to 0.4 and
        // Input set to 0.2 returns to 0 dB, because ending the freeze restores both.
        host.endOfBlock();
        EXPECT_FALSE(e.freezeActive.load());
        EXPECT_FLOAT_EQ(host.feedbackNorm, 0.4f);
        EXPECT_FLOAT_EQ(host.inputNorm, 60.0f / 66.0f);
    }
}

TEST(TrellinFreeze, OffBeforeTheNextBlockFreezesNothing)
{
    TrellinEngine e;
    FreezeHost host { e };
    host.setFreeze(1.0f);
    host.setFreeze(0.0f);
    // On and off cancel out before a block ends, so Feedback keeps its 0.5 and is never raised to
    // 1.
    host.endOfBlock();
    EXPECT_FALSE(e.freezeActive.load());
    EXPECT_EQ(host.feedbackNorm, 0.5f);
}

TEST(TrellinFreeze, StateRestoresSetTheFreezeAsTheStateSays)
{
    struct Case
    {
        const char* what;
        bool hostState; // a session, which needs saved values to come back frozen
        bool frozenBefore;
        bool stateFrozen;
        float storedFeedback, storedInput; // saved values the state carries, -1 for none
        bool activeAfter;
        float feedbackAfterOff; // after switching Freeze off later (normalised)
    };
    // Saved values decide between the cases. A session comes back frozen only if it carries them,
    // while a preset may freeze without them and then keeps its own 60 % for later. If the engine
    // was already frozen, the earlier 30 % stays the value to return to.
    const Case cases[] {
        { "session saved while frozen", true, false, true, 0.25f, 0.75f, true, 0.25f },
        { "session saved with the switch on, not frozen", true, true, true, -1.0f, -1.0f, false, 0.6f },
        { "frozen preset, no saved values", false, false, true, -1.0f, -1.0f, true, 0.6f },
        { "frozen preset while frozen keeps the old saved values", false, true, true, -1.0f, -1.0f, true, 0.3f },
        { "unfrozen preset while frozen ends it", false, true, false, -1.0f, -1.0f, false, 0.6f },
    };
    for (const auto& c : cases)
    {
        TrellinEngine e;
        FreezeHost host { e };
        host.setFeedback(0.3f);
        if (c.frozenBefore)
        {
            host.setFreeze(1.0f);
            host.endOfBlock();
        }
        // The state brings Feedback 60 % (100 % when saved frozen) and its Freeze switch.
        e.beginStateRestore();
        // Between begin and end the setters only bring in the state. Feedback at 60 % during a
        // freeze would otherwise count as a touch and end it.
        host.setFeedback(c.storedFeedback >= 0.0f ? 1.0f : 0.6f);
        host.setFreeze(c.stateFrozen ? 1.0f : 0.0f);
        e.endStateRestore(c.stateFrozen, host.feedbackNorm, host.inputNorm, c.storedFeedback, c.storedInput, c.hostState);
        // Checked before the next block end, so the restored Feedback, 1.0 or 0.6, has to reach
        // the engine at once and not with the freeze step.
        EXPECT_EQ(e.feedbackAmount.load(), host.feedbackNorm) << c.what << ": the engine plays the state's values";
        host.endOfBlock();
        EXPECT_EQ(e.freezeActive.load(), c.activeAfter) << c.what;
        if (c.activeAfter)
        {
            EXPECT_EQ(host.feedbackNorm, 1.0f) << c.what;
        }

        // In the cases that are not frozen this switches off nothing, so Feedback must stay at the
        // 0.6 the state brought.
        host.setFreeze(0.0f);
        host.endOfBlock();
        EXPECT_FLOAT_EQ(host.feedbackNorm, c.feedbackAfterOff) << c.what;
    }
}

TEST(TrellinPitchStep, TimeModStepsOncePerChangeOfDirection)
{
    TrellinEngine e;
    e.setPitchSemi(12.0f);
    e.setTimeMod(1.0f);
    // The sign comes from the direction and the size from the semitones, so up gives +12 and the
    // way back down -12. A repeated value or another one on the same side posts nothing.
    EXPECT_EQ(takePitchStep(e), 12.0f);
    e.setTimeMod(1.0f);
    EXPECT_EQ(takePitchStep(e), 0.0f);
    e.setTimeMod(0.7f); // still up
    EXPECT_EQ(takePitchStep(e), 0.0f);
    e.setTimeMod(0.0f);
    EXPECT_EQ(takePitchStep(e), -12.0f);

    e.setPitchSemi(0.0f);
    e.setTimeMod(1.0f);
    EXPECT_EQ(takePitchStep(e), 0.0f);
    // With 0 semitones there is no step to see, but the direction is still recorded, so a later
    // move is compared with the right side.
    EXPECT_TRUE(e.pitchUp.load());
}

TEST(TrellinPitchStep, EveryButtonClickSteps)
{
    TrellinEngine e;
    e.setPitchSemi(12.0f);
    e.setPitchCents(50.0f);
    for (int click = 0; click < 2; ++click)
    {
        e.pitchButtonClicked(true);
        // 12 semitones and 50 cents add up to 12.5. Unlike TimeMod, a button steps again in the
        // direction already set.
        EXPECT_FLOAT_EQ(takePitchStep(e), 12.5f) << click;
    }
    e.pitchButtonClicked(false);
    EXPECT_FLOAT_EQ(takePitchStep(e), -12.5f);
}

TEST(TrellinPitchStep, PrepareAndStateRestoresStepNothing)
{
    TrellinEngine e;
    e.setPitchSemi(12.0f);
    e.pitchButtonClicked(true); // direction up while TimeMod stays 0
    // Clears the button's own step, so the zeros below can only mean that nothing new was posted.
    takePitchStep(e);

    // prepareToPlay re-fires TimeMod with its unchanged 0.
    e.prepare(44100.0, 64);
    // The direction is up while TimeMod says down. Comparing those two would post -12 here; only a
    // change of TimeMod itself may step.
    e.setTimeMod(0.0f);
    EXPECT_EQ(takePitchStep(e), 0.0f);

    // A preset with TimeMod 1 sets the direction without stepping.
    e.beginStateRestore();
    e.setTimeMod(1.0f);
    e.endStateRestore(false, 0.5f, 0.9f, -1.0f, -1.0f);
    EXPECT_EQ(takePitchStep(e), 0.0f);
    EXPECT_TRUE(e.pitchUp.load());
    // A real change afterwards steps again.
    e.setTimeMod(0.0f);
    // The restored 1 is now the value to compare with, so going to 0 is a real change and steps
    // down.
    EXPECT_EQ(takePitchStep(e), -12.0f);
}

TEST(TrellinEngine, BlocksLargerThanPreparedSoundAsTheirPieces)
{
    constexpr int prepared = 64;
    const int total = 44100 / 2;
    const auto sourceL = noise(total, 1), sourceR = noise(total, 2);
    std::vector<float> outputs[2][2];
    for (int k = 0; k < 2; ++k)
    {
        TrellinEngine e;
        prepareLikeTheProcessor(e, 44100.0, prepared);
        auto left = sourceL, right = sourceR;
        // Cut at the prepared 64, a block of 1500 makes 23 full pieces and one of 28, so later
        // piece borders no longer match those of the first run. The outputs must still be
        // identical, which means no smoothing or ramp may depend on where a piece starts.
        run(e, left, right, k == 0 ? prepared : 1500);
        outputs[k][0] = left;
        outputs[k][1] = right;
    }
    EXPECT_EQ(outputs[0][0], outputs[1][0]);
    EXPECT_EQ(outputs[0][1], outputs[1][1]);
}

TEST(TrellinEngine, NonFiniteInputNeverLatchesInTheTapeOrTheTaps)
{
    constexpr int n = 512;
    TrellinEngine clean, dirty;
    for (auto* e : { &clean, &dirty })
    {
        prepareLikeTheProcessor(*e, 48000.0, n);
        // At full feedback whatever enters the tape keeps coming back. After block 10 about 97000
        // samples follow, more than six rounds of the 14400-sample delay, so a bad value that got
        // in would show.
        e->setFeedback(100.0f);
    }
    const auto source = noise(n, 3);
    for (int block = 0; block < 200; ++block)
    {
        // Fresh copies for every block, because process overwrites its buffers.
        auto cl = source, cr = source, dl = source, dr = source;
        if (block == 10)
        {
            dl[5] = kNaN;
            dr[7] = kInf;
            dl[9] = -kInf;
            // The clean engine gets 0 at the same places and channels, so equal outputs mean a
            // non-finite sample counts as silence and disturbs nothing around it.
            cl[5] = 0.0f;
            cr[7] = 0.0f;
            cl[9] = 0.0f;
        }
        float* c[] { cl.data(), cr.data() };
        float* d[] { dl.data(), dr.data() };
        clean.process(c, 2, n);
        dirty.process(d, 2, n);
        for (int j = 0; j < n; ++j)
        {
            ASSERT_TRUE(std::isfinite(dl[static_cast<size_t>(j)]) && std::isfinite(dr[static_cast<size_t>(j)]))
                << "block " << block << " sample " << j;
            ASSERT_EQ(dl[static_cast<size_t>(j)], cl[static_cast<size_t>(j)]) << "block " << block;
        }
    }
}

TEST(TrellinEngine, NoChannelsNoSamplesAndUnpreparedAreHarmless)
{
    TrellinEngine unprepared;
    std::vector<float> left(64, 0.25f), right(64, 0.25f);
    float* ch[] { left.data(), right.data() };
    unprepared.process(ch, 2, 64);
    // Without prepare the samples pass through unchanged instead of being cleared.
    EXPECT_EQ(left[10], 0.25f);

    TrellinEngine e;
    prepareLikeTheProcessor(e, 44100.0, 64);
    // The channel count is 0, so the null pointer array must not be read.
    e.process(nullptr, 0, 64);
    e.process(ch, 0, 64);
    e.process(ch, 2, 0);
    EXPECT_EQ(left[10], 0.25f);
    // A mono buffer works on channel 0 alone.
    e.process(ch, 1, 64);
    // The array still holds a second pointer; the count of 1 is what keeps it untouched.
    EXPECT_EQ(right[10], 0.25f);
}

TEST(TrellinEngine, BypassLeavesTheBufferAndTheReadingsAlone)
{
    TrellinEngine e;
    prepareLikeTheProcessor(e, 44100.0, 256);
    auto left = noise(256, 4), right = noise(256, 5);
    run(e, left, right, 256);
    const float led = e.ledValue.load();
    // Set to 0 by hand, so metering during the bypass would show as a peak above it.
    e.peakInLeft.store(0.0f);

    // 0 is bypassed and 1 is on, the reverse of what the name suggests.
    e.setBypass(0.0f);
    const auto sourceL = noise(256, 6), sourceR = noise(256, 7);
    left = sourceL;
    right = sourceR;
    run(e, left, right, 256);
    EXPECT_EQ(left, sourceL);
    EXPECT_EQ(right, sourceR);
    EXPECT_EQ(e.peakInLeft.load(), 0.0f);
    EXPECT_EQ(e.ledValue.load(), led);

    // Back on: the buffers start empty and the tape sits at its Time without a glide.
    e.setTime(500.0f);
    e.setBypass(1.0f);
    run(e, left, right, 256);
    // Time went from 300 to 500 ms during the bypass. A running tape would glide there, but on its
    // return the tape starts at the new time.
    EXPECT_EQ(e.network.tape.glideRemaining, 0);
    EXPECT_FLOAT_EQ(e.realTimeMs.load(), 500.0f);
}

TEST(TrellinEngine, MixAtZeroIsTheDrySignal)
{
    TrellinEngine e;
    prepareLikeTheProcessor(e, 44100.0, 512);
    e.setMix(0.0f);
    for (int block = 0; block < 20; ++block)
    {
        const auto sourceL = noise(512, 8u + static_cast<unsigned>(block)), sourceR = noise(512, 99);
        auto left = sourceL, right = sourceR;
        run(e, left, right, 512);
        for (size_t j = 0; j < left.size(); ++j)
        {
            // Checked from the first block on, so the dry signal may not fade in. A few units in
            // the last place are allowed for the gain arithmetic.
            ASSERT_FLOAT_EQ(left[j], sourceL[j]);
            ASSERT_FLOAT_EQ(right[j], sourceR[j]);
        }
    }
}

TEST(TrellinEngine, WetSignalIsBoundedByTheSaturator)
{
    TrellinEngine e;
    // Input, output and feedback are at their highest, and the left channel is driven eight times
    // harder still. An output gain of +6 dB is a factor of 1.995, so a wet signal held within 1
    // stays below the limit of 2.
    prepareLikeTheProcessor(e, 96000.0, 512);
    e.setInput(6.0f);
    e.setOutput(6.0f);
    e.setFeedback(100.0f);
    e.setDensity(1.0f);
    for (int block = 0; block < 400; ++block)
    {
        auto left = noise(512, 10), right = noise(512, 11);
        for (auto& v : left)
            v *= 8.0f;
        run(e, left, right, 512);
        // 20 blocks are 10240 samples, about 0.11 s at 96 kHz.
        if (block < 20)
            continue; // the mix is still fading the dry signal out
        for (float v : left)
            ASSERT_LE(std::fabs(v), 2.0f);
    }
}

TEST(TrellinFreeze, TheAudioFreezesAtTheEndOfTheBlockBeforeTheParametersFollow)
{
    TrellinEngine e;
    e.prepare(44100.0, 64);
    e.setFeedback(30.0f);
    e.setFreeze(1.0f, 0.3f, 0.5f);
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    float* ch[] { left.data(), right.data() };
    // process must still carry out the freeze step when it leaves the audio alone, or a freeze
    // asked for during a bypass would never arrive.
    e.setBypass(0.0f); // also while bypassed
    e.process(ch, 2, 64);
    // The engine already plays the frozen values although no parameter has been written yet.
    EXPECT_EQ(e.feedbackAmount.load(), 1.0f);
    EXPECT_EQ(e.inputDb.load(), -60.0f);
    // Both start at the opposite of what is expected, so the checks pass only if the call fills
    // them in. The write is handed out once, and the second call returns false.
    float feedback = 0.0f, input = 1.0f;
    ASSERT_TRUE(e.takeParameterWrite(feedback, input));
    EXPECT_EQ(feedback, 1.0f);
    EXPECT_EQ(input, 0.0f);
    EXPECT_FALSE(e.takeParameterWrite(feedback, input));
}
