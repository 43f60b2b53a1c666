/*
 * Converts between a "SyncTIME" value, a table row, a factor and milliseconds. Lookups by value go
 * through syncDivisionIndex(), which keeps the index inside the table; nearestSyncDivision()
 * relies on the factors rising from row to row.
 */
#include "plugins/delay/engine/SyncDivisions.h"

#include <cmath>

int syncDivisionIndex(float value) noexcept
{
    if (std::isnan(value))
        return kDefaultSyncDivision;
    // Compare before converting: a float outside int's range must not reach the cast.
    if (!(value < static_cast<float>(kLastSyncDivision + 1)))
        return kLastSyncDivision;
    if (!(value > -1.0f))
        return 0;
    return static_cast<int>(value); // truncates toward zero; -0.5 gives 0
}

float syncFactorForValue(float value) noexcept
{
    return static_cast<float>(kSyncDivisions[static_cast<size_t>(syncDivisionIndex(value))].factor);
}

int syncDivisionForLegacyFactor(float storedFactor) noexcept
{
    // 24.9 becomes 24 and finds row 10, while 5 matches no row.
    const float whole = std::trunc(storedFactor); // NaN stays NaN and matches no row
    for (size_t i = 0; i < kSyncDivisions.size(); ++i)
        if (static_cast<float>(kSyncDivisions[i].factor) == whole)
            return static_cast<int>(i);
    return kUnmatchedLegacyDivision;
}

int nearestSyncDivision(float timeMs, float bpm) noexcept
{
    const float beat = 2.5f / bpm;
    const float units = std::trunc(static_cast<float>(static_cast<double>(timeMs) * 0.001 / static_cast<double>(beat)));
    if (std::isnan(units))
        return kDefaultSyncDivision;

    for (size_t i = 0; i < kSyncDivisions.size(); ++i)
    {
        const float factor = static_cast<float>(kSyncDivisions[i].factor);
        if (factor > units)
        {
            if (i == 0)
                return 0;
            // An exact match also ends here, one row on, and wins with distance 0. At 120 bpm, 570
            // ms truncates to 27 units, 3 from both 24 and 30, so row 10 is returned.
            const float below = static_cast<float>(kSyncDivisions[i - 1].factor);
            return (factor - units < units - below) ? static_cast<int>(i) : static_cast<int>(i) - 1;
        }
    }
    return kLastSyncDivision;
}

float syncDivisionMilliseconds(float syncTimeValue, float bpm) noexcept
{
    const float beat = 2.5f / bpm;
    return beat * syncFactorForValue(syncTimeValue) * 1000.0f;
}
