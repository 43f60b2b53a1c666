/*
 * Builds, sizes, draws and refreshes the window part that the plug-in editors have in common. The
 * constructor keeps pointers to the engine's readings and applies the stored tooltip setting;
 * finishConstruction() then stores the layout table and calls setSize(), which runs resized().
 * There `scale` is worked out from the width, and the placing and drawing helpers multiply their
 * design values by it. A timer moves the engine's peaks and LED value into the meters and the
 * bulb. The destructor stores `scale` under "Scale", from which the next editor takes its size.
 */
#include "shared/frame/EditorFrame.h"

#include "KitData.h"
#include "shared/frame/FrameLayout.h"

#include <cmath>

namespace
{
// A hand-edited "Scale" may hold anything; outside these bounds the size limits would give the
// same window, so this only keeps the size arithmetic in range.
constexpr double smallestScale = (double) EditorFrame::minimumWidth / EditorFrame::designWidth;
// The upper end is the design size itself, 1200 x 620; the lower end is 480 / 1200 = 0.4.
constexpr double largestScale = 1.0;

// Each percentage is both the menu text and the item id, so none may be 0 (menu dismissed) or 1
// (showTooltipsItemId). The ends meet the resize limits: 80 % is 480 x 248 and 200 % is 1200 x
// 620.
constexpr int sizeItemPercents[] = { 80, 100, 120, 140, 160, 180, 200 };

// Angles run clockwise in radians from the top, as in juce::Path::addCentredArc, so points from
// here join up with its arcs. Since y grows downwards, the cosine is subtracted: angle 0 lies
// straight above the centre, pi / 2 to its right.
juce::Point<float> onArc (juce::Point<float> centre, float angle, float radius)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}
} // namespace

// Sets up only what does not need the derived editor's widgets; the size, the layout and the timer
// wait for finishConstruction(). The readings are copied as pointers, so the atomics behind them
// must outlive the editor.
EditorFrame::EditorFrame (PluginFrame& processor, const EngineReadings& engineReadings, VersionInfo version)
    : juce::AudioProcessorEditor (processor),
      pluginProcessor (processor),
      presetManager (processor),
      presetBoxAttachment (presetManager, presetBox),
      tooltipWindow (this, tooltipDelayNever),
      readings (engineReadings),
      versionInfo (std::move (version))
{
    // The LED pointer decides whether a bulb exists at all, so code that uses `bulb` has to check
    // it for null.
    if (readings.ledValue != nullptr)
        bulb = std::make_unique<Bulb>();

    for (auto* meter : { &inputMeterLeft, &inputMeterRight, &outputMeterLeft, &outputMeterRight })
        addAndMakeVisible (meter);
    if (bulb != nullptr)
        addAndMakeVisible (*bulb);
    addAndMakeVisible (presetBox);
    addAndMakeVisible (nextPresetButton);
    addAndMakeVisible (previousPresetButton);
    presetBox.setEditableText (false);

    // This default is global to JUCE: components without a look-and-feel of their own or from a
    // parent draw with it, not just this editor's. That is why the destructor has to take it back.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel.getObject());

    showBuildInfo = false;
    setTooltipsOn (areTooltipsOn());
}

