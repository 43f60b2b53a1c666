// The preset box's menu: both layouts with their ids and order, picking a preset, and every
// action through a chooser that the test answers.

#include "EditorTestSupport.h"

#include <cstdlib>
#include <optional>
#include <string>

using editor_test::EditorTest;
using editor_test::factoryFolder;
using editor_test::userFolder;

namespace
{
// One line per menu row: "name #id", "[sub-menu] id {rows}", "== header", "----", "spacer h";
// " off" for a disabled row, " ticked", and " |" where a column ends.
juce::String describe (const juce::PopupMenu::Item& item)
{
    // The kinds are tested in order, and the first match decides the text. A row with a custom
    // component is described by its height alone, so its own text and id do not show.
    juce::String text;
    if (item.isSeparator)
        text = "----";
    else if (item.isSectionHeader)
        text = "== " + item.text;
    else if (item.customComponent != nullptr)
    {
        int w = 0, h = 0;
        item.customComponent->getIdealSize (w, h);
        text = "spacer " + juce::String (h);
    }
    else if (item.subMenu != nullptr)
        text = "[" + item.text + "] " + juce::String (item.itemID);
    else
        text = item.text + " #" + juce::String (item.itemID);

    // Separators and headers cannot be picked, so their enabled flag is left out instead of adding
    // noise to the expected rows.
    if (! item.isSeparator && ! item.isSectionHeader && ! item.isEnabled)
        text << " off";
    if (item.isTicked)
        text << " ticked";
    // The tick comes before the braces and the column end after them, as in "[S] -2 ticked {c #3
    // ticked}". Tests compare whole strings and look for a trailing " |", so this order must stay.
    if (item.subMenu != nullptr)
    {
        juce::StringArray rows;
        // The iterator is told not to descend, because describe calls itself for nested rows.
        // Descending here as well would list deeper rows twice.
        for (juce::PopupMenu::MenuItemIterator it (*item.subMenu, false); it.next();)
            rows.add (describe (it.getItem()));
        text << " {" << rows.joinIntoString (", ") << "}";
    }
    if (item.shouldBreakAfter)
        text << " |";
    return text;
}

// Gives one string for each top-level row, with the rows of a sub-menu inside their parent's
// string. That is why tests can use fixed indexes such as rows[1].
std::vector<juce::String> describe (const juce::PopupMenu& menu)
{
    std::vector<juce::String> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
        rows.push_back (describe (it.getItem()));
    return rows;
}

// Takes the first list by value, so a braced list of expected rows can be passed straight in and
// extended.
std::vector<juce::String> concat (std::vector<juce::String> a, const std::vector<juce::String>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The rows that follow the preset lists. Only "Save" and "Set as default" depend on there being a
// current preset file. The clickable rows share the id -1, so runAction has to find them by their
// text.
const std::vector<juce::String>& actionRows (bool presetExists)
{
    static const std::vector<juce::String> withFile {
        "Save #-1", "Save as.. #-1", "Load #-1", "----", "Set as default #-1", "----",
        "Show user preset folder #-1", "Show factory preset folder #-1", "Change user preset location #-1",
        "Rescan presets #-1", "spacer 10",
    };
    static const std::vector<juce::String> withoutFile {
        "Save #-1 off", "Save as.. #-1", "Load #-1", "----", "Set as default #-1 off", "----",
        "Show user preset folder #-1", "Show factory preset folder #-1", "Change user preset location #-1",
        "Rescan presets #-1", "spacer 10",
    };
    return presetExists ? withFile : withoutFile;
}
} // namespace

// Drives the preset box without showing a popup: the menu is read as text, actions run through
// their callbacks, and picks go to the handler that the box uses when its popup closes.
class PresetMenu : public EditorTest
{
protected:
    // This is the box's own root menu, not a copy, so the editor must be open.
    juce::PopupMenu& menu() { return *editor->presetBox.getRootMenu(); }

    // The menu as the box shows it: rebuilt, then ticked by the box.
    std::vector<juce::String> shownMenu()
    {
        // A rebuild may still be waiting in the message queue. Ticking first would mark the old
        // menu, and the rebuild would then drop the ticks.
        editor_test::pumpMessages();
        editor->presetBox.prepareRootMenu();
        return describe (menu());
    }

