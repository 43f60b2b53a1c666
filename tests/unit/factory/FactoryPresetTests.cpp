// Each plug-in ships "Factory Presets/New Sound.xml": its state at the default values, written as
// the preset writer writes it. Run with VORNEL_REGENERATE_PRESETS=1 to rewrite the files after a
// parameter table changes.

#include "plugins/chorus/ChorusProcessor.h"
#include "plugins/compressor/CompressorProcessor.h"
#include "plugins/crusher/CrusherProcessor.h"
#include "plugins/delay/DelayProcessor.h"
#include "plugins/phaser/PhaserProcessor.h"
#include "plugins/plivane/PlivaneProcessor.h"
#include "plugins/reverb/ReverbProcessor.h"
#include "plugins/trellin/TrellinProcessor.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// One row per plug-in: folder is its directory in the source tree, title the name its installed
// presets go under and the text of its TITLE file, and make builds a new processor owned by the
// caller.
struct Product
{
    const char* folder;
    const char* title;
    std::function<std::unique_ptr<PluginFrame>()> make;
};

// The rows hold factories, not instances, because a processor picks up its preset while it is
// constructed and so must be built after the folders have been set up.
const Product products[] = {
    { "chorus", "Vornel Chorus", [] { return std::make_unique<VornelChorusAudioProcessor>(); } },
    { "delay", "Vornel Delay", [] { return std::make_unique<VornelDelayAudioProcessor>(); } },
    { "compressor", "Vornel Compressor", [] { return std::make_unique<VornelCompressorAudioProcessor>(); } },
    { "crusher", "Vornel Crusher", [] { return std::make_unique<VornelCrusherAudioProcessor>(); } },
    { "phaser", "Vornel Phaser", [] { return std::make_unique<VornelPhaserAudioProcessor>(); } },
    { "reverb", "Vornel Reverb", [] { return std::make_unique<VornelReverbAudioProcessor>(); } },
    { "trellin", "Vornel Trellin", [] { return std::make_unique<VornelTrellinAudioProcessor>(); } },
    { "plivane", "Vornel Plivane", [] { return std::make_unique<VornelPlivaneAudioProcessor>(); } },
};

// Points into the source tree, for example plugins/reverb/presets, so a regenerating run changes
// the checked-out files themselves.
juce::File presetsFolder (const Product& product)
{
    return juce::File (VORNEL_SOURCE_DIR).getChildFile ("plugins").getChildFile (product.folder).getChildFile ("presets");
}
} // namespace

TEST (FactoryPresets, NewSoundHoldsTheDefaultsInTheWrittenForm)
{
    // Any non-empty value turns regeneration on, even 0.
    const bool regenerate = juce::SystemStats::getEnvironmentVariable ("VORNEL_REGENERATE_PRESETS", {}).isNotEmpty();
    for (const auto& product : products)
    {
        // Has to run before make, since the folders' contents can decide the state a new instance
        // starts with.
        testing_support::resetFolderRoots();
        auto processor = product.make();
        auto state = processor->copyState();
        // The preset name belongs to the state and would end up in the file, so it is set to a
        // fixed value before the texts are compared. The nullptr means that no undo step is
        // recorded.
        state.setProperty ("presetName", "", nullptr);

        const auto folder = presetsFolder (product);
        const auto shipped = folder.getChildFile ("New Sound.xml");
        if (regenerate)
        {
            folder.createDirectory();
            ASSERT_TRUE (PresetManager::writePresetFile (state, shipped));
            // The null line ending leaves the text as it is, and no newline is added, because the
            // check below expects the file to equal the title exactly.
            folder.getChildFile ("TITLE").replaceWithText (product.title, false, false, nullptr);
        }

        // Each product gets its own file in the test folder, such as reverb.xml, and the shipped
        // file is left untouched.
        const auto written = testing_support::testRoot().getChildFile (juce::String (product.folder) + ".xml");
        ASSERT_TRUE (PresetManager::writePresetFile (state, written));
        // The whole text is compared, so a change in layout or attribute order fails just as a
        // changed default does. A missing shipped file reads as empty text and fails here too.
        EXPECT_EQ (shipped.loadFileAsString(), written.loadFileAsString()) << shipped.getFullPathName();
        EXPECT_EQ (folder.getChildFile ("TITLE").loadFileAsString(), product.title);
    }
}

TEST (FactoryPresets, ANewInstanceStartsFromTheInstalledNewSound)
{
    for (const auto& product : products)
    {
        testing_support::resetFolderRoots();
        const auto factory = testing_support::factoryPresetFolder (product.title);
        ASSERT_TRUE (factory.createDirectory());
        // The copy must be in place before make runs, since the constructor is what looks for it.
        // The source is found by folder and the target by title.
        ASSERT_TRUE (presetsFolder (product).getChildFile ("New Sound.xml").copyFileTo (factory.getChildFile ("New Sound.xml")));

        auto processor = product.make();
        // Only the path is checked here; the file's contents are covered by the test above.
        EXPECT_EQ (processor->getCurrentPresetPath(), factory.getChildFile ("New Sound.xml")) << product.title;
    }
}
