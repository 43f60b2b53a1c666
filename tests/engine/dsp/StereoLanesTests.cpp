// The stereo lanes against the scalar formulas they stand for, on the values where vector
// instructions tend to differ: NaN on either side, signed zeros, subnormals, negative halves
// (floor against truncation), integers a float cannot hold, doubles between two floats. The
// engines' tests compare whole engines and seldom reach these; built with
// VORNEL_STEREO_LANES_SCALAR the same cases check the fallback.

#include "shared/dsp/StereoLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using namespace vornel::dsp::lanes;

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Each value also meets every other one in both orders. 1.0e-40f is subnormal, 3.0e38f is large
// but still finite, and -kNaN differs from kNaN in its sign bit, which abs has to clear.
const std::vector<float> kEdges = { 0.0f, -0.0f, 0.5f, -0.5f, 1.5f, -1.5f, -2.0f, 3.0e38f, -3.0e38f, 1.0e-40f,
                                    -1.0e-40f, kInf, -kInf, kNaN, -kNaN };
// Values every float-to-int conversion is defined for.
const std::vector<float> kConvertible = { 0.0f, -0.0f, 0.25f, -0.25f, 0.5f, -0.5f, 1.0f, -1.0f, 2.5f, -2.5f,
                                          1.0e-40f, -1.0e-40f, 7.999999f, -7.000001f, 8388607.5f, -8388607.5f,
                                          2147483520.0f, -2147483648.0f };

uint32_t bitsOfFloat(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Bit for bit, except that any NaN equals any NaN (the payload of a computed NaN is the machine's).
::testing::AssertionResult same(float got, float expected)
{
    if ((std::isnan(got) && std::isnan(expected)) || bitsOfFloat(got) == bitsOfFloat(expected))
        return ::testing::AssertionSuccess();
    // std::hex stays set on the stream but acts on integers only, so the second float still prints
    // in decimal.
    return ::testing::AssertionFailure() << got << " (0x" << std::hex << bitsOfFloat(got) << ") where the scalar code gives "
                                         << expected << " (0x" << bitsOfFloat(expected) << ")";
}

// The second operand wins whenever the comparison is false, so order matters: (NaN, 1) gives 1,
// (1, NaN) gives NaN, and (0.0f, -0.0f) gives -0.0f. Swapping operands or using std::fmax would
// change what the lanes are held to.
float scalarMax(float a, float b) { return a > b ? a : b; }
// As for the maximum, a NaN on either side or a tie between zeros returns b.
float scalarMin(float a, float b) { return a < b ? a : b; }

// Goes through store() because lane<>() needs its index at compile time, while the loops have it
// at run time. k must be 0 to 3.
float laneOf(Quad q, int k)
{
    float x[4];
    q.store(x);
    return x[k];
}
int32_t laneOf(QuadInts q, int k)
{
    switch (k)
    {
        case 0: return q.lane<0>();
        case 1: return q.lane<1>();
        case 2: return q.lane<2>();
        default: return q.lane<3>();
    }
}
} // namespace

TEST(StereoLanes, MaxMinAbsAndFiniteFollowTheScalarComparisons)
{
    for (const float a : kEdges)
        for (const float b : kEdges)
        {
            SCOPED_TRACE(::testing::Message() << "a " << a << ", b " << b);
            // pb is pa with its sides exchanged, so one call checks (a, b) on the left and (b, a)
            // on the right, and a lane that swaps its operands shows up.
            const Lanes pa = Lanes::of(a, b), pb = Lanes::of(b, a);
            EXPECT_TRUE(same(maxOf(pa, pb).left(), scalarMax(a, b)));
            EXPECT_TRUE(same(maxOf(pa, pb).right(), scalarMax(b, a)));
            EXPECT_TRUE(same(minOf(pa, pb).left(), scalarMin(a, b)));
            EXPECT_TRUE(same(minOf(pa, pb).right(), scalarMin(b, a)));

            // Lanes 0 and 1 compare a with b in both orders; lanes 2 and 3 compare each value with
            // itself, which brings in NaN against NaN and exact ties.
            const Quad qa = Quad::of(a, b, a, b), qb = Quad::of(b, a, a, b);
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_TRUE(same(laneOf(maxOf(qa, qb), k), scalarMax(laneOf(qa, k), laneOf(qb, k))));
                EXPECT_TRUE(same(laneOf(minOf(qa, qb), k), scalarMin(laneOf(qa, k), laneOf(qb, k))));
                // A true lane has all its bits set, which reads as -1, so it can serve as a bit
                // mask. A NaN on either side makes the comparison false and the lane 0.
                EXPECT_EQ(laneOf(lessThan(qa, qb), k), laneOf(qa, k) < laneOf(qb, k) ? -1 : 0);
                EXPECT_EQ(laneOf(greaterThan(qa, qb), k), laneOf(qa, k) > laneOf(qb, k) ? -1 : 0);
            }
        }
    for (const float x : kEdges)
    {
        SCOPED_TRACE(::testing::Message() << "x " << x);
        // Raw bits rather than same(), which accepts any NaN for any other: here a NaN must also
        // come out exactly as std::fabs leaves it.
        EXPECT_EQ(bitsOfFloat(abs(Lanes::of(x, -x)).left()), bitsOfFloat(std::fabs(x)));
        EXPECT_EQ(bitsOfFloat(abs(Lanes::of(x, -x)).right()), bitsOfFloat(std::fabs(-x)));
        EXPECT_EQ(bitsOfFloat(laneOf(abs(Quad::all(x)), 2)), bitsOfFloat(std::fabs(x)));
        // The limit is the largest finite float. Infinities exceed it and NaN fails the
        // comparison, so both become 0, while 3.0e38f passes and -0.0f keeps its sign.
        const float finite = std::fabs(x) <= 3.40282347e+38f ? x : 0.0f;
        EXPECT_EQ(bitsOfFloat(finiteOrZero(Lanes::of(1.0f, x)).right()), bitsOfFloat(finite));
    }
}