    // Runs an action item of the root menu as a click on it does; it must be enabled.
    void runAction (const juce::String& text)
    {
        editor_test::pumpMessages();
        // Searches the top level only, which is where the action rows are, so a preset with the
        // same name inside a sub-menu is not taken for an action.
        for (juce::PopupMenu::MenuItemIterator it (menu(), false); it.next();)
        {
            auto& item = it.getItem();
            if (item.text != text)
                continue;
            // A failed ASSERT leaves only this helper. The calling test goes on, so its own checks
            // can fail after this one.
            ASSERT_TRUE (item.isEnabled) << text;
            ASSERT_NE (item.customCallback, nullptr) << text;
            // In JUCE, false from the callback means that the click has been dealt with, so the
            // menu does not hand the row's id on as its result. Otherwise the box would receive -1
            // as a selection.
            EXPECT_FALSE (item.customCallback->menuItemTriggered()) << text << " must report no result";
            return;
        }
        FAIL() << "no menu item " << text;
    }

    // What the user's pick does: the box takes the id and announces it.
    void pick (int id)
    {
        ComboBoxImproved::popupMenuFinishedCallback (id, &editor->presetBox);
    }

    void setCurrent (const juce::File& file)
    {
        // Makes the file current. Tests that also need its values in the processor call loadPreset
        // afterwards.
        editor->presetManager.setCurrentPreset (file);
        editor_test::pumpMessages();
    }

    float storedMix (const juce::File& file)
    {
        // Reads the value from the file on disk, not from the processor. A file that does not
        // parse or has no Mix entry gives -1, which none of the expected values equals.
        auto xml = juce::parseXML (file);
        if (xml == nullptr)
            return -1.0f;
        for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "Mix")
                return (float) param->getDoubleAttribute ("value");
        return -1.0f;
    }

    void setMix (float plain)
    {
        // Takes the plain value, so it can be compared directly with mix() and storedMix().
        auto* parameter = processor->parameters.getParameter ("Mix");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }
};

//==============================================================================
TEST_F (PresetMenu, FactoryFolderWithoutSubFoldersListsTwoSubMenus)
{
    // Written as b before a, and Warm before New Sound, so the expected order shows sorting by
    // name and not by creation.
    writePreset (userFolder().getChildFile ("b.xml"), 2.0f);
    writePreset (userFolder().getChildFile ("a.xml"), 1.0f);
    writePreset (factoryFolder().getChildFile ("Warm.xml"), 4.0f);
    writePreset (factoryFolder().getChildFile ("New Sound.xml"), 3.0f);
    openEditor();

    // Ids run on from the user presets into the factory ones: a and b take 1 and 2, New Sound and
    // Warm 3 and 4. With no current preset, "Save" and "Set as default" are off.
    EXPECT_EQ (shownMenu(), concat ({ "spacer 5",
                                      "[User Presets] 0 {a #1, b #2}",
                                      "[Factory Presets] 0 {New Sound #3, Warm #4}",
                                      "----" },
                                    actionRows (false)));
    EXPECT_EQ (editor->presetBox.getTextWhenNothingSelected(), "default");

    setCurrent (factoryFolder().getChildFile ("Warm.xml"));
    // Making Warm current changes three things: its row is ticked, the sub-menu holding it is
    // ticked and goes from id 0 to -2, and the two file actions become enabled.
    EXPECT_EQ (shownMenu(), concat ({ "spacer 5",
                                      "[User Presets] 0 {a #1, b #2}",
                                      "[Factory Presets] -2 ticked {New Sound #3, Warm #4 ticked}",
                                      "----" },
                                    actionRows (true)));
    EXPECT_EQ (editor->presetBox.getText(), "Warm");
}

