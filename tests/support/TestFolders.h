#pragma once

#include <gtest/gtest.h>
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

// Where the plug-in titled `title` keeps its files under the current roots.
juce::File settingsFile (const juce::String& title);
juce::File dataFolder (const juce::String& title);
juce::File factoryPresetFolder (const juce::String& title);
juce::File userPresetFolder (const juce::String& title);

// A test on a machine without settings or presets. The roots are reset as the fixture is
// built, before the members of a derived fixture: a processor reads its settings as it is made.
class FreshFolders : public testing::Test
{
protected:
    FreshFolders() { resetFolderRoots(); }
};
} // namespace testing_support