TEST(StereoLanes, ConversionsFloorOrTruncateAsTheScalarCasts)
{
    for (const float x : kConvertible)
    {
        SCOPED_TRACE(::testing::Message() << "x " << x);
        // The two differ on negative values that are not whole: -0.5f floors to -1 but truncates
        // to 0, and -7.000001f gives -8 and -7. A cast outside the int32 range is undefined, which
        // is why the values stop at its ends.
        const int32_t floored = static_cast<int32_t>(std::floor(x)), truncated = static_cast<int32_t>(x);
        EXPECT_EQ(floorToInts(Quad::of(1.0f, x, 2.0f, x)).lane<1>(), floored);
        EXPECT_EQ(floorToInts(Quad::of(1.0f, x, 2.0f, x)).lane<3>(), floored);

        // The smallest int32 has no negation in range; it stands in for its own.
        const float negated = x == -2147483648.0f ? x : -x;
        const TruncatedPair t = truncateDelays(Lanes::of(x, negated));
        EXPECT_EQ(t.left, truncated);
        EXPECT_EQ(t.right, static_cast<int32_t>(negated));
        // The fraction is measured from the truncated value and so keeps the sign of x: -2.5f
        // gives -2 and -0.5f. For -0.0f the subtraction yields -0.0f, and same() insists on that
        // sign.
        EXPECT_TRUE(same(t.fraction.left(), x - static_cast<float>(truncated)));

        alignas(16) float samples[4] = { x, negated, x * 0.5f, 3.0f };
        alignas(16) int32_t whole[4];
        alignas(16) float fraction[4];
        // The count of 2 has to cover all four values, since the loop below checks every one.
        splitDelays(samples, 2, whole, fraction);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(whole[k], static_cast<int32_t>(std::floor(samples[k])));
            // Measured from the floor, so never negative: -0.25f gives -1 and 0.75f. For -1.0e-40f
            // the subtraction rounds to exactly 1.0f, so a fraction of 1 is possible.
            EXPECT_TRUE(same(fraction[k], samples[k] - static_cast<float>(whole[k])));
        }
    }

    // Integers no float holds round to the nearest; the smallest int32 is exact.
    EXPECT_TRUE(same(toFloats(QuadInts::all(16777217)).lane<0>(), static_cast<float>(16777217)));
    // Rounds up to 2147483648.0f, one more than an int32 can hold.
    EXPECT_TRUE(same(toFloats(QuadInts::all(2147483647)).lane<3>(), static_cast<float>(2147483647)));
    EXPECT_TRUE(same(toFloats(QuadInts::all(-2147483647 - 1)).lane<2>(), -2147483648.0f));

    // Doubles halfway between floats and just off halfway: nearest, ties to even.
    const double step = std::ldexp(1.0, -23);
    // step is the gap between floats just above 1. The first value ties and goes down to 1, the
    // second ties and goes up to 1 + 2 * step, the third is just past halfway and gives 1 + step,
    // and the last is just short of it and gives -1.
    const double values[4] = { 1.0 + 0.5 * step, 1.0 + 1.5 * step, 1.0 + 0.5000001 * step, -(1.0 + 0.4999999 * step) };
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(same(toFloats(allDoubles(values[k])).lane<2>(), static_cast<float>(values[k]))) << "value " << k;

    // Every float has an exact double, so the trip there and back must change nothing: the
    // subnormal product in lane 2 survives, and -7 times -0.0f stays +0.0f in lane 3.
    const QuadDoubles wide = toDoubles(toFloats(QuadInts::all(-7)) * Quad::of(1.0f, 2.0f, 1.0e-40f, -0.0f));
    const Quad back = toFloats(wide);
    EXPECT_TRUE(same(back.lane<2>(), -7.0f * 1.0e-40f));
    EXPECT_TRUE(same(back.lane<3>(), -7.0f * -0.0f));
    // A double holds every int32 exactly, so the quotient is 1 before it is narrowed to float.
    const Quad exact = toFloats(toDoubles(QuadInts::all(2147483647)) / allDoubles(2147483647.0));
    EXPECT_TRUE(same(exact.lane<1>(), 1.0f));
}