TEST_F (PresetMenu, FactorySubFoldersGiveThreeColumnsWithOwnPresetsNumberedFirst)
{
    writePreset (userFolder().getChildFile ("a.xml"), 1.0f);
    writePreset (userFolder().getChildFile ("b.xml"), 2.0f);
    const auto c = writePreset (userFolder().getChildFile ("S").getChildFile ("c.xml"), 3.0f);
    writePreset (factoryFolder().getChildFile ("New Sound.xml"), 4.0f);
    for (auto [folder, name] : { std::pair { "F1", "x" }, std::pair { "F2", "y" }, std::pair { "F3", "z" } })
        writePreset (factoryFolder().getChildFile (folder).getChildFile (juce::String (name) + ".xml"), 5.0f);
    openEditor();

    // Ids do not follow the order on screen. Each folder's own presets are numbered before those
    // in its sub-folders, so a and b get 1 and 2 and c gets 3, although [S] is drawn above them.
    // The factory side goes on with New Sound at 4 and x, y and z at 5 to 7.
    EXPECT_EQ (shownMenu(), concat ({ "== User Presets", "spacer 7", "[S] 0 {c #3}", "a #1", "b #2", "spacer 110 |",
                                      "== Factory Presets", "spacer 7", "[F1] 0 {x #5}", "[F2] 0 {y #6}",
                                      "[F3] 0 {z #7}", "New Sound #4", "spacer 110 |",
                                      "spacer 20" },
                                    actionRows (false)));

    // Picking c loads it; then c and the folder holding it are ticked.
    pick (3);
    EXPECT_EQ (currentPreset(), c);
    EXPECT_FLOAT_EQ (mix(), 3.0f);
    const auto rows = shownMenu();
    // Index 2 because the header and its spacer take the first two rows.
    EXPECT_EQ (rows[2], "[S] -2 ticked {c #3 ticked}");
    EXPECT_EQ (rows[3], "a #1");
    EXPECT_EQ (editor->presetBox.getText(), "c");
}

