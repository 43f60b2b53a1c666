/*
 * Checks the NKS answers a plug-in gives its host: one text query, and integer messages that get,
 * set or describe a numbered item. A message carries its class and item code in one integer, and a
 * pointer takes the data in or out. The return value is 1 for an answer and 0 for a refusal.
 */
#include "shared/presets/Nks.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
juce::int32 message (juce::uint32 messageClass, juce::uint32 code)
{
    // The class fills the upper 16 bits and the code the lower 16, so class 0x4E49 with code 12
    // becomes 0x4E49000C.
    return static_cast<juce::int32> ((messageClass << 16) | code);
}
constexpr juce::uint32 get = 0x4E49, set = 0x6E69, describe = 0x4E69;
} // namespace

TEST (Nks, CanDoAnswersOnlyTheExactWord)
{
    EXPECT_EQ (nks::answerPluginCanDo ("NKSCallbacks"), 1);
    for (const char* other : { "nkscallbacks", "NKSCallbacksX", "" })
        EXPECT_EQ (nks::answerPluginCanDo (other), 0) << other;
    EXPECT_EQ (nks::answerPluginCanDo (nullptr), 0);
}

TEST (Nks, GetWritesItsValues)
{
    juce::int32 v32 = -1;
    EXPECT_EQ (nks::answerManufacturerSpecific (message (get, 12), 0, &v32), 1);
    EXPECT_EQ (v32, 3);
    EXPECT_EQ (nks::answerManufacturerSpecific (message (get, 13), 0, &v32), 1);
    EXPECT_EQ (v32, 0);
    juce::int64 v64 = -1;
    EXPECT_EQ (nks::answerManufacturerSpecific (message (get, 32), 0, &v64), 1);
    EXPECT_EQ (v64, 1);

    // Code 12 needs somewhere to write and is refused on null, while code 28 is answered without a
    // pointer.
    EXPECT_EQ (nks::answerManufacturerSpecific (message (get, 12), 0, nullptr), 0);
    EXPECT_EQ (nks::answerManufacturerSpecific (message (get, 28), 0, nullptr), 1);
    EXPECT_EQ (nks::answerManufacturerSpecific (message (0x4E48, 12), 0, &v32), 0);
    EXPECT_EQ (nks::answerManufacturerSpecific (message (get, 99), 0, &v32), 0);
}

TEST (Nks, SetPrintsOnlyWithTheRightSize)
{
    juce::int32 mode = 2;
    testing::internal::CaptureStdout();
    EXPECT_EQ (nks::answerManufacturerSpecific (message (set, 13), 4, &mode), 1);
    EXPECT_EQ (nks::answerManufacturerSpecific (message (set, 13), 8, &mode), 0);
    juce::uint64 version = 7;
    EXPECT_EQ (nks::answerManufacturerSpecific (message (set, 32), 8, &version), 1);
    EXPECT_EQ (nks::answerManufacturerSpecific (message (set, 32), 8, nullptr), 0);
    // The exact match also proves that the two refused calls printed nothing.
    EXPECT_EQ (testing::internal::GetCapturedStdout(),
               "Set the plugin to compact view\nCurrent nks version of the host is: 7\n");
}

TEST (Nks, DescribeGivesSizeAndSettableFlag)
{
    struct Case { juce::uint32 code; juce::int64 size; juce::uint8 flag; };
    for (auto c : { Case { 12, 4, 0 }, Case { 13, 4, 1 }, Case { 28, 1, 0 }, Case { 32, 8, 1 } })
    {
        // The reply is an 8-byte size followed by a flag byte. The 0xee fill exposes bytes left
        // unwritten: a size of 4 stored in four bytes would not read back as 4.
        unsigned char buffer[9];
        std::memset (buffer, 0xee, sizeof (buffer));
        EXPECT_EQ (nks::answerManufacturerSpecific (message (describe, c.code), 0, buffer), 1);
        juce::int64 size;
        std::memcpy (&size, buffer, 8);
        EXPECT_EQ (size, c.size) << c.code;
        EXPECT_EQ (buffer[8], c.flag) << c.code;
    }
    EXPECT_EQ (nks::answerManufacturerSpecific (message (describe, 99), 0, nullptr), 0);
}