EditorFrame::~EditorFrame()
{
    // The Timer base is destroyed only after the members, so the timer is stopped here, before the
    // meters and the bulb that timerCallback() uses are gone.
    stopTimer();

    // The comparison is exact and comes first, so closing an editor whose scale matches the stored
    // one writes nothing.
    if (auto* settings = userSettings())
        if (scale != settings->getDoubleValue ("Scale"))
            settings->setValue ("Scale", scale);

    setLookAndFeel (nullptr);

    // The last editor takes the shared look-and-feel with it: JUCE must not keep it as default.
    if (lookAndFeel.getReferenceCount() == 1 && &juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel.getObject())
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The order of the steps matters: the bypass switch and the table must be ready before setSize(),
// and the preset buttons can get their images only after it.
void EditorFrame::finishConstruction (std::vector<EditorLayout::Placed> layout)
{
    // Without this parameter the switch is neither attached nor made visible, though the member
    // still exists.
    if (pluginProcessor.parameters.getParameter ("Bypass") != nullptr)
    {
        bypassToggle.button.setClickingTogglesState (true);
        bindToggle (bypassToggle, "Bypass", "red");
    }
    // Must come before setSize(), which calls resized() at once and places the widgets from this
    // table.
    layoutTable = std::move (layout);

    double stored = 0.0;
    if (auto* settings = userSettings())
        stored = settings->getDoubleValue ("Scale");
    // Zero, negative, infinite and not-a-number values fall back to 0.5. Other values are clamped:
    // 0.1 becomes 0.4 and 3.0 becomes 1.0.
    scale = stored > 0.0 && std::isfinite (stored) ? juce::jlimit (smallestScale, largestScale, stored) : defaultScale;

    // The size is cut to whole pixels and resized() then recomputes `scale` from the real width. A
    // stored 0.4567 gives 548 x 283, and `scale` becomes 548 / 1200, about 0.45667.
    setSize ((int) (designWidth * scale), (int) (designHeight * scale));
    setResizeLimits (minimumWidth, minimumHeight, designWidth, designHeight);
    // The limits agree with this ratio: 480 / 248 and 1200 / 620 are both 60 / 31. Changing one of
    // these sizes alone would set the limits against the ratio.
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    setResizable (true, true);

    // The plate images are fetched in resized(), so they are there only once setSize() above has
    // run.
    for (auto* button : { &nextPresetButton, &previousPresetButton })
        setPlateImages (*button);
    nextPresetButton.onClick = [this] { selectNextPreset(); };
    previousPresetButton.onClick = [this] { selectPreviousPreset(); };

    versionLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    versionLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (versionLabel);
    versionButton.onClick = [this] { toggleVersionLabel(); };
    addAndMakeVisible (versionButton);

    updateVersionLabel();
    startTimer (timerIntervalMs);
    tellAboutDamagedSettings();
}

// The setting read here holds where the damaged file was kept. Empty text means there is nothing
// to report.
void EditorFrame::tellAboutDamagedSettings()
{
    auto* settings = userSettings();
    if (settings == nullptr)
        return;
    const auto kept = settings->getValue (SettingsFile::damagedFileKey);
    if (kept.isEmpty())
        return;
    // Once: the note goes with the next save.
    settings->removeValue (SettingsFile::damagedFileKey);
    // The note is already removed when the message goes up, so reading the same settings again
    // meanwhile does not report the damage twice.
    vornel::platform::desktop().showError ("Settings file damaged",
                                           "The settings file of " + pluginProcessor.getProductTitle()
                                               + " could not be read whole. What could be read is kept; the damaged file"
                                                 " was kept as\n" + kept);
}

// The images stretch with the button but keep their proportions. The empty middle image makes JUCE
// show the normal face under the mouse, and the final 0.0f makes the whole rectangle clickable,
// transparent pixels included.
void EditorFrame::setPlateImages (juce::ImageButton& button)
{
    button.setImages (false, true, true,
                      buttonFaceImage, 1.0f, juce::Colour(),
                      juce::Image(), 1.0f, juce::Colour(),
                      buttonFacePressedImage, 1.0f, juce::Colour(),
                      0.0f);
}

//==============================================================================
SettingsFile* EditorFrame::userSettings() const
{
    // May be null, and the callers check for it: reading then falls back to defaults and storing
    // is skipped.
    return pluginProcessor.applicationProperties.getUserSettings();
}

bool EditorFrame::areTooltipsOn() const
{
    auto* settings = userSettings();
    return settings != nullptr && settings->getBoolValue ("Show Tooltips", false);
}

// Changes only this editor's tooltip window. The setting itself is written in
// tooltipMenuCallback(), while the constructor passes in the stored value.
void EditorFrame::setTooltipsOn (bool shouldShow)
{
    tooltipDelay = shouldShow ? tooltipDelayShown : tooltipDelayNever;
    tooltipWindow.setMillisecondsBeforeTipAppears (tooltipDelay);
    tooltipWindow.showsTips = shouldShow;
}

//==============================================================================
void EditorFrame::mouseDown (const juce::MouseEvent& e)
{
    if (! MidiLearnBinding::isPopupClick (e.mods))
        return;

    // The call returns before a choice is made. forComponent() watches the editor, so the callback
    // receives null instead of a dangling pointer if the editor is deleted first.
    createContextMenu().showMenuAsync (juce::PopupMenu::Options(),
                                       juce::ModalCallbackFunction::forComponent (tooltipMenuCallback, this));
}

juce::PopupMenu EditorFrame::createContextMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Set GUI size:");

    // Scale 0.5 gives 100. After dragging to a size between the items none is ticked: a width of
    // 660 is scale 0.55, which gives 110.
    const int current = juce::roundToInt ((float) (scale * 200.0));
    for (const int percent : sizeItemPercents)
        menu.addItem (percent, juce::String (percent) + "% ", true, percent == current);

    menu.addSeparator();
    menu.addItem (showTooltipsItemId, "Show Tooltips", true, areTooltipsOn());
    return menu;
}