TEST_F (PresetMenu, ColumnSpacersEvenOutTheColumns)
{
    struct Case
    {
        const char* name;
        juce::StringArray userPresets, factoryPresets;
        // Holds just the rows that end a column, marked by a trailing " |". The last column has no
        // such row, so three columns give two entries.
        std::vector<juce::String> expectedColumnEnds;
    };
    // The heights fit 22 for each row a column is short of the tallest one, where the action
    // column counts eight. Three factory folders lack 5 rows, giving 110; one row lacks 7, giving
    // 154; against a user column of ten, two folders lack 8, giving 176. The tallest column itself
    // ends in a plain row, as with p9.
    const Case cases[] = {
        { "user folder without sub-folders, three factory folders",
          { "a", "b" }, { "F1/x", "F2/y", "F3/z" },
          { "[User Presets] 0 {a #1, b #2} |", "spacer 110 |" } },
        { "a user folder of ten rows, two factory folders",
          { "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "S/c" }, { "F1/x", "F2/y" },
          { "p9 #9 |", "spacer 176 |" } },
        { "few rows on both sides",
          { "S/c" }, { "F1/x" },
          { "spacer 154 |", "spacer 154 |" } },
    };
    for (const auto& c : cases)
    {
        // Each case needs empty folders, and the processor is created after the reset so that it
        // starts from them.
        testing_support::resetFolderRoots();
        processor = std::make_unique<VornelChorusAudioProcessor>();
        // A name such as "S/c" is resolved as a relative path, which puts c.xml into the
        // sub-folder S.
        for (const auto& p : c.userPresets)
            writePreset (userFolder().getChildFile (p + ".xml"), 1.0f);
        for (const auto& p : c.factoryPresets)
            writePreset (factoryFolder().getChildFile (p + ".xml"), 1.0f);
        openEditor();

        std::vector<juce::String> ends;
        for (const auto& row : shownMenu())
            if (row.endsWith (" |"))
                ends.push_back (row);
        EXPECT_EQ (ends, c.expectedColumnEnds) << c.name;
        // The editor has to go before the next round replaces the processor that it belongs to.
        closeEditor();
    }
}

TEST_F (PresetMenu, PickingLoadsAndPickingTheCurrentPresetAgainReloadsIt)
{
    const auto a = writePreset (userFolder().getChildFile ("a.xml"), 10.0f);
    writePreset (factoryFolder().getChildFile ("f.xml"), 20.0f);
    openEditor();
    editor_test::pumpMessages();

    // The user preset a has id 1, so the factory preset f comes next with id 2.
    pick (2);
    EXPECT_EQ (currentPreset().getFileName(), "f.xml");
    EXPECT_FLOAT_EQ (mix(), 20.0f);
    EXPECT_EQ (processor->parameters.state.getProperty ("presetName").toString(),
               factoryFolder().getChildFile ("f.xml").getFullPathName());

    pick (1);
    EXPECT_EQ (currentPreset(), a);
    // Moves the value away from the stored 10, so that only a real reload can bring it back. An
    // ordinary JUCE combo box reports no change when the selected id is picked again, so this
    // needs handling of its own.
    setMix (77.0f);
    pick (1);
    EXPECT_FLOAT_EQ (mix(), 10.0f);
    EXPECT_EQ (editor->presetBox.getSelectedId(), 1);
}

TEST_F (PresetMenu, AnIdThatResolvesToNoPresetLoadsNothingAndPutsTheSelectionBack)
{
    const auto a = writePreset (userFolder().getChildFile ("a.xml"), 10.0f);
    writePreset (userFolder().getChildFile ("S").getChildFile ("c.xml"), 30.0f);
    writePreset (factoryFolder().getChildFile ("F").getChildFile ("x.xml"), 1.0f);
    openEditor();
    pick (1);
    editor_test::pumpMessages();

    // 99 is beyond the three presets written here. The other two are ids that the menu gives to
    // rows which stand for no preset, so they must not be looked up as one.
    for (const int stale : { 99, ComboBoxImproved::containsSelectionId, PresetManager::ComboBoxAttachment::actionId })
    {
        // 55 differs from the 10 stored in a.xml, so a reload of the current preset would show up
        // as well as a wrong load.
        setMix (55.0f);
        pick (stale);
        EXPECT_EQ (currentPreset(), a) << stale;
        EXPECT_FLOAT_EQ (mix(), 55.0f) << stale;
        EXPECT_EQ (editor->presetBox.getSelectedId(), 1) << stale;
    }
}

TEST_F (PresetMenu, AaxBuildsLeaveOutSetAsDefault)
{
    // The wrapper type is a static that all tests in the process share, so the old value is put
    // back before the checks.
    const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_AAX;
    openEditor();
    // The menu has to be read while the AAX type is still set, because shownMenu may rebuild it.
    const auto rows = shownMenu();
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;

    // JUCE draws the two separators that were around it as one.
    const std::vector<juce::String> tail (rows.end() - 9, rows.end());
    // Nine rows remain of the usual eleven: "Set as default" is gone, and the separators on either
    // side of it have become one.
    EXPECT_EQ (tail, (std::vector<juce::String> { "Save #-1 off", "Save as.. #-1", "Load #-1", "----",
                                                  "Show user preset folder #-1", "Show factory preset folder #-1",
                                                  "Change user preset location #-1", "Rescan presets #-1",
                                                  "spacer 10" }));
}

//==============================================================================
class PresetActions : public PresetMenu {};

TEST_F (PresetActions, SaveOfAFactoryPresetSavesAsANewUserPresetOfTheSameName)
{
    const auto factory = writePreset (factoryFolder().getChildFile ("Lush.xml"), 40.0f);
    openEditor();
    setCurrent (factory);
    // Loads the stored 40 first. The 61 set afterwards then differs from the file, so the checks
    // below can tell which value was written where.
    editor->presetManager.loadPreset();
    setMix (61.0f);

    runAction ("Save");
    // An ASSERT, since the next line needs a request to look at.
    ASSERT_EQ (desktop.choosers.size(), 1u);
    const auto& request = desktop.lastRequest();
    EXPECT_EQ (request.title, "Save as..");
    EXPECT_EQ (request.start, userFolder().getChildFile ("Lush.xml"));
    EXPECT_EQ (request.pattern, "*.xml");
    EXPECT_EQ (request.flags, 130);

    // Answers with the proposed file, as a user does who accepts the suggestion unchanged.
    desktop.answer (request.start);
    const auto saved = userFolder().getChildFile ("Lush.xml");
    EXPECT_FLOAT_EQ (storedMix (saved), 61.0f);
    const auto xml = juce::parseXML (saved);
    ASSERT_NE (xml, nullptr);
    // The fallback "missing" makes an absent attribute fail too, so the saved file must carry
    // presetName, while the live state holds the full path.
    EXPECT_EQ (xml->getStringAttribute ("presetName", "missing"), "");
    // The factory file must keep its 40, as saving went to a new file.
    EXPECT_FLOAT_EQ (storedMix (factory), 40.0f);
    EXPECT_EQ (currentPreset(), saved);
    EXPECT_EQ (processor->parameters.state.getProperty ("presetName").toString(), saved.getFullPathName());
    // The new file is listed and ticked without a call to "Rescan presets".
    EXPECT_EQ (shownMenu()[1], "[User Presets] -2 ticked {Lush #1 ticked}");
}

TEST_F (PresetActions, SaveOverwritesOnlyAPresetFileInsideAPresetFolder)
{
    // With inPlace set, "Save" writes straight to the file. Otherwise it must open the "Save as.."
    // chooser and leave the file as it was.
    struct Case
    {
        const char* name;
        juce::File file;
        bool inPlace;
    };
    // Writing in place takes both a preset extension, .xml or the older .vqx, and a location in
    // the user folder or below it. Each of the last three cases breaks one of these conditions.
    const Case cases[] = {
        { "user preset", userFolder().getChildFile ("Mine.xml"), true },
        { "legacy user preset", userFolder().getChildFile ("Old.vqx"), true },
        { "nested user preset", userFolder().getChildFile ("Sub").getChildFile ("Deep.xml"), true },
        { "factory preset", factoryFolder().getChildFile ("Fac.xml"), false },
        { "file outside both folders", testing_support::testRoot().getChildFile ("away").getChildFile ("Out.xml"), false },
        { "not a preset file", userFolder().getChildFile ("notes.txt"), false },
    };
    for (const auto& c : cases)
    {
        writePreset (c.file, 5.0f);
        openEditor();
        setCurrent (c.file);
        setMix (66.0f);
        // Drops requests left by earlier rounds, so that the count below belongs to this "Save"
        // alone.
        desktop.choosers.clear();

        runAction ("Save");
        if (c.inPlace)
        {
            EXPECT_TRUE (desktop.choosers.empty()) << c.name;
            EXPECT_FLOAT_EQ (storedMix (c.file), 66.0f) << c.name;
        }
        else
        {
            ASSERT_EQ (desktop.choosers.size(), 1u) << c.name;
            EXPECT_EQ (desktop.lastRequest().title, "Save as..") << c.name;
            // The suggestion keeps the bare name and moves it into the user folder as .xml, so
            // notes.txt is offered as notes.xml.
            EXPECT_EQ (desktop.lastRequest().start,
                       userFolder().getChildFile (c.file.getFileNameWithoutExtension() + ".xml")) << c.name;
            EXPECT_FLOAT_EQ (storedMix (c.file), 5.0f) << c.name;
        }
        // Holds in both branches: writing in place keeps the file current, and the chooser is
        // still unanswered, so nothing has changed yet.
        EXPECT_EQ (currentPreset(), c.file) << c.name;
        closeEditor();
    }
}

TEST_F (PresetActions, SaveAsStartsAtTheCurrentPresetOrInTheUserFolder)
{
    const auto mine = writePreset (userFolder().getChildFile ("Mine.xml"), 5.0f);
    const auto factory = writePreset (factoryFolder().getChildFile ("Fac.xml"), 5.0f);
    openEditor();

    // With no current preset there is no name to suggest, so the chooser starts at the folder
    // itself. A user preset is suggested as it is, and a factory preset by its name inside the
    // user folder.
    runAction ("Save as..");
    EXPECT_EQ (desktop.lastRequest().start, userFolder());
    EXPECT_EQ (desktop.lastRequest().flags, 130);

    setCurrent (mine);
    runAction ("Save as..");
    EXPECT_EQ (desktop.lastRequest().start, mine);

    setCurrent (factory);
    runAction ("Save as..");
    EXPECT_EQ (desktop.lastRequest().start, userFolder().getChildFile ("Fac.xml"));
}

TEST_F (PresetActions, SaveAsOfANameWithoutExtensionWritesAListedXmlFile)
{
    openEditor();
    setMix (12.0f);
    runAction ("Save as..");
    // The name has no extension. The .xml has to be added before writing, or the preset would not
    // be listed.
    desktop.answer (userFolder().getChildFile ("Bright"));

    const auto saved = userFolder().getChildFile ("Bright.xml");
    EXPECT_FLOAT_EQ (storedMix (saved), 12.0f);
    EXPECT_FALSE (userFolder().getChildFile ("Bright").exists());
    EXPECT_EQ (currentPreset(), saved);
    EXPECT_EQ (shownMenu()[1], "[User Presets] -2 ticked {Bright #1 ticked}");
}

TEST_F (PresetActions, AFailedWriteIsReportedAndChangesNothing)
{
    const auto mine = writePreset (userFolder().getChildFile ("Mine.xml"), 5.0f);
    // A path below a plain file can never be written, whoever runs the test.
    const auto blocker = testing_support::testRoot().getChildFile ("blocker.txt");
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    openEditor();
    setCurrent (mine);
    editor->presetManager.loadPreset();
    // Taken before the attempt, so the comparison at the end covers the whole menu, with its ticks
    // and enabled rows.
    const auto menuBefore = shownMenu();
    const auto nameBefore = processor->parameters.state.getProperty ("presetName").toString();

    runAction ("Save as..");
    desktop.answer (blocker.getChildFile ("New.xml"));

    ASSERT_EQ (desktop.errors.size(), 1u);
    // The message has to name the path that was tried, not the preset that is still current.
    EXPECT_TRUE (desktop.errors[0].contains (blocker.getChildFile ("New.xml").getFullPathName())) << desktop.errors[0];
    EXPECT_EQ (currentPreset(), mine);
    EXPECT_EQ (processor->parameters.state.getProperty ("presetName").toString(), nameBefore);
    EXPECT_EQ (shownMenu(), menuBefore);
}

TEST_F (PresetActions, ACancelledChooserDoesNothing)
{
    const auto mine = writePreset (userFolder().getChildFile ("Mine.xml"), 5.0f);
    openEditor();
    setCurrent (mine);
    for (const char* action : { "Save as..", "Load", "Change user preset location" })
    {
        runAction (action);
        // An empty juce::File is what a cancelled chooser delivers, so each action has to test for
        // it before using the result.
        desktop.answer (juce::File());
        EXPECT_EQ (currentPreset(), mine) << action;
    }
    // The search covers sub-folders too. The one file is Mine.xml from the setup.
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, true).size(), 1) << "nothing written";
    EXPECT_FALSE (settings().containsKey ("userPresetFolder"));
    EXPECT_TRUE (desktop.errors.empty());
}

