#pragma once

#include <array>

namespace vornel::crusher
{
constexpr int kFirRows = 1024;
constexpr int kFirTaps = 63;
// The taps are symmetric about this one: every row delays by 31 samples.
constexpr int kFirCentreTap = 31;

// Each row is stored with one zero tap after the 63, so a dot product runs in whole groups of
// eight.
constexpr int kFirRowLength = 64;

// Row i: the Hamming-windowed sinc lowpass whose cutoff is i/1023 of the Nyquist frequency,
// not scaled to unit gain at DC (row 0 is silence, row 1023 a plain delay). Computed in double
// and rounded to float once, when the program loads.
using LowpassFirTable = std::array<std::array<float, kFirRowLength>, kFirRows>;
extern const LowpassFirTable& kLowpassFirTable;
} // namespace vornel::crusher
