/*
 * Checks how preset folders are scanned, sorted and numbered, and how the manager finds the user
 * folder. Tests put small files on disk and then either scan a PresetFolder directly or read the
 * list that PresetManager makes from the user and factory trees. The manager scans when it is
 * constructed and again on rescan, so files and settings must be in place before one of these.
 * Links between folders get tests of their own, since a scan that followed them freely might not
 * end.
 */
#include "plugins/chorus/ChorusProcessor.h"
#include "shared/presets/PresetManager.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
juce::File userFolder() { return testing_support::userPresetFolder ("Vornel Chorus"); }
juce::File factoryFolder() { return testing_support::factoryPresetFolder ("Vornel Chorus"); }

// The content is just "x", which is no valid preset. That is enough here because listing goes by
// file name and does not open the files.
juce::File touch (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithText ("x")) << file.getFullPathName();
    return file;
}

// Walks the manager's single numbering, which runs through the user tree and then the factory
// tree.
std::vector<juce::String> flatNames (const PresetManager& manager)
{
    std::vector<juce::String> names;
    for (int i = 0; i < manager.getNumPresets(); ++i)
        names.push_back (manager.getPresetAt (i).getFileName());
    return names;
}

// Takes only the presets directly in this folder; those in sub-folders are left out.
std::vector<juce::String> ownNames (const PresetFolder& node)
{
    std::vector<juce::String> names;
    for (const auto& f : node.presets)
        names.push_back (f.getFileName());
    return names;
}
} // namespace

class PresetFolders : public testing_support::FreshFolders
{
};

TEST_F (PresetFolders, FlatOrderIsOwnPresetsThenSubFoldersUserBeforeFactory)
{
    touch (userFolder().getChildFile ("b.xml"));
    touch (userFolder().getChildFile ("a.xml"));
    touch (userFolder().getChildFile ("S/c.xml"));
    touch (factoryFolder().getChildFile ("y.xml"));
    touch (factoryFolder().getChildFile ("x.xml"));
    touch (userFolder().getChildFile ("notes.txt"));

    VornelChorusAudioProcessor p;
    PresetManager manager (p);
    // The user folder's own files come first as 0 and 1, then "S/c.xml" as 2, then the factory
    // files as 3 and 4. "notes.txt" has no preset extension and takes no number.
    EXPECT_EQ (flatNames (manager), (std::vector<juce::String> { "a.xml", "b.xml", "c.xml", "x.xml", "y.xml" }));

    const auto y = factoryFolder().getChildFile ("y.xml");
    // Inside the factory tree "y.xml" is number 1. The manager adds the 3 user presets in front of
    // it, which gives 4.
    EXPECT_EQ (manager.getFactoryPresets().indexOf (y), 1);
    EXPECT_EQ (manager.indexOfPreset (y), 4);
    EXPECT_EQ (manager.indexOfPreset (userFolder().getChildFile ("S/c.xml")), 2);
    EXPECT_EQ (manager.indexOfPreset (userFolder().getChildFile ("notes.txt")), -1);
    EXPECT_EQ (manager.indexOfPreset (juce::File()), -1);
    // Five presets end at index 4. An index past either end gives an empty File, so callers need
    // no range check of their own.
    EXPECT_EQ (manager.getPresetAt (5), juce::File());
    EXPECT_EQ (manager.getPresetAt (-1), juce::File());

    EXPECT_EQ (manager.getCurrentPresetIndex(), -1);
    manager.setCurrentPreset (y);
    EXPECT_EQ (manager.getCurrentPresetIndex(), 4);

    ASSERT_EQ (manager.getUserPresets().subFolders.size(), 1u);
    EXPECT_EQ (manager.getUserPresets().subFolders[0].folder.getFileName(), "S");
    EXPECT_EQ (manager.getUserPresets().countPresets(), 3);
}

// Names are compared by character code: "." comes before digits, digits before capitals, and
// capitals before small letters, so "Zest" precedes "air". Digits are compared as text, which puts
// "10" before "9".
TEST_F (PresetFolders, SortIsCaseSensitiveByNameWithoutExtension)
{
    for (const char* name : { "air.xml", "Zest.xml", "._Warm.xml", "Warm.xml", "Bright.vqx", "Bright.xml", "10.xml", "9.xml" })
        touch (userFolder().getChildFile (name));
    touch (userFolder().getChildFile ("beta/p.xml"));
    touch (userFolder().getChildFile ("Alpha/q.xml"));

    // A node can be used without an owner. Scanning and sorting are separate steps, and the order
    // checked below is only promised after sort.
    PresetFolder node (nullptr, userFolder());
    node.scan();
    node.sort();
    auto names = ownNames (node);
    // This has to stop the test on a mismatch, as the next lines index into the vector.
    ASSERT_EQ (names.size(), 8u);
    // The two Bright files have no defined order between them.
    if (names[3] == "Bright.vqx")
        std::swap (names[3], names[4]);
    EXPECT_EQ (names, (std::vector<juce::String> { "._Warm.xml", "10.xml", "9.xml", "Bright.xml", "Bright.vqx", "Warm.xml",
                                                   "Zest.xml", "air.xml" }));
    ASSERT_EQ (node.subFolders.size(), 2u);
    EXPECT_EQ (node.subFolders[0].folder.getFileName(), "Alpha");
    EXPECT_EQ (node.subFolders[1].folder.getFileName(), "beta");
}

