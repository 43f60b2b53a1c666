#pragma once

#include "shared/editor-kit/EditorKit.h"
#include "shared/frame/EditorLayout.h"
#include "shared/frame/PluginFrame.h"
#include "shared/presets/PresetMenu.h"

#include <atomic>
#include <memory>

// What every plug-in's editor shares: the tooltip window, the shared look-and-feel, the preset
// bar (box, menu, previous and next buttons), the meters and bulb fed by a 40 ms timer, the
// effect switch on "Bypass", the size and tooltip context menu, the resize rule, the version line
// and the stored UI scale.
//
// A plug-in's editor derives from it; its layout table (plugins/my/MyLayout.json, see
// EditorLayout.h) becomes MyLayout.h:
//
//     MyEditor (MyProcessor& p)
//         : EditorFrame (p, { &p.engine.inputPeakLeft, ..., &p.engine.ledValue }, { "Vornel My", "1.0", ... })
//     {
//         bindKnob (rateKnob, "Rate", "Sets the rate");   // its widgets, in binding order
//         ...
//         finishConstruction (MyLayout::placements (*this));   // last: size, limits, buttons, timer
//     }
//     juce::Image getBackgroundImage() override;           // its 1200 x 620 artwork
//
// Every layout value is a design value in the 1200 x 620 space times `scale` (width / 1200);
// scaled() rounds each to the nearest integer, halves to the even neighbour.
class EditorFrame : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    // The engine's readings the timer feeds to the meters and the bulb.
    struct EngineReadings
    {
        std::atomic<float>* inputPeakLeft = nullptr;
        std::atomic<float>* inputPeakRight = nullptr;
        std::atomic<float>* outputPeakLeft = nullptr;
        std::atomic<float>* outputPeakRight = nullptr;
        // The LED value behind the bulb; null for an editor without a bulb.
        std::atomic<float>* ledValue = nullptr;
    };

    // The version line: "<title> <version> ", with "(r<build>) hash <hash>" in build-info mode.
    struct VersionInfo
    {
        juce::String title, version, buildNumber, buildHash;
    };

    static constexpr int designWidth = 1200;
    static constexpr int designHeight = 620;
    static constexpr int minimumWidth = 480;
    static constexpr int minimumHeight = 248;
    static constexpr double defaultScale = 0.5;
    static constexpr int tooltipDelayShown = 700;
    static constexpr int tooltipDelayNever = 2147483647;
    static constexpr int showTooltipsItemId = 1;
    static constexpr int timerIntervalMs = 40;

    ~EditorFrame() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    // The scale rule, the button faces, the shared widgets, then the editor's layout table.
    void resized() final;
    // Meters, bulb, then onTimerTick().
    void timerCallback() final;

    // The context menu: "Set GUI size:" 80 % to 200 % (id = percent; 100 % is scale 0.5), then
    // "Show Tooltips" (id 1).
    juce::PopupMenu createContextMenu() const;
    // Its result; null when the editor was deleted while the menu was open.
    static void tooltipMenuCallback (int result, EditorFrame* editor);

    // The preset buttons: the flat preset list (user tree, then factory tree), wrapping round.
    void selectPreviousPreset();
    void selectNextPreset();

    void updateVersionLabel();
    void toggleVersionLabel();

    double getScale() const noexcept { return scale; }
    // The "Show Tooltips" setting and the tooltip delay that follows it.
    bool areTooltipsOn() const;
    int getTooltipDelay() const noexcept { return tooltipDelay; }

    PluginFrame& pluginProcessor;
    juce::SharedResourcePointer<LookingFabulous> lookAndFeel;
    PresetManager presetManager;
    ComboBoxImproved presetBox;
    PresetManager::ComboBoxAttachment presetBoxAttachment;
    juce::ImageButton nextPresetButton, previousPresetButton, versionButton;
    juce::Image buttonFaceImage, buttonFacePressedImage;
    std::unique_ptr<Bulb> bulb;  // only with an LED value
    PombleToggle bypassToggle;   // the effect switch; only with a "Bypass" parameter
    VUMeterCircle inputMeterLeft, inputMeterRight, outputMeterLeft, outputMeterRight;
    juce::Label versionLabel;
    bool showBuildInfo = false;

