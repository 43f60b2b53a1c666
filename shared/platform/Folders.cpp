/*
 * Works out where a product's settings, presets and data live by appending maker and title to a
 * root picked for the platform. The functions compute paths and create no folders. The environment
 * is read on each call, so a changed variable moves the next result.
 */
#include "shared/platform/Folders.h"

namespace vornel::folders
{
namespace
{
// Built during static initialisation, so other files' static initialisers must not rely on these
// functions.
const juce::String maker { "Kelvane" };

#if ! JUCE_MAC
// An XDG variable counts only when it holds an absolute path.
juce::File xdgRoot (const char* variable, const char* fallbackBelowHome)
{
    // Unset and relative values both fall back: "conf" with home /home/u and fallback ".config"
    // gives /home/u/.config.
    const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});
    if (juce::File::isAbsolutePath (value))
        return juce::File (value);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
}
#endif
} // namespace

juce::File settingsFolder (const juce::String& productTitle)
{
#if JUCE_MAC
    // On macOS JUCE's location is ~/Library itself, so "Application Support" has to be added.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support").getChildFile (maker).getChildFile (productTitle);
#else
    return xdgRoot ("XDG_CONFIG_HOME", ".config").getChildFile (maker).getChildFile (productTitle);
#endif
}

juce::File defaultUserPresetFolder (const juce::String& productTitle)
{
#if JUCE_MAC
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
#else
    // JUCE reads the documents folder from user-dirs.dirs; the variable, when set, wins.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("XDG_DOCUMENTS_DIR", {});
    const auto documents = juce::File::isAbsolutePath (fromEnvironment)
                             ? juce::File (fromEnvironment)
                             : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
#endif
    return documents.getChildFile (maker).getChildFile (productTitle).getChildFile ("User Presets");
}

juce::File productDataFolder (const juce::String& productTitle)
{
#if JUCE_MAC
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory)
        .getChildFile ("Application Support").getChildFile (maker).getChildFile (productTitle);
#else
    return xdgRoot ("XDG_DATA_HOME", ".local/share").getChildFile (maker).getChildFile (productTitle);
#endif
}

juce::File factoryPresetFolder (const juce::String& productTitle)
{
    // Follows the data root: XDG_DATA_HOME=/data and title "T" give /data/Kelvane/T/Factory
    // Presets on Linux.
    return productDataFolder (productTitle).getChildFile ("Factory Presets");
}
} // namespace vornel::folders
