/*
 * Gives the test run one temporary folder, split into numbered generations. resetFolderRoots moves
 * to the next number, creates its three folders and points the XDG variables at them. The path
 * functions work from the same number, so they name the folders of the latest reset.
 */
#include "support/TestFolders.h"

#include <cstdlib>

namespace testing_support
{
namespace
{
juce::File& root()
{
    static juce::File folder = []
    {
        // Time and random number together keep test runs that overlap out of each other's folder.
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("vornel-tests-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                      + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
        dir.createDirectory();
        return dir;
    }();
    return folder;
}

// Raised before the first export, so the first folders in use lie under "1".
int generation = 0;

juce::File current (const char* name)
{
    return root().getChildFile (juce::String (generation)).getChildFile (name);
}

void exportRoots()
{
    for (auto [variable, name] : { std::pair { "XDG_CONFIG_HOME", "config" },
                                   std::pair { "XDG_DATA_HOME", "data" },
                                   std::pair { "XDG_DOCUMENTS_DIR", "documents" } })
    {
        auto dir = current (name);
        dir.createDirectory();
        ::setenv (variable, dir.getFullPathName().toRawUTF8(), 1);
    }
}
} // namespace

juce::File testRoot() { return root(); }

void resetFolderRoots()
{
    // The number has to change first, or the variables would point at the previous folders again.
    ++generation;
    exportRoots();
}

juce::File configRoot() { return current ("config"); }
juce::File dataRoot() { return current ("data"); }
juce::File documentsRoot() { return current ("documents"); }

juce::File settingsFile (const juce::String& title)
{
    return configRoot().getChildFile ("Kelvane").getChildFile (title).getChildFile (title + ".settings");
}

juce::File dataFolder (const juce::String& title) { return dataRoot().getChildFile ("Kelvane").getChildFile (title); }

juce::File factoryPresetFolder (const juce::String& title) { return dataFolder (title).getChildFile ("Factory Presets"); }

juce::File userPresetFolder (const juce::String& title)
{
    return documentsRoot().getChildFile ("Kelvane").getChildFile (title).getChildFile ("User Presets");
}
} // namespace testing_support