TEST(StereoLanes, IntegerLanesWrapAndShiftAsTheScalarCode)
{
    const QuadInts top = QuadInts::all(2147483647);
    // Lanes wrap in two's complement; the same addition on a plain int32_t would be undefined, so
    // the expected value is written out. It is spelled as a subtraction because 2147483648 does
    // not fit an int.
    EXPECT_EQ((top + 1).lane<0>(), -2147483647 - 1);
    EXPECT_EQ((QuadInts::all(-2147483647 - 1) - 1).lane<3>(), 2147483647);
    // The right shift copies the sign bit and so rounds down: -5 gives -3, where dividing by 2
    // would give -2.
    EXPECT_EQ((QuadInts::all(-5) >> 1).lane<2>(), -3);
    EXPECT_EQ((QuadInts::all(-1) >> 31).lane<1>(), -1);
    // The upper set bit is shifted out of the lane and only 1 << 2 remains; nothing carries into a
    // neighbour.
    EXPECT_EQ((QuadInts::all(0x40000001) << 2).lane<0>(), 4);
    EXPECT_EQ((QuadInts::all(0x0ff0) & 0x00ff).lane<3>(), 0x00f0);
    EXPECT_EQ((QuadInts::all(5) << 0).lane<1>(), 5);
    EXPECT_EQ((QuadInts::all(5) >> 0).lane<1>(), 5);
}

TEST(StereoLanes, SelectsAndLaneTestsSeeNaNAsTheScalarCodeDoes)
{
    const Quad a = Quad::of(kNaN, 1.0f, -0.0f, 2.0f), b = Quad::of(3.0f, kNaN, 0.0f, -kInf);
    const QuadInts mask = lessThan(Quad::of(0.0f, 1.0f, 0.0f, -1.0f), Quad::of(1.0f, 0.0f, kNaN, 0.0f)); // 1 0 0 1
    // Set lanes take a, clear lanes take b. Lane 0 must carry a NaN out of a and lane 1 a NaN out
    // of b, while lane 2 has only the sign of zero to tell the sources apart.
    const Quad chosen = select(mask, a, b);
    EXPECT_TRUE(same(chosen.lane<0>(), kNaN));
    EXPECT_TRUE(std::isnan(chosen.lane<1>()));
    EXPECT_EQ(bitsOfFloat(chosen.lane<2>()), bitsOfFloat(0.0f));
    EXPECT_EQ(chosen.lane<3>(), 2.0f);

    EXPECT_FALSE(allLanes(mask));
    EXPECT_TRUE(allLanes(greaterThan(Quad::all(1.0f), Quad::all(0.0f))));
    EXPECT_FALSE(allLanes(greaterThan(Quad::of(1.0f, 1.0f, kNaN, 1.0f), Quad::all(0.0f))));

    // sameLanes compares as == does, not by bits: zeros of either sign match, and a NaN does not
    // match even itself.
    EXPECT_TRUE(sameLanes(Quad::of(0.0f, 1.0f, 2.0f, 3.0f), Quad::of(-0.0f, 1.0f, 2.0f, 3.0f)));
    EXPECT_FALSE(sameLanes(Quad::of(0.0f, 1.0f, 2.0f, kNaN), Quad::of(0.0f, 1.0f, 2.0f, kNaN)));
    EXPECT_FALSE(sameLanes(Quad::of(0.0f, 1.0f, 2.0f, 3.0f), Quad::of(0.0f, 1.0f, 2.0f, 4.0f)));
    EXPECT_TRUE(sameLanes(Lanes::of(-0.0f, 1.0f), Lanes::of(0.0f, 1.0f)));
    EXPECT_FALSE(sameLanes(Lanes::of(1.0f, kNaN), Lanes::of(1.0f, kNaN)));
    EXPECT_FALSE(sameLanes(Lanes::of(1.0f, 2.0f), Lanes::of(1.0f, 3.0f)));
    EXPECT_FALSE(sameLanes(Lanes::of(2.0f, 1.0f), Lanes::of(3.0f, 1.0f)));
}