void EditorFrame::tooltipMenuCallback (int result, EditorFrame* editor)
{
    // A result of 0 means the menu was closed without a choice.
    if (editor == nullptr || result == 0)
        return;

    if (result == showTooltipsItemId)
    {
        const bool nowOn = ! editor->areTooltipsOn();
        if (auto* settings = editor->userSettings())
        {
            if (nowOn)
                settings->setValue ("Show Tooltips", 1);
            else
                settings->setValue ("Show Tooltips", juce::var (juce::String()));
        }
        editor->setTooltipsOn (nowOn);
        return;
    }

    // A size item: its id is the percentage, 100 % being half the design size.
    const float x = (float) result * 0.5f * 0.01f;
    // For 120 %, x is 0.6 and the editor becomes 720 x 372. setSize() leads to resized(), which
    // updates `scale`, so it is not set here.
    editor->setSize (juce::roundToInt ((float) designWidth * x), juce::roundToInt ((float) designHeight * x));
}

//==============================================================================
juce::Rectangle<int> EditorFrame::scaled (double x, double y, double w, double h) const
{
    // Position and size are rounded separately, so a right edge can miss its own rounded value by
    // a pixel. At scale 0.5, x = 301 and w = 301 give 150 and 150, ending at 300, while the design
    // edge 602 would give 301.
    return { scaled (x), scaled (y), scaled (w), scaled (h) };
}

juce::Rectangle<int> EditorFrame::scaled (juce::Rectangle<int> r) const
{
    return scaled (r.getX(), r.getY(), r.getWidth(), r.getHeight());
}

// Layout runs on every resize, so a label whose font is unchanged is left alone.
void EditorFrame::setFontIfChanged (juce::Label& label, const juce::Font& font)
{
    if (label.getFont() != font)
        label.setFont (font);
}

// Lengths are scaled without rounding, so the arc stays smooth in size as the window grows; the
// angles do not depend on the scale and pass through as they are.
void EditorFrame::placeMeter (VUMeterCircle& meter, juce::Rectangle<int> designBounds, float arcSize,
                              float startAngle, float endAngle, float centreY)
{
    meter.arcSize = scaledFloat (arcSize);
    meter.startAngle = startAngle;
    meter.endAngle = endAngle;
    meter.centreY = scaledFloat (centreY);
    meter.setBounds (scaled (designBounds));
}

void EditorFrame::placeKnob (LabelKnob& knob, juce::Rectangle<int> designBounds, float knobInset, float fontHeight,
                             float kerning)
{
    // Set before the bounds: the knob lays out its face and caption from them when it resizes.
    knob.knobInset = scaledFloat (knobInset);
    knob.fontHeight = scaledFloat (fontHeight);
    // Not scaled, because a kerning factor is already a proportion of the font height.
    knob.kerning = kerning;
    knob.setBounds (scaled (designBounds));
}

