#pragma once

#include <cfenv>
#include <cmath>

#include "plugins/chorus/ChorusEditor.h"
#include "plugins/chorus/ChorusProcessor.h"
#include "shared/frame/FrameLayout.h"
#include "shared/platform/Desktop.h"
#include "shared/platform/Folders.h"
#include "support/AudioTestSupport.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <vector>

namespace editor_test
{
inline void pumpMessages() { audio_test::dispatchPendingMessages(); }

// A desktop that a test answers in the user's place: it keeps every chooser request and lets
// the test choose a file; it records the folders shown and the errors reported.
class AnsweringDesktop : public vornel::platform::Desktop
{
public:
    struct Chooser
    {
        vornel::platform::FileChooserRequest request;
        ChooserResult onResult;
        std::shared_ptr<bool> open;
    };

    std::unique_ptr<vornel::platform::PendingChooser> chooseFile (const vornel::platform::FileChooserRequest& request,
                                                                  ChooserResult onResult) override
    {
        auto open = std::make_shared<bool> (true);
        choosers.push_back ({ request, std::move (onResult), open });
        return std::make_unique<Handle> (open);
    }

    void openFolder (const juce::File& folder) override { openedFolders.push_back (folder); }

    void showError (const juce::String& title, const juce::String& message) override
    {
        errors.push_back (title + ": " + message);
    }

    // The user picks a file (an empty File cancels) in the last chooser, if it is still open.
    void answer (const juce::File& chosen)
    {
        ASSERT_FALSE (choosers.empty()) << "no chooser was opened";
        answer (choosers.size() - 1, chosen);
    }

    void answer (size_t index, const juce::File& chosen)
    {
        auto& chooser = choosers.at (index);
        if (! *chooser.open)
            return;  // cancelled by its owner: the result never arrives
        *chooser.open = false;
        chooser.onResult (chosen);
    }

    const vornel::platform::FileChooserRequest& lastRequest() const { return choosers.back().request; }

    std::vector<Chooser> choosers;
    std::vector<juce::File> openedFolders;
    std::vector<juce::String> errors;

private:
    struct Handle : vornel::platform::PendingChooser
    {
        explicit Handle (std::shared_ptr<bool> o) : open (std::move (o)) {}
        ~Handle() override { *open = false; }
        std::shared_ptr<bool> open;
    };
};

inline const juce::String& title()
{
    static const juce::String t ("Vornel Chorus");
    return t;
}

inline juce::File userFolder() { return vornel::folders::defaultUserPresetFolder (title()); }
inline juce::File factoryFolder() { return vornel::folders::factoryPresetFolder (title()); }

// A plug-in's processor and its editor over fresh folders and settings, with the answering
// desktop installed.
template <typename Processor, typename Editor>
class PluginEditorTest : public testing_support::FreshFolders
{
protected:
    void SetUp() override
    {
        vornel::platform::setDesktop (&desktop);
        processor = std::make_unique<Processor>();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        pumpMessages();
        vornel::platform::setDesktop (nullptr);
    }

    Editor& openEditor()
    {
        editor = std::make_unique<Editor> (*processor);
        return *editor;
    }

    SettingsFile& settings() { return *processor->applicationProperties.getUserSettings(); }

    void setParameter (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // One block of a sine at the given peak, on every channel, through the processor.
    void processSine (float peak, int numSamples = 4096, int numChannels = 2)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, peak * std::sin (0.05f * (float) i));
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    AnsweringDesktop desktop;
    std::unique_ptr<Processor> processor;
    std::unique_ptr<Editor> editor;
};

// The chorus processor and its editor, with a preset writer and the "Mix" value.
class EditorTest : public PluginEditorTest<VornelChorusAudioProcessor, VornelChorusAudioProcessorEditor>
{
protected:
    void closeEditor() { editor.reset(); }

