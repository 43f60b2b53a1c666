/*
 * Checks the conversion between a free delay time and a tempo-synced division, first as a pure
 * function and then against a processor's parameter state. A quarter note counts as 24 units, so
 * units = ms * bpm / 2500 and ms = units * 2500 / bpm. The processor tests store a value, convert
 * it and write the result into the state tree, then read the raw parameter to see the range and
 * snapping applied on the way.
 */
#include "plugins/delay/DelayProcessor.h"
#include "plugins/delay/DelaySyncConversion.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

using vornel::delay::convertOnSyncSwitch;

TEST (SyncSwitchConversion, SwitchingOnPicksTheNearestDivisionOfTime)
{
    struct Row { double timeMs; float bpm; int index; const char* why; };
    // The unit count is truncated before the nearest division is sought: 187.4 ms at 120 bpm is
    // 8.995 units, cut to 8, which is index 5. A tie goes to the shorter division.
    const Row rows[] = {
        { 500.0, 120.0f, 10, "a quarter note" },
        { 375.0, 120.0f, 9, "a dotted eighth" },
        { 4000.0, 120.0f, 33, "192 units: past the table, the longest division" },
        { 10.0, 120.0f, 0, "0.48 units truncate to 0: the shortest division" },
        { 166.0, 120.0f, 4, "7.968 units truncate to 7, as far from 6 as from 8: the shorter" },
        { 500.0, 100.0f, 9, "20 units, nearer to 18 than to 24" },
        { 187.4, 120.0f, 5, "8.995 units count as 8: 1/8 T, not 1/16 ." },
    };
    for (const auto& row : rows)
    {
        // The old index 3 is no row's expected result, so a conversion that merely returned it
        // would fail.
        const auto write = convertOnSyncSwitch (true, row.timeMs, 3.0, row.bpm);
        EXPECT_TRUE (write.writesSyncTime) << row.why;
        EXPECT_STREQ (write.parameterId(), "SyncTIME");
        EXPECT_EQ (write.syncTimeIndex, row.index) << row.timeMs << " ms at " << row.bpm << " bpm: " << row.why;
    }
}

TEST (SyncSwitchConversion, SwitchingOffWritesTheDivisionsLength)
{
    struct Row { double syncTime; float bpm; double timeMs; };
    // Worked backwards, index 9 is 18 units: 18 * 2500 / 100 = 450 ms. Index 0 is one unit, 20.83
    // ms at 120 bpm. The function itself does not limit the time.
    const Row rows[] = {
        { 10.0, 120.0f, 500.0 },
        { 33.0, 60.0f, 8000.0 },             // beyond "Time"'s range, which limits it
        { 0.0, 120.0f, 20.833334 },
        { 9.0, 100.0f, 450.0 },
        { 9.99, 120.0f, 375.0 },             // the index is truncated
    };
    for (const auto& row : rows)
    {
        const auto write = convertOnSyncSwitch (false, 1234.0, row.syncTime, row.bpm);
        EXPECT_FALSE (write.writesSyncTime);
        EXPECT_STREQ (write.parameterId(), "Time");
        EXPECT_NEAR (write.timeMs, row.timeMs, 1e-3) << row.syncTime << " at " << row.bpm << " bpm";
    }
}

//==============================================================================
// The conversion written into a real processor's parameter state the way the editor writes it:
// read the two "value" properties (0 when a child is missing), write the one the new state uses.
class SyncSwitchOnProcessor : public testing_support::FreshFolders
{
protected:
    // Reads the plain value in the parameter's own units, not the normalised 0 to 1.
    double stored (const char* id)
    {
        const auto child = p.parameters.state.getChildWithProperty ("id", id);
        return child.isValid() ? (double) child.getProperty ("value") : 0.0;
    }

    // Only the target value is written; the "Sync" parameter itself is not touched. The fatal
    // assertion needs a void function and leaves this helper alone, not the calling test.
    void flipSyncTo (bool on)
    {
        const auto write = convertOnSyncSwitch (on, stored ("Time"), stored ("SyncTIME"), p.hostTempo.load());
        auto target = p.parameters.state.getChildWithProperty ("id", write.parameterId());
        ASSERT_TRUE (target.isValid());
        if (write.writesSyncTime)
            target.setProperty ("value", write.syncTimeIndex, nullptr);
        else
            target.setProperty ("value", write.timeMs, nullptr);
    }

    float plain (const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

    // As a preset or state restore sets it: through the state, which the parameter follows.
    void setStored (const char* id, double value)
    {
        p.parameters.state.getChildWithProperty ("id", id).setProperty ("value", value, nullptr);
    }

    VornelDelayAudioProcessor p;
};

TEST_F (SyncSwitchOnProcessor, ANewInstanceConvertsAt120Bpm)
{
    // No block has reported a tempo yet.
    ASSERT_EQ (p.hostTempo.load(), 120.0f);
    // 375 * 120 / 2500 = 18 units, the dotted eighth at index 9.
    setStored ("Time", 375.0);
    flipSyncTo (true);
    EXPECT_EQ (plain ("SyncTIME"), 9.0f);
    EXPECT_EQ (p.parameters.getParameter ("SyncTIME")->getCurrentValueAsText(), "[9] 1/8 .");
    EXPECT_EQ (plain ("Time"), 375.0f);
}

TEST_F (SyncSwitchOnProcessor, TimeTakesTheDivisionWithinItsRange)
{
    struct Row { float tempo, syncTime, time; };
    // The expected times all differ, so a time left from the row before cannot pass for a new one.
    // Row three: 8 units * 2500 / 120 = 166.67, snapped to 167.
    const Row rows[] = {
        { 120.0f, 10.0f, 500.0f },
        { 60.0f, 33.0f, 4000.0f },  // 8000 ms, held at the maximum
        { 120.0f, 5.0f, 167.0f },   // 166.67 ms snaps to whole milliseconds
        { 300.0f, 0.0f, 10.0f },    // 8.33 ms, held at the minimum
    };
    for (const auto& row : rows)
    {
        // Takes the place of a processed block, and must precede the flip, which reads the tempo.
        p.hostTempo = row.tempo;
        setStored ("SyncTIME", row.syncTime);
        flipSyncTo (false);
        EXPECT_EQ (plain ("Time"), row.time) << row.syncTime << " at " << row.tempo << " bpm";
        EXPECT_EQ (plain ("SyncTIME"), row.syncTime) << "the parameter left behind keeps its value";
    }
}