void EditorFrame::placeLabel (juce::Label& label, juce::Rectangle<int> designBounds, float fontHeight)
{
    setFontIfChanged (label, juce::Font (juce::FontOptions (scaledFloat (fontHeight), juce::Font::plain)));
    label.setBounds (scaled (designBounds));
}

juce::Rectangle<int> EditorFrame::truncated (juce::Rectangle<int> r) const
{
    // At scale 0.5 a width of 15 becomes 7 here, while scaled() rounds 7.5 to the even 8.
    return { (int) (r.getX() * scale), (int) (r.getY() * scale), (int) (r.getWidth() * scale),
             (int) (r.getHeight() * scale) };
}

void EditorFrame::placeWidgets (const std::vector<EditorLayout::Placed>& table)
{
    using EditorLayout::Place;
    for (const auto& [widget, component] : table)
    {
        if (component == nullptr)
            continue;
        // The table holds plain Component pointers, so the concrete type is looked up here; each
        // cast gives null for another kind of widget.
        auto* knob = dynamic_cast<LabelKnob*> (component);
        auto* label = dynamic_cast<juce::Label*> (component);
        // A knob row names a LabelKnob; a caption or label row a juce::Label.
        jassert (widget.place != Place::knob || knob != nullptr);
        jassert ((widget.place != Place::caption && widget.place != Place::label) || label != nullptr);

        const auto bounds = widget.bounds();
        // Where assertions are off, a row whose component has the wrong type matches none of the
        // typed branches and ends in the last one, as a plain rounded box.
        if (widget.place == Place::knob && knob != nullptr)
            placeKnob (*knob, bounds, widget.knobInset, widget.fontHeight, widget.kerning);
        else if (widget.place == Place::caption && label != nullptr)
            placeCaption (*label, bounds, widget.fontHeight, widget.kerning);
        else if (widget.place == Place::label && label != nullptr)
            placeLabel (*label, bounds, widget.fontHeight);
        else if (widget.place == Place::truncatedBox)
            component->setBounds (truncated (bounds));
        else
            component->setBounds (scaled (bounds));
    }
}

void EditorFrame::placeCaption (juce::Label& label, juce::Rectangle<int> designBounds, float fontHeight, float kerning)
{
    setFontIfChanged (label, juce::Font (getSharedFont().withHeight (scaledFloat (fontHeight)).withKerningFactor (kerning)));
    label.setBounds (scaled (designBounds));
}

void EditorFrame::resized()
{
    // Must come first, since all the placing below multiplies by it. Only the width counts; the
    // fixed aspect ratio keeps the height in step. A width of 900 gives 0.75.
    scale = getWidth() / (double) designWidth;

    // The image cache hands back the decoded image on later calls, so repeating this on each
    // resize does not decode the PNG again while it is held.
    buttonFaceImage = juce::ImageCache::getFromMemory (KitData::buttonFace_png, KitData::buttonFace_pngSize);
    buttonFacePressedImage = juce::ImageCache::getFromMemory (KitData::buttonFacePressed_png,
                                                              KitData::buttonFacePressed_pngSize);

    // The shared widgets go first, so a row of the plug-in's own table that names one of them has
    // the last word.
    layoutSharedWidgets();
    placeWidgets (layoutTable);
}

void EditorFrame::layoutSharedWidgets()
{
    // One ring centred at (600, 248): inputs on its left half, outputs on its right, left
    // channels in the outer lane.
    placeMeter (inputMeterLeft, { 300, 80, 300, 266 }, 476.0f, -1.975f, -1.94f, 168.0f);
    // The centre height counts from the top of the bounds: 80 + 168 = 248. The output meters
    // repeat the input ones with the angles negated, so a change on one side needs its mirror on
    // the other.
    placeMeter (inputMeterRight, { 300, 80, 300, 266 }, 432.0f, -1.939f, -1.924f, 168.0f);
    placeMeter (outputMeterLeft, { 600, 80, 300, 266 }, 432.0f, 1.939f, 1.924f, 168.0f);
    placeMeter (outputMeterRight, { 600, 80, 300, 266 }, 476.0f, 1.975f, 1.94f, 168.0f);

    placeWidgets (FrameLayout::placements (*this));
}