    // A chorus preset file whose "Mix" is the given value ("presetName" empty, as a saved one).
    juce::File writePreset (const juce::File& file, float mix) const
    {
        auto state = processor->copyState();
        state.setProperty ("presetName", juce::String(), nullptr);
        state.getChildWithProperty ("id", "Mix").setProperty ("value", mix, nullptr);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (PresetManager::writePresetFile (state, file)) << file.getFullPathName();
        return file;
    }

    float mix() const { return processor->parameters.getRawParameterValue ("Mix")->load(); }
    juce::File currentPreset() const { return processor->getCurrentPresetPath(); }
};
// Where a layout puts a design rectangle at a scale.
// Halves go to the even neighbour, as the layout rounds.
inline int nearestEven (double v)
{
    std::fesetround (FE_TONEAREST);
    return (int) std::nearbyint (v);
}

inline juce::Rectangle<int> scaledDesign (juce::Rectangle<int> r, double scale)
{
    return { nearestEven (r.getX() * scale), nearestEven (r.getY() * scale), nearestEven (r.getWidth() * scale),
             nearestEven (r.getHeight() * scale) };
}

inline juce::Rectangle<int> truncatedDesign (juce::Rectangle<int> r, double scale)
{
    return { (int) (r.getX() * scale), (int) (r.getY() * scale), (int) (r.getWidth() * scale),
             (int) (r.getHeight() * scale) };
}

// A component and the rectangle it takes in the 1200 x 620 design, rounded to the nearest (even)
// pixel at a scale, or truncated where the editor truncates.
struct Placement
{
    const char* name;
    juce::Component& component;
    juce::Rectangle<int> design;
    bool truncates = false;

    juce::Rectangle<int> at (double scale) const
    {
        return truncates ? truncatedDesign (design, scale) : scaledDesign (design, scale);
    }
};

// What the frame places alike in every editor: the meter ring, then the rows of the frame's
// layout table (the preset bar, the version line and the effect switch) and of the editor's own
// (<Name>Layout::placements).
inline std::vector<Placement> withFramePlacements (EditorFrame& e, const std::vector<EditorLayout::Placed>& table)
{
    std::vector<Placement> all {
        { "inputMeterLeft", e.inputMeterLeft, { 300, 80, 300, 266 } },
        { "inputMeterRight", e.inputMeterRight, { 300, 80, 300, 266 } },
        { "outputMeterLeft", e.outputMeterLeft, { 600, 80, 300, 266 } },
        { "outputMeterRight", e.outputMeterRight, { 600, 80, 300, 266 } },
    };
    for (const auto& rows : { FrameLayout::placements (e), table })
    {
        for (const auto& [widget, component] : rows)
        {
            if (component == nullptr)
            {
                ADD_FAILURE() << widget.name << " has a row but no component";
                continue;
            }
            // A Placement holds a reference, so it is built in place, never assigned.
            all.push_back ({ widget.name, *component, widget.bounds(),
                             widget.place == EditorLayout::Place::truncatedBox });
        }
    }
    return all;
}

// Every widget the editor shows has a place: a row of its table or one of the frame's, so none
// is left at the origin with no size. JUCE places its own resize corner.
inline void expectEveryShownWidgetPlaced (juce::Component& editor, const std::vector<Placement>& placements)
{
    for (auto* child : editor.getChildren())
    {
        if (! child->isVisible() || dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            continue;
        const bool placed = std::any_of (placements.begin(), placements.end(),
                                         [child] (const Placement& p) { return &p.component == child; });
        EXPECT_TRUE (placed) << "a shown " << typeid (*child).name() << " at " << child->getBounds().toString()
                             << " has no row";
    }
}

// The inner measures each row of the table gives, at the editor's scale s: a knob's caption
// height, face inset and kerning, a caption's or label's font height (and a caption's kerning).
inline void expectTableMeasures (const std::vector<EditorLayout::Placed>& table, double s)
{
    using EditorLayout::Place;
    for (const auto& [widget, component] : table)
    {
        if (widget.place == Place::knob)
        {
            auto* knob = dynamic_cast<LabelKnob*> (component);
            ASSERT_NE (knob, nullptr) << widget.name;
            EXPECT_FLOAT_EQ (knob->fontHeight, (float) (widget.fontHeight * s)) << widget.name;
            EXPECT_FLOAT_EQ (knob->knobInset, (float) (widget.knobInset * s)) << widget.name;
            EXPECT_FLOAT_EQ (knob->kerning, widget.kerning) << widget.name;
        }
        else if (widget.place == Place::caption || widget.place == Place::label)
        {
            auto* label = dynamic_cast<juce::Label*> (component);
            ASSERT_NE (label, nullptr) << widget.name;
            EXPECT_FLOAT_EQ (label->getFont().getHeight(), (float) (widget.fontHeight * s)) << widget.name;
            if (widget.place == Place::caption)
            {
                EXPECT_FLOAT_EQ (label->getFont().getExtraKerningFactor(), widget.kerning) << widget.name;
            }
        }
    }
}

// The timer's meter feed: each engine peak (input left, input right, output left, output right)
// reaches its meter and is cleared.
inline void expectMetersTakeAndClearPeaks (EditorFrame& e, std::atomic<float>& inLeft, std::atomic<float>& inRight,
                                          std::atomic<float>& outLeft, std::atomic<float>& outRight)
{
    inLeft = 0.5f;
    inRight = 0.25f;
    outLeft = 1.0f;
    outRight = 0.125f;
    e.timerCallback();
    EXPECT_FLOAT_EQ (e.inputMeterLeft.getLevel(), 0.5f);
    EXPECT_FLOAT_EQ (e.inputMeterRight.getLevel(), 0.25f);
    EXPECT_FLOAT_EQ (e.outputMeterLeft.getLevel(), 1.0f);
    EXPECT_FLOAT_EQ (e.outputMeterRight.getLevel(), 0.125f);
    for (auto* peak : { &inLeft, &inRight, &outLeft, &outRight })
        EXPECT_EQ (peak->load(), 0.0f);
}

// Writes a render of an editor to <build>/editor-renders/<name>.png, for a person to look at.
inline void saveRender (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getParentDirectory().getChildFile ("editor-renders");
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out)) << file.getFullPathName();
}

