#pragma once

#include "shared/platform/JuceCompat.h"

// The label font every caption derives from: the kit's embedded heavy typeface at a horizontal
// scale of 0.86. Built once per process; callers take copies with their own height and kerning.
const juce::FontOptions& getSharedFont();

// The family name of the embedded typeface; labels in it get their own text insets.
const juce::String& getSharedTypefaceName();

// The kit's knob face, decoded once and then served from JUCE's image cache.
juce::Image getKnobImage();

// The tooltip text: bold, centred, lines balanced up to 400 pixels wide.
juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

class LookingGood : public juce::LookAndFeel_V4
{
public:
    LookingGood() = default;
    ~LookingGood() override = default;
};

// The family's look. One instance per process while an editor is open (through
// juce::SharedResourcePointer<LookingFabulous>); editors make it the default look-and-feel.
class LookingFabulous : public LookingGood
{
public:
    LookingFabulous();
    ~LookingFabulous() override;

    // Toggles look after their button text: "bypass", "white", "red" lamps, the "browse" and
    // "expert" panels; any other text draws JUCE's tick box.
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    void drawPopupMenuColumnSeparatorWithOptions (juce::Graphics&, const juce::Rectangle<int>& area,
                                                  const juce::PopupMenu::Options&) override;
    int getPopupMenuColumnSeparatorWidthWithOptions (const juce::PopupMenu::Options&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookingFabulous)
};