TEST_F (PresetActions, LoadOfAnOutsideFileMakesItCurrentWithNothingTicked)
{
    writePreset (userFolder().getChildFile ("Mine.xml"), 5.0f);
    const auto outside = writePreset (testing_support::testRoot().getChildFile ("away").getChildFile ("Found.xml"), 88.0f);
    openEditor();

    runAction ("Load");
    // The start is the user folder, as there is no current preset here.
    const auto& request = desktop.lastRequest();
    EXPECT_EQ (request.title, "Load");
    EXPECT_EQ (request.start, userFolder());
    EXPECT_EQ (request.pattern, "*.xml");
    EXPECT_EQ (request.flags, 5);

    desktop.answer (outside);
    EXPECT_EQ (currentPreset(), outside);
    EXPECT_FLOAT_EQ (mix(), 88.0f);
    const auto rows = shownMenu();
    // The box shows the name although no row of the menu carries it, so the text cannot come from
    // a selected item.
    EXPECT_EQ (editor->presetBox.getText(), "Found");
    // Rows of sub-menus are part of their parent's string, so this check covers them as well.
    for (const auto& row : rows)
        EXPECT_FALSE (row.contains ("ticked")) << row;
}

TEST_F (PresetActions, SetAsDefaultStoresTheCurrentPresetsPath)
{
    const auto mine = writePreset (userFolder().getChildFile ("Mine.xml"), 5.0f);
    openEditor();
    // Called directly because the row is disabled without a current preset, and runAction would
    // fail on that. The function must therefore check for a file itself.
    editor->presetBoxAttachment.setAsDefault();
    EXPECT_FALSE (settings().containsKey ("defaultPreset")) << "no current preset file";

    setCurrent (mine);
    runAction ("Set as default");
    EXPECT_EQ (settings().getValue ("defaultPreset"), mine.getFullPathName());
}

