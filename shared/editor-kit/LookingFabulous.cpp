/*
 * Draws the kit's widgets from their component's size and colours, so they scale with the editor.
 * JUCE calls the overrides while it lays out or paints; the free functions above them supply the
 * shared font, knob image and tooltip layout. Buttons choose their drawing by their text, labels
 * by their typeface, and text editors by their parent. Several results must agree across calls: a
 * tooltip is measured and drawn from one layout, and an editor's fill and outline use one margin.
 */
#include "shared/editor-kit/LookingFabulous.h"

#include "KitData.h"

namespace
{
bool hasAlertWindowParent (const juce::TextEditor& editor)
{
    // Looks at the direct parent only; an editor nested deeper in an alert window counts as an
    // in-place editor.
    return dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr;
}

// The in-place editor of a label is a centred box of 60 % of its width.
int textBoxMargin (int width)
{
    return juce::roundToInt (0.2 * width);
}

void drawLamp (juce::Graphics& g, float width, float height, juce::Colour fill)
{
    // The stroke is centred on the ellipse's edge, so insetting by half its thickness keeps the
    // rim inside the component. At width 20, t is 4 and the ellipse starts at 2, so the rim covers
    // 0 to 4 and 12 pixels of fill remain across the middle.
    const float t = width / 5.0f;
    const juce::Rectangle<float> lamp (t / 2.0f, t / 2.0f, width - t, height - t);
    g.setColour (fill);
    g.fillEllipse (lamp);
    g.setColour (juce::Colour (0xff000000));
    g.drawEllipse (lamp, t);
}

void drawPanel (juce::Graphics& g, float width, float height, juce::Colour fill, juce::Colour outline)
{
    // The same half-stroke inset as in drawLamp, with a thinner line: at width 180 the frame is 10
    // thick and its outer edge meets the component's edge.
    const float t = width / 18.0f;
    const juce::Rectangle<float> panel (t / 2.0f, t / 2.0f, width - t, height - t);
    g.setColour (fill);
    g.fillRect (panel);
    juce::Path frame;
    frame.addRectangle (panel);
    g.setColour (outline);
    g.strokePath (frame, juce::PathStrokeType (t));
}
} // namespace

const juce::FontOptions& getSharedFont()
{
    // Built once, on the first call, from the font data in the binary; later calls return the same
    // object, so the reference stays valid for callers.
    static const juce::FontOptions font = []
    {
        auto face = juce::Typeface::createSystemTypefaceFor (KitData::LatoHeavy_ttf,
                                                             (size_t) KitData::LatoHeavy_ttfSize);
        return juce::FontOptions (face).withHorizontalScale (0.86f);
    }();
    return font;
}

const juce::String& getSharedTypefaceName()
{
    // A font without a typeface gives an empty name instead of a null dereference. drawLabel
    // compares this name to recognise the embedded face.
    static const juce::String name = getSharedFont().getTypeface() != nullptr
                                         ? getSharedFont().getTypeface()->getName()
                                         : juce::String();
    return name;
}

juce::Image getKnobImage()
{
    // The cache hands back the decoded image while it still holds it, so repeated knob paints need
    // not decode the PNG again.
    return juce::ImageCache::getFromMemory (KitData::knob_png, KitData::knob_pngSize);
}

juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    // getTooltipBounds and drawTooltip both call this, so the text wraps in the same places when
    // measured and when drawn. A change of font or of the 400 pixel limit therefore reaches both.
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, juce::Font (juce::FontOptions (18.0f, juce::Font::bold)), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

//==============================================================================
LookingFabulous::LookingFabulous()
{
    // Colours are ARGB: a leading 00 is fully transparent, so combo boxes show neither fill nor
    // outline by default, and dc leaves the popup background about 86 % opaque. A colour set on a
    // component itself takes precedence.
    setColour (juce::Slider::thumbColourId, juce::Colour (0xffffffff));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffffffff));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0x00000000));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffffffff));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xdc353535));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xffffffff));
    setColour (juce::Label::textColourId, juce::Colour (0xff000000));
}