// The editor at a width (and the matching height) as it paints itself.
inline juce::Image renderAtWidth (juce::Component& editor, int width)
{
    editor.setSize (width, width * 620 / 1200);
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getWidth(), width);
    return image;
}

// The editor rendered at 600 and 1200 pixels wide, saved as <name>-<width> for a look, and
// checked: a dark neutral knob face at each design point given, the light panel at design (60, 480).
inline void expectRendersAtBothScales (juce::Component& editor, const juce::String& name,
                                       std::initializer_list<juce::Point<int>> knobCentres)
{
    for (const int width : { 600, 1200 })
    {
        const auto image = renderAtWidth (editor, width);
        ASSERT_EQ (image.getWidth(), width);

        const double s = width / 1200.0;
        for (const auto centre : knobCentres)
        {
            const auto face = image.getPixelAt (nearestEven (centre.x * s), nearestEven (centre.y * s));
            EXPECT_LT (std::abs ((int) face.getBlue() - (int) face.getRed()), 10) << centre.toString();
            EXPECT_LT (face.getBrightness(), 0.45f) << centre.toString();
        }
        const auto panel = image.getPixelAt (nearestEven (60 * s), nearestEven (480 * s));
        EXPECT_GT (panel.getBrightness(), 0.6f);
        saveRender (image, name + "-" + juce::String (width));
    }
}

// The editor drawn at a width (height in the design's ratio), also saved as <name>-<width>.
inline juce::Image renderEditor (juce::AudioProcessorEditor& editor, int width, const juce::String& name)
{
    const auto image = renderAtWidth (editor, width);
    saveRender (image, name + "-" + juce::String (width));
    return image;
}