// The user folder does not exist either, and asking for a scan below it must not bring it into
// being.
TEST_F (PresetFolders, MissingFolderGivesAnEmptyTree)
{
    PresetFolder node (nullptr, userFolder().getChildFile ("nowhere"));
    node.scan();
    EXPECT_EQ (node.countPresets(), 0);
    EXPECT_TRUE (node.subFolders.empty());
    EXPECT_FALSE (userFolder().exists()) << "scanning creates no folder";
}

// A link back to a parent folder would make the scan recurse without end.
TEST_F (PresetFolders, SymbolicLinkCyclesAreCut)
{
    touch (userFolder().getChildFile ("top.xml"));
    touch (userFolder().getChildFile ("A/inner.xml"));
    // The object is the target and the argument is the link to create, so "A/back to top" points
    // at the user folder. The next line makes a link inside A that points at A itself.
    ASSERT_TRUE (userFolder().createSymbolicLink (userFolder().getChildFile ("A/back to top"), true));
    ASSERT_TRUE (userFolder().getChildFile ("A").createSymbolicLink (userFolder().getChildFile ("A/self"), true));
    // A link to a folder outside the tree is followed.
    touch (testing_support::documentsRoot().getChildFile ("Elsewhere/far.xml"));
    ASSERT_TRUE (testing_support::documentsRoot().getChildFile ("Elsewhere")
                     .createSymbolicLink (userFolder().getChildFile ("Linked"), true));

    PresetFolder node (nullptr, userFolder());
    node.scan();
    node.sort();
    // The three are top.xml, A/inner.xml and Linked/far.xml. A cycle that was followed would list
    // the first two again under longer paths.
    EXPECT_EQ (node.countPresets(), 3);
    ASSERT_EQ (node.subFolders.size(), 2u);
    EXPECT_EQ (node.subFolders[0].folder.getFileName(), "A");
    EXPECT_EQ (node.subFolders[1].folder.getFileName(), "Linked");
    EXPECT_TRUE (node.subFolders[0].subFolders.empty()) << "the links back are not listed";
    EXPECT_EQ (ownNames (node.subFolders[1]), (std::vector<juce::String> { "far.xml" }));
    // Files behind a link keep the path through the link. The index is 2 because top.xml is 0 and
    // A/inner.xml is 1.
    EXPECT_EQ (node.indexOf (userFolder().getChildFile ("Linked/far.xml")), 2);
}

// Move assignment takes over the folder and its contents but not the owner. A tree scanned without
// an owner can so be moved into one the manager holds without cutting its tie to the manager.
TEST_F (PresetFolders, MovingKeepsTheTargetsOwner)
{
    VornelChorusAudioProcessor p;
    PresetManager manager (p);
    PresetFolder target (&manager, juce::File ("/a"));
    PresetFolder source (nullptr, juce::File ("/b"));
    source.presets.push_back (juce::File ("/b/x.xml"));
    target = std::move (source);
    EXPECT_EQ (target.owner, &manager);
    EXPECT_EQ (target.folder, juce::File ("/b"));
    EXPECT_EQ (target.presets.size(), 1u);
}

TEST_F (PresetFolders, UserFolderFromTheSettings)
{
    VornelChorusAudioProcessor p;
    auto* settings = p.applicationProperties.getUserSettings();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Case { const char* stored; juce::File expected; };
    // Empty and relative settings fall back to the standard folder, a leading "~" stands for the
    // home folder, and the comma is dropped from the path.
    const Case cases[] = {
        { "", userFolder() },
        { "relative/folder", userFolder() },
        { "~/My Presets", home.getChildFile ("My Presets") },
        { "/data/Vornel, mine", juce::File ("/data/Vornel mine") },
    };
    for (const auto& c : cases)
    {
        settings->setValue ("userPresetFolder", c.stored);
        EXPECT_EQ (PresetManager::getUserPresetFolder (&p.applicationProperties, "Vornel Chorus"), c.expected) << c.stored;
    }
    // Without any settings the standard folder is used, so a null pointer is a valid argument.
    EXPECT_EQ (PresetManager::getUserPresetFolder (nullptr, "Vornel Chorus"), userFolder());
    EXPECT_EQ (PresetManager::getFactoryPresetFolder ("Vornel Chorus"), factoryFolder());
}

