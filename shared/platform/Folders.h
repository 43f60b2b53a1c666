#pragma once

#include <juce_core/juce_core.h>

// Where a product keeps its files. macOS keeps the exact Library and Documents paths;
// Linux uses the XDG folders, so a test can point every root at a temporary folder.
namespace vornel::folders
{
// The settings folder: ~/Library/Application Support/Kelvane/<title> on macOS,
// $XDG_CONFIG_HOME (or ~/.config)/Kelvane/<title> on Linux.
juce::File settingsFolder (const juce::String& productTitle);

// The default user preset folder: ~/Documents/Kelvane/<title>/User Presets on macOS,
// the XDG documents folder + Kelvane/<title>/User Presets on Linux.
juce::File defaultUserPresetFolder (const juce::String& productTitle);

// The product's folder under the common data root: /Library/Application Support/Kelvane/<title>
// on macOS, $XDG_DATA_HOME (or ~/.local/share)/Kelvane/<title> on Linux.
juce::File productDataFolder (const juce::String& productTitle);

// productDataFolder / "Factory Presets".
juce::File factoryPresetFolder (const juce::String& productTitle);
} // namespace vornel::folders
