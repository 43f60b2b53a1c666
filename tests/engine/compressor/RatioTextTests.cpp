/*
 * Checks the conversion between a ratio amount and its display text in both directions, then as a
 * round trip. An amount v stands for 1 / (1 - v) to 1, so 0.75 reads "4.00 : 1", and the way back
 * is 1 - 1/x.
 */
#include "plugins/compressor/engine/RatioText.h"

#include <gtest/gtest.h>

using namespace vornel::compressor;

TEST(CompressorRatioText, ValueToText)
{
    const std::pair<float, const char*> cases[] = {
        { 0.0f, "1.00 : 1" }, { 0.5f, "2.00 : 1" }, { 0.75f, "4.00 : 1" }, { 0.9f, "10.00 : 1" },
        { 0.99f, "100.00 : 1" }, { 1.0f, "inf : 1" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ratioToText(value), text) << value;
}

TEST(CompressorRatioText, TextToValue)
{
    // Only the leading number or a leading "i" counts and the rest is ignored. " 8" gives 1 - 1/8
    // = 0.875, and 1e999 overflows to infinity, hence 1.
    const std::pair<const char*, float> cases[] = {
        { "2.00 : 1", 0.5f }, { "4", 0.75f }, { "1", 0.0f }, { "10:1", 0.9f }, { " 8", 0.875f },
        { "+5.", 0.8f }, { "1e1", 0.9f }, { "inf", 1.0f }, { "Inf : 1", 1.0f }, { "i", 1.0f },
        { " INF", 1.0f }, { "1e999", 1.0f },
        // Below 1:1 or not a number: 1:1, never inf:1 through a negative or infinite 1/x.
        { "0.5", 0.0f }, { "0", 0.0f }, { "-2", 0.0f }, { "-inf", 0.0f }, { "1e-999", 0.0f },
        { "abc", 0.0f }, { "", 0.0f }, { ".", 0.0f }, { "nan", 0.0f }, { ": 1", 0.0f },
    };
    for (const auto& [text, value] : cases)
        EXPECT_FLOAT_EQ(textToRatio(text), value) << '"' << text << '"';
}

TEST(CompressorRatioText, ShownTextReadsBackAsTheSameText)
{
    // Two decimals lose a little: 0.1 shows as 1.11, which reads back as 0.0991, inside the 0.001
    // tolerance.
    for (float value : { 0.0f, 0.1f, 0.5f, 0.6f, 0.75f, 0.9f, 0.95f, 1.0f })
    {
        const std::string text = ratioToText(value);
        EXPECT_EQ(ratioToText(textToRatio(text)), text);
        EXPECT_NEAR(textToRatio(text), value, 1e-3f) << text;
    }
}
