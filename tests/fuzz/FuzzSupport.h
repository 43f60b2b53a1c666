#pragma once

// What the fuzz programs share: the private folders they run in and the check that stops a run.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fuzz_support
{
// Points the settings, user preset and factory roots at one new temporary folder, removed when
// the program ends, so a run never touches the user's files.
inline void useTemporaryFolders (const char* name)
{
    static juce::File root;
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (juce::String ("vornel-") + name + "-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        std::abort();
    root = juce::File (pattern);
    for (const char* variable : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR" })
        ::setenv (variable, pattern.c_str(), 1);
    std::atexit ([] { root.deleteRecursively(); });
}

// Stops the run with the program's name and what failed, so libFuzzer keeps the input.
inline void check (bool condition, const char* program, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "%s: %s\n", program, what);
        std::abort();
    }
}
} // namespace fuzz_support