protected:
    EditorFrame (PluginFrame& processor, const EngineReadings& readings, VersionInfo version);

    // The last call of a plug-in editor's constructor, after its widgets are bound: the effect
    // switch, the layout its table gives, the size from "Scale", the resize limits, the preset
    // buttons, the version line and the timer.
    void finishConstruction (std::vector<EditorLayout::Placed> layout);

    //==============================================================================
    // Hooks for each plug-in.

    // The family's gauge, preset bar, version line and effect switch; an editor with another
    // arrangement overrides it.
    virtual void layoutSharedWidgets();
    // The 1200 x 620 artwork that paint() stretches over the editor; none by default.
    virtual juce::Image getBackgroundImage() { return {}; }
    // What paint() draws over the artwork: the family's meter ring by default.
    virtual void paintOverBackground (juce::Graphics& g);
    // The bulb's brightness for an LED value, before the frame clamps it to 23..255.
    virtual float bulbBrightness (float ledValue) const { return ledValue * 255.0f; }
    // Further steps of the 40 ms timer, after the meters and the bulb.
    virtual void onTimerTick() {}

    //==============================================================================
    // Binding: the widget follows its parameter and gets the parameter's MIDI-learn slot; a
    // parameter without a slot leaves the widget's MIDI-learn menu off. Then it is made visible.
    void bindKnob (PombleKnob& knob, const juce::String& parameterId, const juce::String& tooltip = {});
    void bindToggle (PombleToggle& toggle, const juce::String& parameterId, const juce::String& buttonText,
                     const juce::String& tooltip = {});
    void bindButton (PombleButton& button, const juce::String& parameterId, const juce::String& tooltip = {});
    void bindMidiLearn (MidiLearnBinding& binding, const juce::String& parameterId);
    // A caption: its text, centred, visible.
    void showCaption (juce::Label& label, const juce::String& text);
    // The kit's plate and its pressed face on an image button, as the preset buttons have them
    // (after the first layout, which fetches the plates).
    void setPlateImages (juce::ImageButton& button);

    // Layout helpers.
    int scaled (double designValue) const { return juce::roundToInt (designValue * scale); }
    juce::Rectangle<int> scaled (double x, double y, double w, double h) const;
    juce::Rectangle<int> scaled (juce::Rectangle<int> designBounds) const;
    float scaledFloat (double designValue) const { return (float) (designValue * scale); }
    static void setFontIfChanged (juce::Label& label, const juce::Font& font);

    // Puts a meter on its arc of the gauge.
    void placeMeter (VUMeterCircle& meter, juce::Rectangle<int> designBounds, float arcSize, float startAngle,
                     float endAngle, float centreY);
    // Puts each widget of a layout table where its row says.
    void placeWidgets (const std::vector<EditorLayout::Placed>& table);
    // Puts a knob at its design bounds with its face inset, caption height and lettering, scaled.
    void placeKnob (LabelKnob& knob, juce::Rectangle<int> designBounds, float knobInset, float fontHeight,
                    float kerning = 0.2f);
    // A caption label in the kit's font at a design height and kerning factor.
    void placeCaption (juce::Label& label, juce::Rectangle<int> designBounds, float fontHeight, float kerning);
    // A label in the plain font at a design height.
    void placeLabel (juce::Label& label, juce::Rectangle<int> designBounds, float fontHeight);
    // Design bounds with each edge truncated, for a widget that must keep inside its drawn seat.
    juce::Rectangle<int> truncated (juce::Rectangle<int> designBounds) const;

    SettingsFile* userSettings() const;
    // Shows, once, that a damaged settings file was kept aside.
    void tellAboutDamagedSettings();
    void setTooltipsOn (bool shouldShow);

    double scale = defaultScale;

    // JUCE 7 compares a 32-bit millisecond clock with "last change + delay": after about 24.9
    // days of uptime the "never" delay wraps round and every tip would show at once. So while
    // tooltips are off the window has no tip to show at all.
    class GatedTooltipWindow : public juce::TooltipWindow
    {
    public:
        using juce::TooltipWindow::TooltipWindow;
        bool showsTips = false;
        juce::String getTipFor (juce::Component& component) override
        {
            return showsTips ? juce::TooltipWindow::getTipFor (component) : juce::String();
        }
    };
    GatedTooltipWindow tooltipWindow;

private:
    void stepPreset (int step);
    std::vector<EditorLayout::Placed> layoutTable;
    const EngineReadings readings;
    const VersionInfo versionInfo;
    int tooltipDelay = tooltipDelayNever;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorFrame)
};
