/*
 * Checks the table of tempo-synced delay lengths against independent arithmetic and fixed rows of
 * expected numbers. lengthNamedBy derives a length from the label text, so the first test catches
 * a row whose label and factor disagree. The other tests feed the conversion functions ordinary
 * values, values far outside the table, NaN and infinities. The tests share no state and can run
 * in any order.
 */
#include "plugins/delay/engine/SyncDivisions.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>

namespace
{
using engine_rig::kInf;
using engine_rig::kNaN;

// The length that a label names, in 1/96 of a whole note: "a/b" is 96a/b, "T" takes two
// thirds of it and " ." adds half of it.
double lengthNamedBy(const std::string& label)
{
    const auto slash = label.find('/');
    const double a = std::atof(label.substr(0, slash).c_str());
    // atof stops at the first character that cannot belong to a number, so the suffix needs no
    // stripping: "1/64 T" gives a = 1 and b = 64, then 96 / 64 = 1.5, and two thirds of that is 1.
    const double b = std::atof(label.substr(slash + 1).c_str());
    double units = 96.0 * a / b;
    if (label.size() > 2 && label.compare(label.size() - 2, 2, " T") == 0)
        units *= 2.0 / 3.0;
    if (label.size() > 2 && label.compare(label.size() - 2, 2, " .") == 0)
        units *= 1.5;
    return units;
}
} // namespace

TEST(SyncDivisionTable, EveryRowsFactorIsTheLengthItsLabelNames)
{
    // ASSERT rather than EXPECT: later lines index row 33, so a shorter table must end the test
    // here.
    ASSERT_EQ(kSyncDivisions.size(), 34u);
    EXPECT_EQ(kLastSyncDivision, 33);
    std::set<std::string> labels;
    for (size_t i = 0; i < kSyncDivisions.size(); ++i)
    {
        SCOPED_TRACE(kSyncDivisions[i].label);
        EXPECT_DOUBLE_EQ(kSyncDivisions[i].factor, lengthNamedBy(kSyncDivisions[i].label));
        if (i > 0)
        {
            EXPECT_GT(kSyncDivisions[i].factor, kSyncDivisions[i - 1].factor);
        }
        labels.insert(kSyncDivisions[i].label);
    }
    EXPECT_EQ(labels.size(), kSyncDivisions.size());
    EXPECT_STREQ(kSyncDivisions[0].label, "1/64 T");
    EXPECT_STREQ(kSyncDivisions[kDefaultSyncDivision].label, "1/4");
    EXPECT_STREQ(kSyncDivisions[kUnmatchedLegacyDivision].label, "1/8 .");
    EXPECT_STREQ(kSyncDivisions[33].label, "2/1");
    // Every odd number of sixteenths from 5 to 31 is there.
    for (int n = 5; n <= 31; n += 2)
        EXPECT_EQ(labels.count(std::to_string(n) + "/16"), 1u) << n;
}

// The expected seconds follow 2.5 * factor / bpm, since a whole note of 96 units lasts 240 / bpm
// seconds: 24 units at 120 bpm give 0.5 s.
TEST(SyncDivisionTable, DivisionSecondsAtSeveralTempos)
{
    struct Row { float bpm; float factor; float seconds; };
    const Row rows[] {
        { 120.0f, 1.0f, 0.020833334f }, { 120.0f, 9.0f, 0.1875f }, { 120.0f, 18.0f, 0.375f },
        { 120.0f, 24.0f, 0.5f },        { 120.0f, 192.0f, 4.0f },  { 60.0f, 1.0f, 0.041666668f },
        { 60.0f, 9.0f, 0.375f },        { 60.0f, 24.0f, 1.0f },    { 60.0f, 192.0f, 8.0f },
        { 1.0f, 1.0f, 2.5f },           { 1.0f, 18.0f, 45.0f },    { 1.0f, 192.0f, 480.0f },
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(divisionSeconds(row.factor, row.bpm), row.seconds) << row.bpm << " bpm, " << row.factor;
}

// Fractions are dropped, so 10.9 stays on row 10, and values outside the table go to its nearer
// end. NaN has no nearer end and takes the default row.
TEST(SyncDivisionTable, ParameterValuesNeverIndexPastTheTable)
{
    struct Row { float value; int index; };
    const Row rows[] {
        { 0.0f, 0 },      { 10.0f, 10 },   { 10.9f, 10 },  { 33.0f, 33 },   { 33.99f, 33 },
        { 34.0f, 33 },    { 1e9f, 33 },    { 3e38f, 33 },  { kInf, 33 },    { -0.5f, 0 },
        { -1.0f, 0 },     { -7.0f, 0 },    { -3e38f, 0 },  { -kInf, 0 },    { kNaN, kDefaultSyncDivision },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(syncDivisionIndex(row.value), row.index) << row.value;
        EXPECT_EQ(syncFactorForValue(row.value), static_cast<float>(kSyncDivisions[row.index].factor)) << row.value;
    }
}

// 24.9 truncates to 24 and finds row 10. 25 has no row and falls back to row 9, which a genuine 18
// reaches too.
TEST(SyncDivisionTable, LegacyLengthsMapToTheirRowOrToDottedEighth)
{
    struct Row { float stored; int index; };
    const Row rows[] {
        { 24.0f, 10 }, { 24.9f, 10 }, { 25.0f, 9 },    { 18.0f, 9 },   { 500.0f, 9 }, { 1.0f, 0 },
        { 192.0f, 33 }, { 0.0f, 9 },  { -24.0f, 9 },   { kNaN, 9 },    { kInf, 9 },   { 3e38f, 9 },
    };
    for (const auto& row : rows)
        EXPECT_EQ(syncDivisionForLegacyFactor(row.stored), row.index) << row.stored;
}

// A time is timeMs * bpm / 2500 units, so 500 ms at 120 bpm are 24. In the other direction, index
// 99 is held at row 33.
TEST(SyncDivisionTable, SwitchingSyncConvertsBetweenTimeAndDivision)
{
    struct On { float timeMs; float bpm; int index; };
    const On on[] {
        { 500.0f, 120.0f, 10 }, { 375.0f, 120.0f, 9 }, { 4000.0f, 120.0f, 33 }, { 10.0f, 120.0f, 0 },
        { 166.0f, 120.0f, 4 },  // 7.968 units truncate to 7, as far from 6 as from 8: the shorter wins
        { 500.0f, 100.0f, 9 },  // 20 units, nearer 18 than 24
        { kNaN, 120.0f, kDefaultSyncDivision },
    };
    for (const auto& row : on)
        EXPECT_EQ(nearestSyncDivision(row.timeMs, row.bpm), row.index) << row.timeMs << " ms at " << row.bpm;

    struct Off { float index; float bpm; float timeMs; };
    const Off off[] { { 10.0f, 120.0f, 500.0f }, { 33.0f, 60.0f, 8000.0f }, { 0.0f, 120.0f, 20.833334f },
                      { 99.0f, 120.0f, 4000.0f } };
    for (const auto& row : off)
        EXPECT_FLOAT_EQ(syncDivisionMilliseconds(row.index, row.bpm), row.timeMs) << row.index << " at " << row.bpm;
}
