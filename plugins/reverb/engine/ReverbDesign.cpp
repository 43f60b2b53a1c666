#include "plugins/reverb/engine/ReverbDesign.h"

#include "shared/dsp/DspBlocks.h"

#include <algorithm>
#include <cmath>

namespace reverb
{
using vornel::dsp::notePeriod;

namespace
{
// 2^(k x) is 10^(x/20) for decibel values x.
constexpr float kDbToLog2 = 0.1660964f;
// Feedback never goes below -144 dB.
constexpr float kFeedbackFloorDb = -144.0f;
constexpr float kFeedbackFloorLog2 = -23.917883f;

float dbToGain(float db) noexcept
{
    return std::exp2(kDbToLog2 * db);
}

} // namespace

SizeDesign designSize(float s) noexcept
{
    SizeDesign d;
    const float a = 50.0f * (0.03f * s - 0.0001f * s * s);
    d.predelaySeconds = 0.001f * (0.22f * a + 2.0f);

    const float f = 60.0f - 0.5f * a;
    const float e = kInputDetune;
    for (int k = 0; k < 3; ++k)
    {
        d.inputPeriods[k] = notePeriod(f - e - 4.0f * static_cast<float>(k));
        d.inputPeriods[3 + k] = notePeriod(f + e - 4.0f * static_cast<float>(k));
    }

    const float u = 48.0f - 0.5f * a;
    const float v = kTankSpread;
    for (int k = 0; k < 4; ++k)
    {
        d.tankLeftPeriods[k] = notePeriod(u - v - 3.0f * static_cast<float>(k));
        d.tankRightPeriods[k] = notePeriod(u + v - 3.0f * static_cast<float>(k));
    }

    d.tankAllpassGain = 0.333f + 0.00333f * a;
    const float m = 40.0f + 0.00008f * a * a * a;
    d.decaySeconds = 0.001f * dbToGain(m);
    const float x = -60.0f * notePeriod(u - 9.0f) / d.decaySeconds;
    d.feedback = x > kFeedbackFloorDb ? dbToGain(x) : std::exp2(kFeedbackFloorLog2);
    d.wetLevel = dbToGain(-0.0667f * m);
    return d;
}

double tailSeconds(const SizeDesign& d) noexcept
{
    // An allpass of gain g holds a signal longer than its delay (up to (1 + g) / (1 - g) times near
    // its poles), so the tank's slowest modes take longer to die than the loop's plain length says;
    // 1 / (1 - g) times each allpass's delay covers the measured fall to -60 dB at every Size.
    const double g = static_cast<double>(d.tankAllpassGain);
    const double hold = 1.0 / (1.0 - g);
    double loop = static_cast<double>(d.tankLeftPeriods[3]) + static_cast<double>(d.tankRightPeriods[3]);
    for (int k = 0; k < 3; ++k)
        loop += hold * (static_cast<double>(d.tankLeftPeriods[k]) + static_cast<double>(d.tankRightPeriods[k]));
    const double passDb = 20.0 * std::log10(static_cast<double>(d.feedback));
    return static_cast<double>(d.predelaySeconds) + 60.0 * loop / (-2.0 * passDb);
}

float shelfAmplitude(float gainDb) noexcept
{
    return std::exp2(0.0830482f * gainDb);
}

PositionGains positionGains(float position, bool insertMode) noexcept
{
    const float a = position * 0.01f;
    PositionGains g;
    if (insertMode)
    {
        g.early = g.dry = 1.0f - a * a;
        g.late = g.wet = 2.0f * a - a * a;
    }
    else
    {
        const auto law = vornel::dsp::sCurveMix(a);
        g.early = law.dryGain;
        g.late = law.wetGain;
        g.dry = 0.0f;
        g.wet = 1.0f;
    }
    return g;
}

} // namespace reverb