LookingFabulous::~LookingFabulous() = default;

//==============================================================================
void LookingFabulous::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The text is a style key here and is not drawn for the five named styles. Renaming such a
    // button changes its look: any other text falls through to the stock JUCE toggle.
    const auto text = button.getButtonText();
    const bool on = button.getToggleState();
    const auto width = (float) button.getWidth();
    const auto height = (float) button.getHeight();
    const juce::Colour dark (0xff555555);

    // The bypass lamp runs opposite to the others: toggled on it is grey, toggled off it is red.
    if (text == "bypass")
        drawLamp (g, width, height, on ? dark : juce::Colour (0xffff0000));
    else if (text == "white")
        drawLamp (g, width, height, on ? juce::Colour (0xffffffff) : dark);
    else if (text == "red")
        drawLamp (g, width, height, on ? juce::Colour (0xffff0000) : dark);
    else if (text == "browse")
        drawPanel (g, width, height, juce::Colour (on ? 0xff000000 : 0xff141514), juce::Colour (0xff000000));
    else if (text == "expert")
        drawPanel (g, width, height, juce::Colour (0x00000000), juce::Colour (0x00000000));
    else
        juce::LookAndFeel_V4::drawToggleButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

//==============================================================================
void LookingFabulous::fillTextEditorBackground (juce::Graphics& g, int width, int height,
                                                juce::TextEditor& textEditor)
{
    // Alert windows keep JUCE's full-width box; the narrowed, centred layout below is for the
    // other editors.
    if (hasAlertWindowParent (textEditor))
    {
        juce::LookAndFeel_V4::fillTextEditorBackground (g, width, height, textEditor);
        return;
    }

    const int m = textBoxMargin (width);
    g.setColour (textEditor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRect (m, 0, width - 2 * m, height);

    // These setters change the editor during its own paint, so they run only while a setting
    // differs. Once the editor is centred and without indents, later paints leave it alone.
    if (textEditor.getJustificationType() != juce::Justification::centred)
        textEditor.setJustification (juce::Justification::centred);

    if (textEditor.getLeftIndent() != 0 || textEditor.getTopIndent() != 0)
        textEditor.setIndents (0, 0);
}

void LookingFabulous::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& textEditor)
{
    if (hasAlertWindowParent (textEditor) || ! textEditor.isEnabled())
        return;

    // Must be the margin used for the fill, or the frame would not sit on the box. At width 100
    // both start at 20 and are 60 wide.
    const int m = textBoxMargin (width);

    // Focus in a child component counts too. A read-only editor keeps the thin outline even when
    // focused.
    if (textEditor.hasKeyboardFocus (true) && ! textEditor.isReadOnly())
    {
        g.setColour (textEditor.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (m, 0, width - 2 * m, height, 2);
    }
    else
    {
        g.setColour (textEditor.findColour (juce::TextEditor::outlineColourId));
        g.drawRect (m, 0, width - 2 * m, height, 1);
    }
}

//==============================================================================
void LookingFabulous::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Leaves a one pixel line in the middle: at height 9, four rows are removed, the fifth is
        // filled and four remain.
        r.removeFromTop (juce::roundToInt (((float) r.getHeight() * 0.5f) - 0.5f));

        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    // A colour given for the item replaces the menu's text colour, but not the highlighted one.
    const auto textColour = textColourToUse == nullptr ? findColour (juce::PopupMenu::textColourId)
                                                       : *textColourToUse;
    auto r = area.reduced (1);

    // An inactive item is never highlighted. The colour set in either branch stays in force for
    // the tick, arrow, text and shortcut below.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f));
    }

    // Narrow menus get a smaller side inset: 3 pixels at width 60, and 5 from width 100 on.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // A larger limit than JUCE's (height / 1.3), so the menu text reads at the item height.
    const auto maxFontHeight = (float) r.getHeight() * 0.9f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // Taken off even when there is neither icon nor tick, so ticked and plain items start their
    // text at the same place. With 20 pixels of height left, the column is 18 wide.
    auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    // An icon takes the place of the tick and pushes the text a further half column to the right.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        // The arrow is sized from the menu font before any shrinking. An ascent of 20 gives a
        // strip 12 wide and an arrow 7.2 wide and 12 high. Removing the strip from r first keeps
        // the text out of it.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = (float) r.removeFromRight ((int) arrowH).getX();
        const auto halfH = (float) r.getCentreY();

        juce::Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // A copy of the item's font, already limited to the row height, so the shortcut is always
        // three quarters of the size of the text beside it.
        auto f2 = font;
        f2.setHeight (f2.getHeight() * 0.75f);
        f2.setHorizontalScale (0.95f);
        g.setFont (f2);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void LookingFabulous::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  const juce::String& sectionName)
{
    // The name rests on the bottom of the upper 80 % of the area: at height 30 it ends at 24,
    // leaving 6 pixels above the first item.
    g.setFont (getPopupMenuFont());
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.drawFittedText (sectionName, area.getX() + 22, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

void LookingFabulous::drawPopupMenuColumnSeparatorWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                               const juce::PopupMenu::Options&)
{
    // A fully transparent fill leaves the menu background visible, so columns are parted by an
    // empty gap whose width comes from the next method.
    g.setColour (juce::Colour (0x00000000));
    g.fillRect (area);
}

int LookingFabulous::getPopupMenuColumnSeparatorWidthWithOptions (const juce::PopupMenu::Options&)
{
    return 10;
}

//==============================================================================
void LookingFabulous::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                    juce::ComboBox& box)
{
    // Boxes inside a property panel get square corners, others a radius of 3.
    const auto cornerSize = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;
    const juce::Rectangle<int> boxBounds (0, 0, width, height);

    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (boxBounds.toFloat(), cornerSize);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // The half pixel inset puts the one pixel outline on pixel centres, which keeps its straight
    // sides sharp and inside the box.
    g.drawRoundedRectangle (boxBounds.toFloat().reduced (0.5f, 0.5f), cornerSize, 1.0f);

    const juce::Rectangle<int> arrowZone (width - 30, 0, 20, height);
    juce::Path path;
    path.startNewSubPath ((float) arrowZone.getX() + 3.0f, (float) arrowZone.getCentreY() - 2.0f);
    path.lineTo ((float) arrowZone.getCentreX(), (float) arrowZone.getCentreY() + 3.0f);
    path.lineTo ((float) arrowZone.getRight() - 3.0f, (float) arrowZone.getCentreY() - 2.0f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (path, juce::PathStrokeType (0.0f));
}

juce::Font LookingFabulous::getComboBoxFont (juce::ComboBox& box)
{
    // The text follows the box height: a box 30 high gets a font height of 18.
    // positionComboBoxText reads the font from here too.
    return juce::Font (0.6f * (float) box.getHeight());
}

void LookingFabulous::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label covers the whole box, arrow zone included, so its text is centred on the full
    // width. The font and justification are set only when they differ, which avoids needless label
    // updates.
    label.setBounds (0, 0, box.getWidth(), box.getHeight());

    const auto font = getComboBoxFont (box);
    if (label.getFont() != font)
        label.setFont (font);

    if (label.getJustificationType() != juce::Justification::centred)
        label.setJustificationType (juce::Justification::centred);
}