TEST_F (PresetActions, ChangeUserPresetLocationStoresTheFolderAndListsIt)
{
    const auto elsewhere = testing_support::testRoot().getChildFile ("My Presets");
    writePreset (elsewhere.getChildFile ("Far.xml"), 5.0f);
    const auto plainFile = writePreset (testing_support::testRoot().getChildFile ("loose.xml"), 5.0f);
    openEditor();

    runAction ("Change user preset location");
    const auto& request = desktop.lastRequest();
    EXPECT_EQ (request.title, "Select the folder for your user presets");
    EXPECT_EQ (request.start, userFolder());
    EXPECT_EQ (request.pattern, "");
    EXPECT_EQ (request.flags, 8);

    // The chooser can deliver a plain file, which must not be stored as the folder.
    desktop.answer (plainFile);
    EXPECT_FALSE (settings().containsKey ("userPresetFolder")) << "a file is not a folder";

    runAction ("Change user preset location");
    desktop.answer (elsewhere);
    EXPECT_EQ (settings().getValue ("userPresetFolder"), elsewhere.getFullPathName());
    // The sub-menu takes its title from the chosen folder, and its presets are listed without a
    // separate rescan.
    EXPECT_EQ (shownMenu()[1], "[My Presets] 0 {Far #1}");
}

