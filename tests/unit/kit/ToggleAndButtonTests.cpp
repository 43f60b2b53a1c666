/*
 * Renders toggles to images and compares single pixels, then drives a toggle and a gate button
 * against real processor parameters. In the drawing tests the button text picks the look, so each
 * case sets bounds, text and state before the snapshot. In the parameter tests a widget is
 * attached by parameter id, after which changes run between the two. The gate test sends mouse
 * events by hand while a listener records what reaches the parameter. Attachments and the listener
 * are removed before the test's locals go.
 */
#include "KitTestSupport.h"

#include "plugins/chorus/ChorusProcessor.h"
#include "shared/editor-kit/PombleButtonGate.h"
#include "shared/editor-kit/PombleToggle.h"

using kit_test::KitTest;

namespace
{
constexpr juce::uint32 transparent = 0x00000000;
constexpr juce::uint32 black = 0xff000000;

// Counts a fully clear pixel as 0 whatever its colour channels hold, so it can be compared with
// transparent.
juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    return c.getAlpha() == 0 ? transparent : c.getARGB();
}
} // namespace

class ToggleLook : public KitTest
{
};

TEST_F (ToggleLook, ChosenByTheButtonText)
{
    // centre: the lamp or panel fill; rim: top centre and left middle.
    struct Row { const char* text; bool on; int w, h; juce::uint32 centre, rim; };
    // The bypass lamp is lit the other way round: red when off and grey when on, where red and
    // white light up when on. Expert leaves the tested points empty in both states.
    const Row rows[] = {
        { "red", true, 40, 40, 0xffff0000, black },
        { "red", false, 40, 40, 0xff555555, black },
        { "white", true, 40, 40, 0xffffffff, black },
        { "white", false, 40, 40, 0xff555555, black },
        { "bypass", true, 40, 40, 0xff555555, black },
        { "bypass", false, 40, 40, 0xffff0000, black },
        { "red", true, 40, 20, 0xffff0000, black },  // not square: an ellipse, rim from the width
        { "browse", true, 36, 36, black, black },
        { "browse", false, 36, 36, 0xff141514, black },
        { "expert", true, 36, 36, transparent, transparent },
        { "expert", false, 36, 36, transparent, transparent },
    };
    for (const auto& row : rows)
    {
        PombleToggle toggle;
        toggle.setBounds (0, 0, row.w, row.h);
        toggle.button.setButtonText (row.text);
        toggle.button.setToggleState (row.on, juce::dontSendNotification);
        const auto image = kit_test::snapshot (toggle);
        kit_test::saveRender (image, juce::String ("toggle-") + row.text + (row.on ? "-on" : "-off")
                                         + (row.w != row.h ? "-wide" : ""));

        const auto label = juce::String (row.text) + (row.on ? " on" : " off");
        EXPECT_EQ (argbAt (image, row.w / 2, row.h / 2), row.centre) << label;
        const int rimInset = juce::String (row.text) == "browse" ? 0 : 2;  // panels have a thinner rim
        // For a 40 by 40 lamp the rim points are (20, 2) and (2, 20); for the 36 by 36 browse
        // panel they are (18, 0) and (0, 18).
        EXPECT_EQ (argbAt (image, row.w / 2, rimInset), row.rim) << label;
        EXPECT_EQ (argbAt (image, rimInset, row.h / 2), row.rim) << label;
        if (juce::String (row.text) != "browse")
        {
            // In a 40 by 40 lamp the middle of this pixel is about 26 from the centre, well past
            // the radius of 20.
            EXPECT_EQ (argbAt (image, 1, 1), transparent) << label;  // outside the round lamp
        }
    }
}

TEST_F (ToggleLook, OtherTextsDrawJucesTickBox)
{
    // Bypass and Red differ from the lamp names only by the capital letter, so the match is
    // case-sensitive.
    for (const char* text : { "Bypass", "", "Red" })
    {
        PombleToggle toggle;
        toggle.setBounds (0, 0, 40, 40);
        toggle.button.setButtonText (text);
        toggle.button.setToggleState (true, juce::dontSendNotification);
        const auto image = kit_test::snapshot (toggle);
        kit_test::saveRender (image, juce::String ("toggle-juce-") + (juce::String (text).isEmpty() ? "empty" : text));

        // No lamp rim: the top centre and the far right are empty; the tick box sits at the left.
        EXPECT_EQ (argbAt (image, 20, 2), transparent) << text;
        EXPECT_EQ (argbAt (image, 38, 20), transparent) << text;
        // Counts drawn pixels in the left 24 of the 40 columns. A threshold instead of exact
        // colours keeps the test independent of how JUCE shades the box.
        int drawn = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 24; ++x)
                drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_GT (drawn, 30) << text;
    }
}