TEST(StereoLanes, LayoutsKeepLeftRightAndLaneOrder)
{
    const float in[4] = { 1.0f, 2.0f, 3.0f, 4.0f };
    // With a, the four rows hold 1 to 16 in reading order, so every element is distinct and a
    // misplaced one can be traced to its origin.
    Quad a = Quad::load(in), b = Quad::of(5.0f, 6.0f, 7.0f, 8.0f), c = Quad::all(9.0f) + Quad::of(0, 1, 2, 3),
         d = Quad::of(13.0f, 14.0f, 15.0f, 16.0f);
    // Works in place: afterwards a is 1 5 9 13 and b is 2 6 10 14, which the pair checks below
    // rely on.
    transpose(a, b, c, d);
    const Quad rows[4] = { a, b, c, d };
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(laneOf(rows[i], k), 1.0f + static_cast<float>(4 * k + i)) << "row " << i << ", lane " << k;

    EXPECT_EQ(pairOf(b).left(), 2.0f);
    EXPECT_EQ(pairOf(b).right(), 6.0f);
    EXPECT_EQ(highPairOf(b).left(), 10.0f);
    EXPECT_EQ(highPairOf(b).right(), 14.0f);
    const Quad joined = quadOf(Lanes::of(1.0f, 2.0f), Lanes::of(3.0f, 4.0f));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(laneOf(joined, k), 1.0f + static_cast<float>(k)) << "lane " << k;
    EXPECT_EQ(swapped(Lanes::of(1.0f, 2.0f)).left(), 2.0f);
    EXPECT_EQ(swapped(Lanes::of(1.0f, 2.0f)).right(), 1.0f);
    // The -1 in the third place is a marker that an overlong store would overwrite.
    float out[3] = { 0.0f, 0.0f, -1.0f };
    Lanes::load(in + 1).store(out);
    EXPECT_EQ(out[0], 2.0f);
    EXPECT_EQ(out[1], 3.0f);
    EXPECT_EQ(out[2], -1.0f); // a pair stores two floats only

    Lanes q0, q1;
    // Arguments run numerators then denominators, once per pair. The zero denominators give -1 / 0
    // = -inf and 0 / 0 = NaN, and neither may disturb the quotient beside it.
    divideTwoPairs(Lanes::of(1.0f, -1.0f), Lanes::of(3.0f, 0.0f), Lanes::of(0.0f, 2.0f), Lanes::of(0.0f, 7.0f), q0, q1);
    EXPECT_TRUE(same(q0.left(), 1.0f / 3.0f));
    EXPECT_TRUE(same(q0.right(), -kInf));
    EXPECT_TRUE(std::isnan(q1.left()));
    EXPECT_TRUE(same(q1.right(), 2.0f / 7.0f));
}

TEST(StereoLanes, MixGainsMatchTheSCurveForEveryCountOfATail)
{
    alignas(16) float mix[8] = { 0.0f, 0.1f, 0.25f, 0.5f, 0.7f, 0.9999f, 1.0f, 0.33f };
    // Counts 1 to 8 take in whole groups of four and each remainder of 1, 2 or 3; only the first n
    // gains are read back.
    for (int n = 1; n <= 8; ++n)
    {
        MixGains gains[8];
        mixGains(mix, n, gains);
        for (int i = 0; i < n; ++i)
        {
            SCOPED_TRACE(::testing::Message() << "n " << n << ", value " << i);
            const auto g = vornel::dsp::sCurveMix(mix[i]);
            const float x = 0.3f * static_cast<float>(i + 1) - 1.0f, y = -0.7f, d = 0.45f, e = 1.0e-3f;
            const Lanes out = mixDryWet(Lanes::of(x, y), Lanes::of(d, e), gains[i]);
            // Both products are formed before the one addition, because same() leaves no room for
            // another order of rounding.
            const float dryL = x * g.dryGain, wetL = d * g.wetGain, dryR = y * g.dryGain, wetR = e * g.wetGain;
            EXPECT_TRUE(same(out.left(), dryL + wetL));
            EXPECT_TRUE(same(out.right(), dryR + wetR));
        }
    }
}

