#pragma once

// Text of the Ratio parameter, whose value is the ratio amount r = 1 - 1/R for R:1
// (0 is 1:1, 0.5 is 2:1, 1 is inf:1). Plain C++ so the processor can wrap it for JUCE.

#include <string>

namespace vornel::compressor
{

// "inf : 1" for exactly 1, otherwise 1 / (1 - r) with two decimals and " : 1" ("2.00 : 1").
std::string ratioToText(float ratioAmount);

// Text starting with "i" or "I" is inf:1 (1). Otherwise the leading number x as a decimal
// (leading blanks, sign, digits, point, exponent) gives 1 - 1/x, kept inside [0, 1]: a ratio
// below 1:1, and text with no number, give 1:1 (0).
float textToRatio(const std::string& text);

} // namespace vornel::compressor