TEST_F (PresetActions, RescanListsFilesAddedMeanwhile)
{
    openEditor();
    // An empty folder still has its row, disabled and with nothing between the braces.
    EXPECT_EQ (shownMenu()[1], "[User Presets] 0 off {}");
    writePreset (userFolder().getChildFile ("Fresh.xml"), 5.0f);

    runAction ("Rescan presets");
    EXPECT_EQ (shownMenu()[1], "[User Presets] 0 {Fresh #1}");
}

TEST_F (PresetActions, ShowFolderActionsCreateTheFolderAndOpenIt)
{
    openEditor();
    // Opening the editor must not create the folder. Otherwise the check below could not show that
    // the action does it.
    ASSERT_FALSE (userFolder().exists());
    runAction ("Show user preset folder");
    runAction ("Show factory preset folder");
    EXPECT_TRUE (userFolder().isDirectory());
    EXPECT_TRUE (factoryFolder().isDirectory());
    EXPECT_EQ (desktop.openedFolders, (std::vector<juce::File> { userFolder(), factoryFolder() }));
}

TEST_F (PresetActions, ANewChooserOrClosingTheEditorCancelsTheOpenOne)
{
    const auto outside = writePreset (testing_support::testRoot().getChildFile ("away").getChildFile ("Found.xml"), 88.0f);
    openEditor();

    runAction ("Load");
    runAction ("Save as..");
    // The index 0 picks the "Load" chooser, which "Save as.." has since replaced. Its late answer
    // must be dropped, or the outside file would become current.
    desktop.answer (0, outside);
    EXPECT_EQ (currentPreset(), juce::File()) << "the replaced chooser delivered its result";

    runAction ("Load");
    // The answer arrives after the editor is gone, so the pending callback must have been
    // cancelled with it.
    closeEditor();
    desktop.answer (outside);
    EXPECT_EQ (currentPreset(), juce::File());
}

//==============================================================================
TEST (SystemDesktop, OpensAFolderWithItsPathAsOneArgument)
{
    // The name holds spaces, quotes and characters that a shell would act on. The command is a
    // list of arguments, so the path has to stay one unchanged element. The test only builds the
    // command and does not run it.
    const juce::File folder ("/tmp/presets; rm -rf ~ $(reboot) 'x'");
    EXPECT_EQ (vornel::platform::folderOpenCommand (folder),
               juce::StringArray (juce::String ("xdg-open"), folder.getFullPathName()));
}

