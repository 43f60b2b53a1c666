/*
 * Tests a labelled rotary knob bound to real chorus parameters: its caption, typed entry, layout
 * and drawn pointer. The caption switches between the parameter's name, the value with its unit
 * and the bare value, depending on hover, presses and editing. Values go in through the parameter
 * or the caption editor and are read back from the other side, which exercises the attachment in
 * both directions. The rendering tests find the pointer in a snapshot and compare its angle with
 * the slider's own rotary range.
 */
#include "KitTestSupport.h"

#include "plugins/chorus/ChorusProcessor.h"
#include "shared/editor-kit/PombleKnob.h"

#include <cmath>

using kit_test::KitTest;

namespace
{
// A knob whose hover state the test decides: headless there is no mouse to put over it.
class HoverKnob : public LabelKnob
{
public:
    // Changing this does not refresh the caption; a test has to call updateLabel or send a mouse
    // event afterwards.
    bool hovered = false;

protected:
    bool isHoveredOrDragged() override { return hovered; }
};

// Returns the value in the parameter's own units, such as milliseconds or percent, and not the
// normalised 0 to 1 value.
float plainValue (VornelChorusAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Goes through the host notification path, as automation would, so an attached knob hears of the
// change. That call takes a normalised value, hence the conversion.
void setPlain (VornelChorusAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// The press comes first because it puts the bare value into the caption, and the editor starts
// from the caption's text. It throws instead of asserting because a function that returns a
// reference has no way to return early without an editor.
juce::TextEditor& openCaptionEditor (PombleKnob& knob)
{
    knob.mouseDown (kit_test::mouseEvent (knob.valueLabel, kit_test::leftButton()));
    knob.valueLabel.showEditor();
    auto* editor = knob.valueLabel.getCurrentTextEditor();
    if (editor == nullptr)
        throw std::runtime_error ("caption editor did not open");
    return *editor;
}

// The text editor posts Return and Escape as messages, so nothing happens until they are pumped.
// Closing the editor deletes it, so the reference must not be used after this call.
void press (juce::TextEditor& editor, int keyCode)
{
    editor.keyPressed (juce::KeyPress (keyCode));
    kit_test::pumpMessages();
}
} // namespace

class KnobCaption : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        processor = std::make_unique<VornelChorusAudioProcessor>();
        knob.setBounds (0, 0, 100, 130);
    }

    void TearDown() override
    {
        // The attachment refers to the processor's parameters, and the knob is a fixture member
        // that outlives this function. It therefore has to be released before the processor is
        // destroyed.
        knob.attachment.reset();
        processor.reset();
        KitTest::TearDown();
    }

    std::unique_ptr<VornelChorusAudioProcessor> processor;
    HoverKnob knob;
};

TEST_F (KnobCaption, ShowsTheNameIdleAndValueWithUnitOnHover)
{
    // One knob is attached to each parameter in turn, so the rows also check that a new attachment
    // replaces the old name and value.
    struct Row { const char* id; const char* name; const char* hovered; };
    const Row rows[] = {
        { "Time", "TIME", "2.96 ms" },
        { "Mix", "MIX", "50 %" },
        { "Feedback", "FEEDBACK", "0 %" },
        { "Stereo", "STEREO", "On  " },  // a unit of one space still gets the separating space
    };
    for (const auto& row : rows)
    {
        knob.hovered = false;
        knob.attachToParameter (processor->parameters, row.id);
        EXPECT_EQ (knob.getComponentID(), row.id);
        EXPECT_EQ (knob.valueLabel.getText(), row.name) << row.id;

        knob.hovered = true;
        knob.updateLabel();
        EXPECT_EQ (knob.valueLabel.getText(), row.hovered) << row.id;

        knob.hovered = false;
        knob.updateLabel();
        EXPECT_EQ (knob.valueLabel.getText(), row.name) << row.id;
    }
}