//==============================================================================
void LookingFabulous::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is edited its text is left out, since the editor on top shows it; only the
    // background and outline are drawn here.
    if (! label.isBeingEdited())
    {
        const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
        const juce::Font font (getLabelFont (label));

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);

        // The embedded typeface sits high and tight in its box; these insets centre it optically.
        juce::Rectangle<int> textArea;
        if (font.getTypefaceName() == getSharedTypefaceName())
        {
            // Both insets derive from the height, so the shift keeps its proportion at every label
            // size: a label 40 high loses 5 at the top and 10 at the left.
            const auto h = (double) label.getHeight();
            textArea = label.getLocalBounds()
                           .withTrimmedTop (juce::roundToInt (0.125 * h))
                           .withTrimmedLeft (juce::roundToInt (0.25 * h));
        }
        else
        {
            textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        }

        // Allows as many lines as fit whole, and at least one: an area 35 high with a font height
        // of 16 gives two.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        // Only sets the colour; the drawRect at the end of the method uses it for the outline.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

//==============================================================================
void LookingFabulous::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider& slider)
{
    // The knob is a square based on the width alone, centred in the given area. Integer division
    // drops an odd pixel: width 61 gives r 30 and an image 60 across.
    const int r = width / 2;
    const float cx = (float) x + 0.5f * (float) width;
    const float cy = (float) y + 0.5f * (float) height;

    const auto knob = getKnobImage();
    g.drawImage (knob, (int) (cx - (float) r), (int) (cy - (float) r), 2 * r, 2 * r, 0, 0, knob.getWidth(),
                 knob.getHeight());

    // Maps the position 0 to 1 linearly onto the rotary range, in radians clockwise from the top;
    // 0.5 points halfway between start and end.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    // Sets how far out the pointer reaches. With area and slider both 70 wide, r is 35, o is 20,
    // outer is 25 and the ring is about 7.5 thick.
    const float o = (float) width / 3.5f;
    const float outer = (float) r - o / 2.0f;
    const auto s = (float) slider.getWidth();
    const float thickness = 0.245f * outer + s / 50.0f;

    // The pointer is the part of a white ring that a narrow bar along the value angle lets through.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path bar;
    // Built upright around the origin, from 20 beyond outer inwards to 0.755 of outer. For outer
    // 25 the visible pointer thus runs from about 18.9 to 25.
    bar.addRectangle (-s / 36.0f, -(outer + 20.0f), s / 18.0f, 20.0f + 0.245f * outer);
    // Rotation must come before translation: the bar turns about the origin, and only then moves
    // to the knob's centre.
    bar.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.reduceClipRegion (bar);

    // The stroke spreads half its thickness to each side of this radius, so the ring's outer edge
    // lands exactly on outer.
    const float ringRadius = outer - thickness / 2.0f;
    g.setColour (juce::Colour (0xffffffff));
    g.drawEllipse (cx - ringRadius, cy - ringRadius, 2.0f * ringRadius, 2.0f * ringRadius, thickness);
}