TEST (SystemDesktop, NeedsADisplay)
{
    // Copies the text, as the pointer from getenv may not outlive the changes below. An unset
    // variable gives nullopt, which keeps it apart from one set to an empty text.
    const auto saved = [] (const char* name) { const char* v = std::getenv (name); return v ? std::optional<std::string> (v) : std::nullopt; };
    const auto display = saved ("DISPLAY");
    const auto wayland = saved ("WAYLAND_DISPLAY");

    ::unsetenv ("DISPLAY");
    ::unsetenv ("WAYLAND_DISPLAY");
    // Neither variable is set here. The two steps that follow set one at a time, which shows that
    // either is enough.
    EXPECT_FALSE (vornel::platform::hasDisplay());
    ::setenv ("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_TRUE (vornel::platform::hasDisplay());
    ::unsetenv ("WAYLAND_DISPLAY");
    ::setenv ("DISPLAY", ":99", 1);
    EXPECT_TRUE (vornel::platform::hasDisplay());

    ::unsetenv ("DISPLAY");
    // Later tests in the process share the environment, so a variable is put back only if it was
    // set before and otherwise stays unset.
    if (display)
        ::setenv ("DISPLAY", display->c_str(), 1);
    if (wayland)
        ::setenv ("WAYLAND_DISPLAY", wayland->c_str(), 1);
}

// A file that does not load leaves the sound and the current preset as they were and is
// reported; "Save" then writes the preset that is current, never the refused file, and Next
// and Previous step over it.
TEST_F (PresetActions, ARefusedPresetNeverBecomesCurrentAndSaveNeverWritesIt)
{
    struct Case
    {
        const char* what;
        juce::String text;  // the refused file's bytes; empty for a file that is not there
        // Whether the menu offers the file. The missing one has no row, so it can be reached
        // through the chooser only.
        bool listed;
    };
    // The "empty" case holds a single space, because an empty text means here that no file is
    // written.
    const Case cases[] = {
        { "truncated", R"(<?xml version="1.0" encoding="UTF-8"?><ChorusParams presetName=""><PARAM id="Mix" va)", true },
        { "empty", " ", true },
        { "another product's", R"(<DelayParams presetName=""><PARAM id="Mix" value="3"/></DelayParams>)", true },
        { "four kilobytes of digits", juce::String::repeatedString (juce::String::charToString ('0'), 4096), true },
        { "missing", {}, false },
    };
    for (const auto& c : cases)
    {
        testing_support::resetFolderRoots();
        const auto a = writePreset (userFolder().getChildFile ("A.xml"), 10.0f);
        const auto refused = userFolder().getChildFile ("B.xml");
        if (c.text.isNotEmpty())
        {
            ASSERT_TRUE (refused.replaceWithText (c.text));
        }
        // Kept for the comparison after "Save". For the missing file this is empty, so a separate
        // existence check below makes sure that none was created.
        const auto refusedBytes = refused.loadFileAsString();
        // The files sort as A, B, C, so a listed B has id 2 and lies between the two that load.
        const auto next = writePreset (userFolder().getChildFile ("C.xml"), 30.0f);
        openEditor();
        editor_test::pumpMessages();
        pick (1);
        ASSERT_EQ (currentPreset(), a) << c.what;
        // Errors from earlier steps are dropped, so the counts below start from zero.
        desktop.errors.clear();

        // Without B in the list, id 2 would be C, which loads, so the missing case leaves this
        // part out.
        if (c.listed)
        {
            pick (2);
            EXPECT_EQ (currentPreset(), a) << c.what;
            EXPECT_FLOAT_EQ (mix(), 10.0f) << c.what;
            EXPECT_EQ (editor->presetBox.getSelectedId(), 1) << c.what;
            ASSERT_EQ (desktop.errors.size(), 1u) << c.what;
            EXPECT_TRUE (desktop.errors[0].startsWith ("Preset not loaded")) << c.what;
        }
        runAction ("Load");
        desktop.answer (refused);
        EXPECT_EQ (currentPreset(), a) << c.what;
        EXPECT_FLOAT_EQ (mix(), 10.0f) << c.what;
        // A listed file has been refused twice by now, once when picked and once through "Load".
        // The missing one has only been tried through "Load".
        EXPECT_EQ (desktop.errors.size(), c.listed ? 2u : 1u) << c.what;

        // 66 differs from the stored 10, so finding it in A.xml proves that "Save" wrote there,
        // and the empty chooser list proves that it did so without asking.
        setMix (66.0f);
        desktop.choosers.clear();
        runAction ("Save");
        EXPECT_TRUE (desktop.choosers.empty()) << c.what;
        EXPECT_FLOAT_EQ (storedMix (a), 66.0f) << c.what;
        EXPECT_EQ (refused.loadFileAsString(), refusedBytes) << c.what;
        EXPECT_EQ (refused.existsAsFile(), c.text.isNotEmpty()) << c.what;

        runAction ("Set as default");
        EXPECT_EQ (settings().getValue ("defaultPreset"), a.getFullPathName()) << c.what;

        // Next goes from A past B to C, and Previous comes back past B to A, so a refused file
        // does not block stepping in either direction.
        editor->selectNextPreset();
        EXPECT_EQ (currentPreset(), next) << c.what;
        editor->selectPreviousPreset();
        EXPECT_EQ (currentPreset(), a) << c.what;
        closeEditor();
    }
}

// When no preset loads, Next says so once and changes nothing.
TEST_F (PresetActions, NextWithNoLoadablePresetReportsAndChangesNothing)
{
    // create() makes files without content. They are there to be found, but neither can be loaded.
    for (const char* name : { "x.xml", "y.xml" })
        ASSERT_TRUE (userFolder().getChildFile (name).create());
    openEditor();
    editor->selectNextPreset();
    EXPECT_EQ (currentPreset(), juce::File());
    // Two files are refused but one message appears, so stepping reports once for the whole search
    // and not once per file.
    ASSERT_EQ (desktop.errors.size(), 1u);
    EXPECT_TRUE (desktop.errors[0].startsWith ("Preset not loaded"));
}