TEST_F (KnobCaption, FontsFollowTheState)
{
    // Set before attaching, so that the first caption is already laid out with it.
    knob.fontHeight = 20.0f;
    knob.attachToParameter (processor->parameters, "Rate");
    auto idle = knob.valueLabel.getFont();
    EXPECT_EQ (idle.getTypefaceName(), getSharedTypefaceName());
    EXPECT_FALSE (getSharedTypefaceName().isEmpty());
    EXPECT_FLOAT_EQ (idle.getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (idle.getHorizontalScale(), 0.86f);
    EXPECT_FLOAT_EQ (idle.getExtraKerningFactor(), 0.2f);

    knob.hovered = true;
    knob.updateLabel();
    auto hovered = knob.valueLabel.getFont();
    EXPECT_NE (hovered.getTypefaceName(), getSharedTypefaceName());
    EXPECT_TRUE (hovered.isBold());
    // The hover font has a fixed height and ignores the fontHeight of 20 set above.
    EXPECT_FLOAT_EQ (hovered.getHeight(), 14.0f);
}

TEST_F (KnobCaption, FollowsTheParameterAndALeftPressShowsTheBareValue)
{
    knob.attachToParameter (processor->parameters, "Time");
    setPlain (*processor, "Time", 10.0f);
    // No messages are pumped in between, so the text has to be updated within the parameter change
    // itself.
    EXPECT_EQ (knob.valueText, "10.00");

    // A ctrl-click too: the caption shows the value without its unit.
    const juce::ModifierKeys ctrlLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    // The knob's hovered flag stays false in this test, so it is the press alone that brings up
    // the value.
    knob.mouseDown (kit_test::mouseEvent (knob.slider, ctrlLeft));
    EXPECT_EQ (knob.valueLabel.getText(), "10.00");

    knob.mouseExit (kit_test::mouseEvent (knob.slider, {}));
    EXPECT_EQ (knob.valueLabel.getText(), "TIME");

    // A right press alone leaves the caption alone.
    knob.mouseDown (kit_test::mouseEvent (knob.slider, kit_test::rightButton()));
    EXPECT_EQ (knob.valueLabel.getText(), "TIME");
}

TEST_F (KnobCaption, ATypedValueSetsTheParameterOnReturnOrClickElsewhere)
{
    knob.attachToParameter (processor->parameters, "Time");

    auto& editor = openCaptionEditor (knob);
    // The editor opens without the unit, so the text can be edited and applied as a plain number.
    EXPECT_EQ (editor.getText(), "2.96");
    editor.setText ("10", false);
    press (editor, juce::KeyPress::returnKey);
    EXPECT_FALSE (knob.valueLabel.isBeingEdited());
    EXPECT_NEAR (plainValue (*processor, "Time"), 10.0f, 1e-4f);
    EXPECT_EQ (knob.valueText, "10.00");
    EXPECT_EQ (knob.valueLabel.getText(), "TIME");

    // A click elsewhere while the editor is open keeps what was typed.
    auto& second = openCaptionEditor (knob);
    second.setText ("20.5", false);
    // JUCE calls this hook when the user clicks outside a modal component. The cast selects the
    // base class declaration, and virtual dispatch still runs the label's own version.
    static_cast<juce::Component&> (knob.valueLabel).inputAttemptWhenModal();
    kit_test::pumpMessages();
    EXPECT_FALSE (knob.valueLabel.isBeingEdited());
    EXPECT_NEAR (plainValue (*processor, "Time"), 20.5f, 1e-4f);
}

TEST_F (KnobCaption, EscapeLeavesTheValueAsItWas)
{
    knob.attachToParameter (processor->parameters, "Time");
    setPlain (*processor, "Time", 3.1234f);
    const float before = plainValue (*processor, "Time");
    // This makes the test sensitive: if Escape applied the caption's text, the parameter would
    // move from 3.1234 to 3.12 and the exact comparison below would fail.
    ASSERT_EQ (knob.valueText, "3.12");  // shown with less precision than it holds

    auto& editor = openCaptionEditor (knob);
    editor.setText ("20", false);
    press (editor, juce::KeyPress::escapeKey);
    EXPECT_FALSE (knob.valueLabel.isBeingEdited());
    EXPECT_EQ (plainValue (*processor, "Time"), before);
    EXPECT_EQ (knob.valueLabel.getText(), "TIME");

    // Escape without typing changes nothing either, and the next Return applies again.
    press (openCaptionEditor (knob), juce::KeyPress::escapeKey);
    EXPECT_EQ (plainValue (*processor, "Time"), before);
    // Whatever marks an edit as cancelled must not carry over to the next one, or this Return
    // would be ignored.
    auto& third = openCaptionEditor (knob);
    third.setText ("5", false);
    press (third, juce::KeyPress::returnKey);
    EXPECT_NEAR (plainValue (*processor, "Time"), 5.0f, 1e-4f);
}

TEST_F (KnobCaption, IsNotOverwrittenWhileTheUserTypes)
{
    knob.attachToParameter (processor->parameters, "Mix");
    auto& editor = openCaptionEditor (knob);
    editor.setText ("7", false);

    // With hover on, a mouse move would normally turn the caption into the value with its unit.
    // While the editor is open it must not.
    knob.hovered = true;
    knob.mouseMove (kit_test::mouseEvent (knob.slider, {}));
    setPlain (*processor, "Mix", 80.0f);  // automation while typing
    EXPECT_TRUE (knob.valueLabel.isBeingEdited());
    EXPECT_EQ (editor.getText(), "7");
    // The label's getText returns its stored text, not what is in the open editor. It is still the
    // 50 from the press, neither the automated 80 nor the typed 7.
    EXPECT_EQ (knob.valueLabel.getText(), "50");

    press (editor, juce::KeyPress::returnKey);
    EXPECT_NEAR (plainValue (*processor, "Mix"), 7.0f, 1e-4f);
    // The knob still counts as hovered, so the caption goes to the value with its unit and not to
    // the name.
    EXPECT_EQ (knob.valueLabel.getText(), "7 %");
}

//==============================================================================
TEST (LabelKnobLayout, SliderSquareAndCaptionStrip)
{
    // The caption takes the bottom 24 of 130, so it starts at 106. A positive inset shrinks the
    // slider: 10 leaves a side of 90 placed at 5, and 15 leaves 85 placed at 7, half of 15 rounded
    // down. A negative inset leaves the slider alone and narrows the caption instead: -20 takes 10
    // off each side, leaving 80.
    struct Row { float inset; juce::Rectangle<int> sliderBounds, captionBounds; };
    const Row rows[] = {
        { 0.0f, { 0, 0, 100, 100 }, { 0, 106, 100, 24 } },
        { 10.0f, { 5, 5, 90, 90 }, { 0, 106, 100, 24 } },
        { -20.0f, { 0, 0, 100, 100 }, { 10, 106, 80, 24 } },
        { 15.0f, { 7, 7, 85, 85 }, { 0, 106, 100, 24 } },
    };
    for (const auto& row : rows)
    {
        LabelKnob knob;
        knob.knobInset = row.inset;
        knob.setBounds (0, 0, 100, 130);
        EXPECT_EQ (knob.slider.getBounds(), row.sliderBounds) << row.inset;
        EXPECT_EQ (knob.valueLabel.getBounds(), row.captionBounds) << row.inset;
        EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    }
}

//==============================================================================
namespace
{
// With a pixel count of 0 the angle means nothing, so callers have to check the count as well.
struct PointerReading
{
    int pixels = 0;
    float angle = 0.0f;       // of the pointer's centroid, JUCE's convention (0 up, clockwise)
    float widestSpread = 0.0f;  // largest angular distance of a pointer pixel from that angle
};

// Brings an angle into the range -pi to pi, so that differences across the downward direction stay
// small: 3.5 becomes about -2.78.
float wrapped (float a)
{
    while (a > juce::MathConstants<float>::pi)
        a -= juce::MathConstants<float>::twoPi;
    while (a < -juce::MathConstants<float>::pi)
        a += juce::MathConstants<float>::twoPi;
    return a;
}

// Finds the white pointer: pure white pixels in the ring where the pointer runs.
PointerReading readPointer (const juce::Image& image, float cx, float cy, float innerRadius, float outerRadius)
{
    PointerReading reading;
    double sx = 0, sy = 0;
    std::vector<float> angles;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // Measured from the pixel's centre, hence the half.
            const float dx = (float) x + 0.5f - cx, dy = (float) y + 0.5f - cy;
            const float d = std::hypot (dx, dy);
            if (c.getAlpha() > 250 && c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235 && d > innerRadius
                && d < outerRadius)
            {
                sx += dx;
                sy += dy;
                // Swapping the arguments and negating y turns the usual angle into one that is 0
                // at the top and grows clockwise: a pixel straight to the right gives atan2 (1,
                // 0), a quarter turn.
                angles.push_back (std::atan2 (dx, -dy));
            }
        }
    reading.pixels = (int) angles.size();
    // Summing offsets and taking one angle at the end avoids averaging angles, which fails where
    // they jump from pi to -pi.
    reading.angle = (float) std::atan2 (sx, -sy);
    for (auto a : angles)
        reading.widestSpread = juce::jmax (reading.widestSpread, std::abs (wrapped (a - reading.angle)));
    return reading;
}
} // namespace