//==============================================================================
void EditorFrame::paint (juce::Graphics& g)
{
    // Shows wherever the artwork does not cover, and over the whole editor when
    // getBackgroundImage() returns no valid image, as it does by default.
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    const auto background = getBackgroundImage();
    if (background.isValid())
        g.drawImage (background, 0, 0, getWidth(), getHeight(), 0, 0, background.getWidth(), background.getHeight());

    paintOverBackground (g);
}

void EditorFrame::paintOverBackground (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    using namespace FrameLayout;
    const juce::Point<float> centre (0.5f * width, scaledFloat (meterRingCentreY));
    const float inner = scaledFloat (meterRingInnerRadius);
    const float middle = scaledFloat (meterRingMiddleRadius);
    const float outer = scaledFloat (meterRingOuterRadius);
    const auto innerEnd = (float) meterRingInnerEndAngle;
    const auto curve = (float) meterRingCurveAngle;
    const auto outerEnd = (float) meterRingOuterEndAngle;

    // A band between the two radii whose ends curve from the inner to the outer edge.
    juce::Path meterRing;
    // Runs from +innerEnd back through the top to -innerEnd. The outer arc below runs the opposite
    // way, so the outline goes round the band once without crossing itself.
    meterRing.addCentredArc (centre.x, centre.y, inner, inner, 0.0f, innerEnd, -innerEnd, true);
    meterRing.quadraticTo (onArc (centre, -curve, middle), onArc (centre, -outerEnd, outer));
    // The false continues the current outline; starting a new one here would break the band into
    // separate shapes.
    meterRing.addCentredArc (centre.x, centre.y, outer, outer, 0.0f, -outerEnd, outerEnd, false);
    meterRing.quadraticTo (onArc (centre, curve, middle), onArc (centre, innerEnd, inner));
    meterRing.closeSubPath();

    // The top of the ring hides behind the preset box.
    juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    // Keeps the middle half of the width, from width / 21 downwards. At 1200 that is x from 300 to
    // 900 and y from about 57 to 657, past the bottom edge at 620, so only the top and the sides
    // are cut.
    clip.addRectangle (0.25f * width, width / 21.0f, 0.5f * width, 0.5f * width);
    g.reduceClipRegion (clip);
    g.setColour (juce::Colour (0xff1b0e15));
    g.fillPath (meterRing);
}

//==============================================================================
void EditorFrame::timerCallback()
{
    // A meter without a reading is left as it is. Relaxed ordering is enough below because each
    // value stands alone and no other data is handed over with it.
    const std::pair<VUMeterCircle*, std::atomic<float>*> feeds[] = {
        { &inputMeterLeft, readings.inputPeakLeft },
        { &inputMeterRight, readings.inputPeakRight },
        { &outputMeterLeft, readings.outputPeakLeft },
        { &outputMeterRight, readings.outputPeakRight },
    };
    for (const auto& [meter, reading] : feeds)
    {
        if (reading == nullptr)
            continue;
        // Read and cleared in one step, so a peak the audio thread raises meanwhile is kept.
        meter->setLevel (reading->exchange (0.0f, std::memory_order_relaxed));
        meter->repaint();
    }

    if (bulb != nullptr && readings.ledValue != nullptr)
    {
        // Only loaded, not cleared like the peaks: the LED value is a current state, which the
        // next tick may read again.
        float b = bulbBrightness (readings.ledValue->load (std::memory_order_relaxed));
        if (! (b >= 23.0f))  // also when not a number
            b = 23.0f;
        if (b > 255.0f)
            b = 255.0f;
        // The clamping comes first because casting an out-of-range or not-a-number float to int is
        // undefined. With the default bulbBrightness(), 0.5 gives 127.5, stored as 127, and 0
        // gives the floor of 23.
        bulb->brightness = (juce::uint8) (int) b;
        bulb->repaint();
    }

    onTimerTick();
}