juce::Label* LookingFabulous::createSliderTextBox (juce::Slider& slider)
{
    // The base class creates the label and the slider takes ownership of it. The editing colours
    // set below pass to the text editor the label opens, where fillTextEditorBackground and
    // drawTextEditorOutline look them up.
    auto* label = juce::LookAndFeel_V2::createSliderTextBox (slider);
    label->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    label->setColour (juce::Label::backgroundColourId, juce::Colour (0xffff0000));
    label->setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xffffffff));
    label->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xff131415));
    label->setColour (juce::Label::outlineWhenEditingColourId, juce::Colour (0xffccd3d9));
    return label;
}

//==============================================================================
juce::Rectangle<int> LookingFabulous::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                        juce::Rectangle<int> parentArea)
{
    // Used for measuring only, so the colour has no effect. The extra 30 and 20 leave 15 pixels at
    // each side and 10 above and below the text.
    const auto layout = layoutTooltipText (tipText, juce::Colour (0xff000000));
    const auto w = (int) (layout.getWidth() + 30.0f);
    const auto h = (int) (layout.getHeight() + 20.0f);

    // The tip opens towards the middle of the parent area. With the centre at 960 and a tip 200
    // wide, a pointer at 1500 puts its left edge at 1288, and one at 300 puts it at 324. The final
    // constraint moves a tip that would still stick out back inside.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void LookingFabulous::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    // The centred layout is placed in the middle of the whole window, so the padding added by
    // getTooltipBounds falls evenly around the text.
    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<float> ((float) width, (float) height));
}