TEST_F (KnobCaption, PointerShowsTheValueAngleThroughTheParameterRange)
{
    struct Row { const char* id; float plain; float proportion; const char* file; };
    const Row rows[] = {
        { "Mix", 0.0f, 0.0f, "knob-mix-0" },
        { "Mix", 25.0f, 0.25f, "knob-mix-25" },
        { "Mix", 100.0f, 1.0f, "knob-mix-100" },
        { "Time", 3.125f, 0.5f, "knob-time-3.125ms" },  // half way on its cube-root mapping
    };
    // Larger than the fixture's default, so the pointer covers enough pixels to measure.
    knob.setBounds (0, 0, 140, 164);
    for (const auto& row : rows)
    {
        knob.attachToParameter (processor->parameters, row.id);
        setPlain (*processor, row.id, row.plain);
        EXPECT_NEAR (knob.slider.valueToProportionOfLength (knob.slider.getValue()), row.proportion, 1e-4) << row.id;

        const auto image = kit_test::snapshot (knob);
        kit_test::saveRender (image, row.file);

        // The expected angle lies the same fraction along the rotary sweep as the value lies along
        // the slider, so 25 % of Mix is a quarter of the way from start to end.
        const auto rotary = knob.slider.getRotaryParameters();
        const float expected = rotary.startAngleRadians
                               + row.proportion * (rotary.endAngleRadians - rotary.startAngleRadians);
        // Knob 140 wide: r = 70, R = 70 - 20 = 50; the pointer runs from 0.755 R to R.
        const auto pointer = readPointer (image, 70.0f, 70.0f, 36.0f, 52.0f);
        // The search ring of 36 to 52 leaves about two pixels around the pointer's run of 37.75 to
        // 50. The count guards against an angle taken from a few stray pixels, 0.03 radians is
        // under two degrees, and the spread limit fails if white turns up elsewhere in the ring.
        EXPECT_GT (pointer.pixels, 40) << row.file;
        EXPECT_NEAR (wrapped (pointer.angle - expected), 0.0f, 0.03f) << row.file;
        EXPECT_LT (pointer.widestSpread, 0.25f) << row.file;
    }
}

TEST_F (KnobCaption, KnobFaceFillsTheSliderSquare)
{
    knob.setBounds (0, 0, 140, 164);
    knob.attachToParameter (processor->parameters, "Depth");
    const auto image = kit_test::snapshot (knob);
    kit_test::saveRender (image, "knob-depth");

    // The artwork is twice the 140 pixel slider used here.
    EXPECT_EQ (getKnobImage().getWidth(), 280);
    EXPECT_EQ (getKnobImage().getHeight(), 280);
    EXPECT_EQ (image.getPixelAt (70, 70).getAlpha(), 255);   // centre of the face
    EXPECT_EQ (image.getPixelAt (70, 3).getAlpha(), 255);    // near its top edge
    // This corner is about 95 pixels from the centre, well beyond the radius of 70.
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);       // outside the round face
}