//==============================================================================
void EditorFrame::selectPreviousPreset()
{
    stepPreset (-1);
}

void EditorFrame::selectNextPreset()
{
    stepPreset (1);
}

void EditorFrame::stepPreset (int step)
{
    // This is the processor's pointer, which may be null, not the editor's own presetManager
    // member.
    auto* manager = pluginProcessor.presetManager;
    if (manager == nullptr)
        return;

    // An empty preset list stays silent; the message appears only when there are presets and the
    // load returns no file.
    if (manager->getNumPresets() > 0 && manager->loadAdjacentPreset (step) == juce::File())
        vornel::platform::desktop().showError ("Preset not loaded",
                                               "None of the presets in the preset folders could be read.\n\n"
                                               "The sound and the current preset are unchanged.");
    manager->notifyPresetListChanged();
}

//==============================================================================
void EditorFrame::updateVersionLabel()
{
    // The whole text is rebuilt from the flag each time, so switching back and forth leaves no
    // build details behind.
    auto text = versionInfo.title + " " + versionInfo.version + " ";
    if (showBuildInfo)
        text << "(r" << versionInfo.buildNumber << ") " << "hash " << versionInfo.buildHash;
    versionLabel.setText (text, juce::dontSendNotification);
}

void EditorFrame::toggleVersionLabel()
{
    showBuildInfo = ! showBuildInfo;
    updateVersionLabel();
}

//==============================================================================
void EditorFrame::bindMidiLearn (MidiLearnBinding& binding, const juce::String& parameterId)
{
    // A negative slot means the parameter has none, so it must be ruled out before the cast to
    // size_t below turns it into a huge index.
    const int slot = pluginProcessor.getMidiLearnSlot (parameterId);
    if (slot < 0)
    {
        // Slot 0 belongs to another parameter: learning there would move the wrong one.
        binding.unbind();
        return;
    }

    // The binding keeps a pointer into the processor's controller array, and the callback holds
    // the processor and a copy of the slot, not the editor. The processor must therefore outlive
    // the binding.
    binding.bind (&pluginProcessor.midiLearnControllers[(size_t) slot],
                  [&processor = pluginProcessor, slot] (int value) { processor.setMidiLearnSlot (slot, value); });
}

void EditorFrame::bindKnob (PombleKnob& knob, const juce::String& parameterId, const juce::String& tooltip)
{
    // Set on the inner slider, since JUCE asks the component directly under the mouse for its tip.
    // An empty text leaves the slider's tooltip as it was.
    if (tooltip.isNotEmpty())
        knob.slider.setTooltip (tooltip);
    knob.attachToParameter (pluginProcessor.parameters, parameterId);
    bindMidiLearn (knob.midiLearn, parameterId);
    addAndMakeVisible (knob);
}

void EditorFrame::bindToggle (PombleToggle& toggle, const juce::String& parameterId, const juce::String& buttonText,
                              const juce::String& tooltip)
{
    toggle.button.setButtonText (buttonText);
    if (tooltip.isNotEmpty())
        toggle.button.setTooltip (tooltip);
    toggle.attachToParameter (pluginProcessor.parameters, parameterId);
    bindMidiLearn (toggle.midiLearn, parameterId);
    addAndMakeVisible (toggle);
}

void EditorFrame::bindButton (PombleButton& button, const juce::String& parameterId, const juce::String& tooltip)
{
    if (tooltip.isNotEmpty())
        button.imageButton.setTooltip (tooltip);
    // The same id attaches the parameter and finds its MIDI-learn slot, so both act on one
    // parameter.
    button.attachToParameter (pluginProcessor.parameters, parameterId);
    bindMidiLearn (button.midiLearn, parameterId);
    addAndMakeVisible (button);
}

void EditorFrame::showCaption (juce::Label& label, const juce::String& text)
{
    // No notification, so setting the caption from code does not reach the label's listeners as an
    // edit would.
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
}