TEST_F (PresetFolders, RescanSeesNewFilesAndTheChosenUserFolder)
{
    struct Counter : PresetManager::Listener
    {
        int lists = 0;
        void presetListChanged() override { ++lists; }
    };

    VornelChorusAudioProcessor p;
    PresetManager manager (p);
    EXPECT_EQ (p.presetManager, &manager);
    Counter counter;
    manager.addListener (&counter);
    EXPECT_EQ (manager.getNumPresets(), 0);

    touch (userFolder().getChildFile ("new.xml"));
    EXPECT_EQ (manager.getNumPresets(), 0) << "not seen before a rescan";
    manager.rescan();
    EXPECT_EQ (flatNames (manager), (std::vector<juce::String> { "new.xml" }));
    // One rescan gives one notification; the scan made on construction came before the listener
    // was added.
    EXPECT_EQ (counter.lists, 1);

    const auto chosen = testing_support::documentsRoot().getChildFile ("Chosen");
    touch (chosen.getChildFile ("one.xml"));
    touch (chosen.getChildFile ("two.vqx"));
    // rescan reads the setting again, so the manager need not be rebuilt when the folder changes.
    // The list then holds only the two files of the chosen folder, and "new.xml" is gone from it.
    p.applicationProperties.getUserSettings()->setValue ("userPresetFolder", chosen.getFullPathName());
    manager.rescan();
    EXPECT_EQ (manager.getUserPresets().folder, chosen);
    EXPECT_EQ (flatNames (manager), (std::vector<juce::String> { "one.xml", "two.vqx" }));
    manager.removeListener (&counter);
}

TEST_F (PresetFolders, ManagerTiesItselfToTheProcessor)
{
    VornelChorusAudioProcessor p;
    {
        PresetManager manager (p);
        EXPECT_EQ (p.presetManager, &manager);
        EXPECT_EQ (manager.getPresetExtension(), ".xml");
        EXPECT_EQ (manager.getLegacyPresetExtension(), ".vqx");
    }
    // Leaving the inner scope destroys the manager, which must clear the processor's pointer
    // because the processor outlives it.
    EXPECT_EQ (p.presetManager, nullptr);
}

namespace
{
// Counts levels including the node itself, so a folder without sub-folders has depth 1. That is
// why the limit below is maxScanDepth + 1.
int depthOf (const PresetFolder& node)
{
    int deepest = 0;
    for (const auto& sub : node.subFolders)
        deepest = std::max (deepest, depthOf (sub));
    return deepest + 1;
}

// Counts this node and the nodes below it, so the result is at least 1.
int nodesIn (const PresetFolder& node)
{
    int count = 1;
    for (const auto& sub : node.subFolders)
        count += nodesIn (sub);
    return count;
}
} // namespace

// A user folder set to the root of the disk (which holds /proc and /sys), or a tree of links
// whose paths double at every level, is walked only within the bounds.
TEST_F (PresetFolders, TheScanStaysWithinItsBoundsWhateverTheFolderHolds)
{
    const auto links = testing_support::documentsRoot().getChildFile ("Links");
    // Each folder L0 to L15 gets links "a" and "b" to the next one. No link leads back to a
    // parent, so cutting cycles does not help: there are 2^16 = 65536 different paths from L0 to
    // the one file in L16. Only the limits on depth and entries keep the scan short.
    for (int level = 0; level < 16; ++level)
    {
        const auto here = links.getChildFile ("L" + juce::String (level));
        const auto below = links.getChildFile ("L" + juce::String (level + 1));
        ASSERT_TRUE (here.createDirectory());
        // This folder is "here" in the next round; createDirectory also succeeds for a folder that
        // already exists.
        ASSERT_TRUE (below.createDirectory());
        for (const char* name : { "a", "b" })
            ASSERT_TRUE (below.createSymbolicLink (here.getChildFile (name), true));
    }
    touch (links.getChildFile ("L16").getChildFile ("deep.xml"));

    const struct
    {
        const char* what;
        juce::File folder;
    } cases[] = {
        { "the root of the disk", juce::File ("/") },
        { "sixteen levels of two links each", links.getChildFile ("L0") },
    };
    for (const auto& c : cases)
    {
        VornelChorusAudioProcessor p;
        // Set before the manager is made, because its constructor already scans the folder.
        p.applicationProperties.getUserSettings()->setValue ("userPresetFolder", c.folder.getFullPathName());
        PresetManager manager (p);
        const auto& tree = manager.getUserPresets();
        EXPECT_EQ (tree.folder, c.folder) << c.what;
        EXPECT_LE (depthOf (tree), PresetFolder::maxScanDepth + 1) << c.what;
        EXPECT_LE (nodesIn (tree), PresetFolder::maxScanEntries) << c.what;
        // A scan stopped at its limits must still give a usable list, in which each entry is a
        // file that exists.
        for (int i = 0; i < manager.getNumPresets(); ++i)
            EXPECT_TRUE (manager.getPresetAt (i).existsAsFile()) << c.what;
    }
}
