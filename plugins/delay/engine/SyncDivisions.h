#pragma once

#include <array>
#include <cstdint>

// Note divisions that the delay time snaps to when tempo sync is on. The "SyncTIME"
// parameter is an index into kSyncDivisions.
struct SyncDivision
{
    // Length in units of 1/96 of a whole note (1 = 1/64 triplet, 24 = quarter, 96 = whole).
    int32_t factor;
    // "T" marks a triplet, " ." a dotted value.
    const char* label;
};

inline constexpr std::array<SyncDivision, 34> kSyncDivisions {{
    {   1, "1/64 T" }, {   2, "1/32 T" }, {   3, "1/32"   }, {   4, "1/16 T" },
    {   6, "1/16"   }, {   8, "1/8 T"  }, {   9, "1/16 ." }, {  12, "1/8"    },
    {  16, "1/4 T"  }, {  18, "1/8 ."  }, {  24, "1/4"    }, {  30, "5/16"   },
    {  32, "1/2 T"  }, {  36, "1/4 ."  }, {  42, "7/16"   }, {  48, "1/2"    },
    {  54, "9/16"   }, {  64, "1/1 T"  }, {  66, "11/16"  }, {  72, "1/2 ."  },
    {  78, "13/16"  }, {  90, "15/16"  }, {  96, "1/1"    }, { 102, "17/16"  },
    { 114, "19/16"  }, { 126, "21/16"  }, { 128, "2/1 T"  }, { 138, "23/16"  },
    { 144, "1/1 ."  }, { 150, "25/16"  }, { 162, "27/16"  }, { 174, "29/16"  },
    { 186, "31/16"  }, { 192, "2/1"    },
}};

// The "SyncTIME" range runs from 0 to this value.
inline constexpr int kLastSyncDivision = static_cast<int>(kSyncDivisions.size()) - 1;
// "SyncTIME"'s default, "1/4"; also what a NaN index reads as.
inline constexpr int kDefaultSyncDivision = 10;
// What a stored legacy length that matches no division maps to ("1/8 .").
inline constexpr int kUnmatchedLegacyDivision = 9;

// Row index for a "SyncTIME" value: truncated toward zero and held inside the table, so a
// value from a damaged preset, state or automation can never index past it. NaN gives the
// default division.
int syncDivisionIndex(float value) noexcept;

// The factor of the row that a "SyncTIME" value selects, as the engine stores it.
float syncFactorForValue(float value) noexcept;

// Length of a division in seconds at bpm quarter notes per minute: one factor unit lasts
// 2.5 s at 1 bpm (a whole note is 240 / bpm seconds, 240 / 96 = 2.5).
inline float divisionSeconds(float factor, float bpm) noexcept { return (2.5f / bpm) * factor; }

// Legacy presets store a length instead of an index: the row whose factor equals the
// stored number truncated toward zero, else kUnmatchedLegacyDivision.
int syncDivisionForLegacyFactor(float storedFactor) noexcept;

// Switching sync on: the division nearest to a delay of timeMs at the tempo (the shorter
// one on a tie), counted in whole factor units.
int nearestSyncDivision(float timeMs, float bpm) noexcept;

// Switching sync off: the length in milliseconds of the division that a "SyncTIME" value
// selects, at the tempo.
float syncDivisionMilliseconds(float syncTimeValue, float bpm) noexcept;
