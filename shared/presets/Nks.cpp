/*
 * Answers a host's queries from fixed values and keeps no state. The upper half of a message index
 * picks reading, setting or describing, and the lower half picks the item. Set messages are
 * checked, printed and acknowledged, so a later read still gives the same answer.
 */
#include "shared/presets/Nks.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace nks
{
namespace
{
constexpr juce::uint32 getClass = 0x4E49;      // 'N' 'I'
constexpr juce::uint32 setClass = 0x6E69;      // 'n' 'i'
constexpr juce::uint32 describeClass = 0x4E69; // 'N' 'i'

// Writes nine bytes: the size in the first eight, then the settable flag at offset 8. The buffer
// must hold them all; null is left alone.
void describe (void* ptr, juce::int64 size, juce::uint8 settable)
{
    if (ptr == nullptr)
        return;
    std::memcpy (ptr, &size, sizeof (size));
    std::memcpy (static_cast<char*> (ptr) + 8, &settable, 1);
}

// T fixes how many bytes are written, so it must match the size that the describe class reports
// for the same code.
template <typename T>
juce::pointer_sized_int writeAnswer (void* ptr, T answer)
{
    if (ptr == nullptr)
        return 0;
    std::memcpy (ptr, &answer, sizeof (answer));
    return 1;
}
} // namespace

juce::pointer_sized_int answerPluginCanDo (const void* ptr)
{
    return ptr != nullptr && std::strcmp (static_cast<const char*> (ptr), "NKSCallbacks") == 0 ? 1 : 0;
}

juce::pointer_sized_int answerManufacturerSpecific (juce::int32 index, juce::pointer_sized_int value, void* ptr)
{
    // Going through unsigned keeps a negative index from smearing its sign bit into the class.
    // Index 0x4E49000C gives class 0x4E49 and code 12.
    const auto messageClass = static_cast<juce::uint32> (index) >> 16;
    const auto code = static_cast<juce::uint32> (index) & 0xffffu;

    switch (messageClass)
    {
        case getClass:
            switch (code)
            {
                case 12: return writeAnswer<juce::int32> (ptr, 3);
                case 13: return writeAnswer<juce::int32> (ptr, 0);
                case 28: return 1;
                case 32: return writeAnswer<juce::int64> (ptr, 1);
                default: return 0;
            }

        case setClass:
            if (ptr == nullptr)
                return 0;
            // The value must equal the byte count copied below; any other size falls through to
            // the 0.
            if (code == 13 && value == 4)
            {
                juce::int32 mode = 0;
                std::memcpy (&mode, ptr, sizeof (mode));
                // Any mode but 1 and 2, negative ones included, prints as "not embedded".
                const char* name = mode == 2 ? "compact" : (mode == 1 ? "big" : "not embedded");
                std::cout << "Set the plugin to " << name << " view" << std::endl;
                return 1;
            }
            if (code == 32 && value == 8)
            {
                juce::uint64 version = 0;
                std::memcpy (&version, ptr, sizeof (version));
                std::cout << "Current nks version of the host is: " << version << std::endl;
                return 1;
            }
            return 0;

        case describeClass:
            switch (code)
            {
                case 12: describe (ptr, 4, 0); return 1;
                case 13: describe (ptr, 4, 1); return 1;
                case 28: describe (ptr, 1, 0); return 1;
                case 32: describe (ptr, 8, 1); return 1;
                default: return 0;
            }

        default:
            return 0;
    }
}
} // namespace nks