//==============================================================================
class ParameterButtons : public KitTest
{
protected:
    // Belongs to the fixture, so it outlives the widgets, which are locals of the test bodies.
    VornelChorusAudioProcessor processor;

    float stereo() { return processor.parameters.getRawParameterValue ("Stereo")->load(); }
    // Takes the normalised value, 0 to 1, and notifies the parameter's listeners.
    void setStereo (float v) { processor.parameters.getParameter ("Stereo")->setValueNotifyingHost (v); }
};

TEST_F (ParameterButtons, ToggleFollowsAndDrivesItsParameter)
{
    PombleToggle toggle;
    toggle.button.setClickingTogglesState (true);
    toggle.attachToParameter (processor.parameters, "Bypass");
    EXPECT_EQ (toggle.getName(), "Effect");
    EXPECT_EQ (toggle.getComponentID(), "Bypass");
    // Attaching copies the parameter into the button: Bypass starts at 1, so the toggle is on
    // without a click.
    EXPECT_TRUE (toggle.button.getToggleState());

    // Sent synchronously, so the parameter has changed before the next line reads it.
    toggle.button.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("Bypass")->load(), 0.0f);

    processor.parameters.getParameter ("Bypass")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (toggle.button.getToggleState());
    toggle.attachment.reset();
}

TEST_F (ParameterButtons, GateIsOnFromPressToRelease)
{
    // Stores each value change but counts only the starts of gestures, so a full begin and end
    // pair adds one.
    struct Recorder : juce::AudioProcessorParameter::Listener
    {
        std::vector<float> values;
        int gestures = 0;
        void parameterValueChanged (int, float v) override { values.push_back (v); }
        void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }
    } recorder;

    // Set before the recorder is added, so this 0 is not among the recorded values.
    setStereo (0.0f);
    PombleButtonGate gate;
    gate.setBounds (0, 0, 34, 26);
    gate.imageButton.setClickingTogglesState (true);
    gate.attachToParameter (processor.parameters, "Stereo");
    EXPECT_EQ (gate.getName(), "Stereo");
    EXPECT_EQ (gate.imageButton.getBounds(), gate.getLocalBounds());
    auto* parameter = processor.parameters.getParameter ("Stereo");
    parameter->addListener (&recorder);

    // A click: the image button fires on the press, the gate releases on mouse-up, also when
    // the mouse is let go outside the button.
    auto& button = static_cast<juce::Component&> (gate.imageButton);
    button.mouseDown (kit_test::mouseEvent (gate.imageButton, kit_test::leftButton(), { 10, 10 }));
    EXPECT_EQ (stereo(), 1.0f);
    // The release goes to the gate, with the image button as the event's origin. The point (200,
    // 200) lies far outside the 34 by 26 bounds.
    gate.mouseUp (kit_test::mouseEvent (gate.imageButton, {}, { 200, 200 }));
    EXPECT_EQ (stereo(), 0.0f);
    EXPECT_EQ (recorder.values, (std::vector<float> { 1.0f, 0.0f }));
    // Press and release each open a gesture of their own, so one click counts two.
    EXPECT_EQ (recorder.gestures, 2);

    // Left at 1 by the host: a press flips it to 0 and the release changes nothing.
    setStereo (1.0f);
    // The recorder also took the 1 from setStereo, so the list is emptied before the click.
    recorder.values.clear();
    button.mouseDown (kit_test::mouseEvent (gate.imageButton, kit_test::leftButton(), { 10, 10 }));
    gate.mouseUp (kit_test::mouseEvent (gate.imageButton, {}, { 10, 10 }));
    // The press toggles 1 to 0; the gate is then already at its released value, so a single change
    // is recorded.
    EXPECT_EQ (recorder.values, (std::vector<float> { 0.0f }));

    // The parameter outlasts the recorder, so it must not keep a pointer to it.
    parameter->removeListener (&recorder);
    gate.buttonAttachment.reset();
}