TEST(StereoLanes, GatheredTapsAreTheRingSamplesAroundEachReadPosition)
{
    float left[16], right[32];
    for (int i = 0; i < 16; ++i)
        left[i] = static_cast<float>(i);
    // Offset by 100 so that a tap taken from the wrong ring cannot pass for a right one.
    for (int i = 0; i < 32; ++i)
        right[i] = 100.0f + static_cast<float>(i);
    // Positions 0 and 1 make the older taps wrap below the start, 15 makes the newer one wrap past
    // the end, and 16 and 31 lie beyond the left ring and rely on its mask.
    for (const int r : { 0, 1, 2, 7, 13, 14, 15, 16, 31 })
        for (const int delay : { 0, 1, 5 })
            for (const bool oneByOne : { false, true })
            {
                SCOPED_TRACE(::testing::Message() << "r " << r << ", delay " << delay << ", one by one " << oneByOne);
                const int rR = r + 3;
                Lanes xm1, x0, x1, x2;
                gatherTapsApart(left, 15, r, delay, right, 31, rR, delay + 1, xm1, x0, x1, x2, oneByOne);
                EXPECT_EQ(x0.left(), left[r & 15]);
                // At r = 0 the index is -1, and -1 & 15 is 15, the last sample. The mask works
                // only because the ring length is a power of two.
                EXPECT_EQ(x1.left(), left[(r - 1) & 15]);
                EXPECT_EQ(x2.left(), left[(r - 2) & 15]);
                // At a delay of 0 the sample at r + 1 lies past the newest one, so xm1 repeats the
                // sample at r.
                EXPECT_EQ(xm1.left(), delay > 0 ? left[(r + 1) & 15] : left[r & 15]);
                EXPECT_EQ(x0.right(), right[rR & 31]);
                EXPECT_EQ(x1.right(), right[(rR - 1) & 31]);
                EXPECT_EQ(x2.right(), right[(rR - 2) & 31]);
                EXPECT_EQ(xm1.right(), right[(rR + 1) & 31]);

                // One ring feeds both sides here. The right side reads at r + 1 with a delay of 0,
                // so its xm1 repeats its own x0.
                gatherTaps(left, left, 15, r, delay, r + 1, 0, xm1, x0, x1, x2, oneByOne);
                EXPECT_EQ(xm1.right(), left[(r + 1) & 15]);
                EXPECT_EQ(x2.right(), left[(r - 1) & 15]);
            }
}

TEST(StereoLanes, TapsAtAnyDelayAreTheTapsGatheredOneByOne)
{
    float left[16], right[16];
    for (int i = 0; i < 16; ++i)
    {
        left[i] = static_cast<float>(i);
        right[i] = 100.0f + static_cast<float>(i);
    }
    // Whole delays of 0 on either side or both, read positions by the ring's ends (where the four
    // taps wrap round) and inside it.
    const int32_t delayPairs[][2] = { { 0, 0 }, { 0, 3 }, { 2, 0 }, { 1, 1 }, { 5, 9 } };
    for (const auto& delays : delayPairs)
        for (const int w : { 0, 1, 2, 3, 8, 14, 15 })
        {
            SCOPED_TRACE(::testing::Message() << "write " << w << ", delays " << delays[0] << " " << delays[1]);
            // Read positions may be negative: write 0 with delay 9 gives -9, which the mask turns
            // into 7.
            const int32_t rL = w - delays[0], rR = w - delays[1];
            Lanes xm1, x0, x1, x2, ym1, y0, y1, y2;
            gatherTapsAtAnyDelay(left, right, 15, rL, rR, delays, xm1, x0, x1, x2);
            // The one-by-one path is the yardstick here, as the previous test checks it against
            // the ring itself.
            gatherTaps(left, right, 15, rL, delays[0], rR, delays[1], ym1, y0, y1, y2, true);
            // Only the first entry names std::pair; the list's element type is deduced from it and
            // the other braces convert to that.
            for (const auto& [got, expected] : { std::pair { xm1, ym1 }, { x0, y0 }, { x1, y1 }, { x2, y2 } })
            {
                EXPECT_EQ(got.left(), expected.left());
                EXPECT_EQ(got.right(), expected.right());
            }
        }
}
