#pragma once

#include <juce_core/juce_core.h>

// Every folder root the plug-ins use (settings, user presets, factory presets) points into one
// temporary folder for the whole test run, so no test touches the user's own files.
namespace testing_support
{
juce::File testRoot();

// A fresh, empty set of roots: call it where a test needs a machine without settings.
void resetFolderRoots();

juce::File configRoot();
juce::File dataRoot();
juce::File documentsRoot();
} // namespace testing_support