// One knob of an editor's bindings: its parameter, MIDI-learn slot, idle caption and tooltip
// (UTF-8). Where it sits and its measures are the layout table's.
struct KnobRow
{
    const char* id;
    int slot;
    const char* caption;
    const char* tooltip;
};

// The editor's knob bound to a parameter (binding gives the knob the parameter's ID).
inline LabelKnob& knobFor (juce::Component& editor, const juce::String& id)
{
    auto* knob = dynamic_cast<LabelKnob*> (editor.findChildWithID (id));
    if (knob == nullptr)
        throw std::runtime_error (("no knob bound to " + id).toStdString());
    return *knob;
}


// A knob bound to its parameter: component ID, MIDI-learn slot, idle caption, tooltip, shown.
inline void expectKnobBinding (PluginFrame& processor, LabelKnob& knob, const char* id, int slot, const char* caption,
                               const char* tooltip)
{
    EXPECT_EQ (processor.getMidiLearnSlot (id), slot) << id;
    EXPECT_EQ (knob.getComponentID(), id);
    EXPECT_EQ (knob.midiLearn.getSlot(), &processor.midiLearnControllers[(size_t) slot]) << id;
    EXPECT_EQ (knob.valueLabel.getText(), caption);
    EXPECT_EQ (knob.slider.getTooltip(), juce::String (juce::CharPointer_UTF8 (tooltip))) << id;
    EXPECT_TRUE (knob.isVisible()) << id;
}

// Each knob of the table bound to its parameter.
inline void expectKnobBindings (PluginFrame& processor, juce::Component& editor, const std::vector<KnobRow>& rows)
{
    for (const auto& row : rows)
        expectKnobBinding (processor, knobFor (editor, row.id), row.id, row.slot, row.caption, row.tooltip);
}

// The effect switch: a red lamp on "Bypass" in its MIDI-learn slot, on by default; a click
// switches the effect off.
inline void expectRedBypassLamp (PluginFrame& processor, PombleToggle& toggle, int slot)
{
    EXPECT_EQ (toggle.getComponentID(), "Bypass");
    EXPECT_EQ (toggle.getName(), "Effect");
    EXPECT_EQ (toggle.button.getButtonText(), "red");
    EXPECT_TRUE (toggle.button.getClickingTogglesState());
    EXPECT_TRUE (toggle.button.getTooltip().isEmpty());
    EXPECT_EQ (toggle.midiLearn.getSlot(), &processor.midiLearnControllers[(size_t) slot]);
    EXPECT_TRUE (toggle.isVisible());
    EXPECT_TRUE (toggle.button.getToggleState());

    toggle.button.triggerClick();
    pumpMessages();
    EXPECT_EQ (processor.parameters.getRawParameterValue ("Bypass")->load(), 0.0f);
}

// The processor's createEditor makes this plug-in's editor.
template <typename Editor>
void expectCreatesItsEditor (juce::AudioProcessor& processor)
{
    EXPECT_TRUE (processor.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    EXPECT_NE (dynamic_cast<Editor*> (created.get()), nullptr);
    created.reset();
    pumpMessages();
}

// Distance between two colours, channel by channel.
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
         + std::abs ((int) a.getBlue() - (int) b.getBlue());
}

// The meter ring's band lies under the meters' arcs; its top is cut off at width / 21.
inline void expectMeterRingBand (const juce::Image& image)
{
    const juce::Colour band (0xff1b0e15);
    const double s = image.getWidth() / 1200.0;
    const auto at = [&] (double x, double y) { return image.getPixelAt (nearestEven (x * s), nearestEven (y * s)); };
    EXPECT_LT (colourDistance (at (700, 64), band), 12) << "band below the cut at " << image.getWidth();
    EXPECT_GT (colourDistance (at (700, 50), band), 12) << "band above the cut at " << image.getWidth();
}

} // namespace editor_test
