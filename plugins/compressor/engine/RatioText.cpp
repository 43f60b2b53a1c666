/*
 * Converts between the engine's ratio amount, 1 - 1/R, and the text "R : 1". Parsing reads only
 * the leading number, so the " : 1" is ignored and formatted text reads back to within its two
 * decimals. Input that is not a usable ratio ends at 0, and an infinite one at 1.
 */
#include "plugins/compressor/engine/RatioText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace vornel::compressor
{

std::string ratioToText(float ratioAmount)
{
    // Exactly 1 would divide by zero below. Otherwise 0.75 gives "4.00 : 1" and 0 gives "1.00 :
    // 1".
    if (ratioAmount == 1.0f)
        return "inf : 1";

    // The classic locale keeps the decimal point a point whatever the host's locale is.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(2) << (1.0f / (1.0f - ratioAmount)) << " : 1";
    return out.str();
}

namespace
{
// The leading decimal number of the text, 0 when there is none.
double readLeadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;

    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number += text[i++];

    // Matches a prefix regardless of case, so "Infinity" passes as "inf"; the word itself must be
    // given in lower case.
    auto startsWithWord = [&](const char* word) {
        for (size_t k = 0; word[k] != 0; ++k)
            if (i + k >= text.size() || std::tolower(static_cast<unsigned char>(text[i + k])) != word[k])
                return false;
        return true;
    };
    if (startsWithWord("inf"))
        return number == "-" ? -HUGE_VAL : HUGE_VAL;
    if (startsWithWord("nan"))
        return std::nan("");

    auto isDigit = [&](size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
    bool digits = false;
    while (isDigit(i))
    {
        number += text[i++];
        digits = true;
    }
    if (i < text.size() && text[i] == '.')
    {
        number += text[i++];
        while (isDigit(i))
        {
            number += text[i++];
            digits = true;
        }
    }
    // A lone sign or point is no number either.
    if (! digits)
        return 0.0;

    // The exponent is taken only if a digit follows, so "4e" still reads as 4.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        size_t k = i + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-'))
            ++k;
        if (isDigit(k))
        {
            number += text.substr(i, k - i);
            for (i = k; isDigit(i); ++i)
                number += text[i];
        }
    }

    std::istringstream in(number);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    // The text is well formed by now, so a failure means the value doesn't fit a double, as with
    // "1e999".
    if (! in.fail())
        return value;

    // Out of range: a negative exponent underflowed to zero, anything else overflowed.
    const size_t e = number.find_first_of("eE");
    // The index is valid because an "e" is appended only together with its digits.
    if (e != std::string::npos && number[e + 1] == '-')
        return 0.0;
    return number[0] == '-' ? -HUGE_VAL : HUGE_VAL;
}
} // namespace

float textToRatio(const std::string& text)
{
    // One letter is enough for limiting. With leading spaces, "inf" goes through the number reader
    // and still ends at 1.
    if (! text.empty() && (text[0] == 'i' || text[0] == 'I'))
        return 1.0f;

    const float x = static_cast<float>(readLeadingNumber(text));
    if (! (x > 1.0f)) // below 1:1, no number at all, or NaN
        return 0.0f;
    // 4 gives 0.75, and infinity gives exactly 1.
    return std::min(std::max(1.0f - 1.0f / x, 0.0f), 1.0f);
}

} // namespace vornel::compressor
