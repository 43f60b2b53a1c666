#pragma once

#include "shared/platform/JuceCompat.h"

#include <memory>
#include <vector>

// An editor's layout as data: one row per widget, in the 1200 x 620 design space. Each plug-in
// writes its rows once, in plugins/<name>/<Name>Layout.json; the build turns the file into
// <Name>Layout.h (the rows, and which member of the editor each row places), the editor frame
// places the rows on every resize, the editor's test checks them, and the artwork generator
// draws the knobs' scales and the widgets' seats at the same rows.
namespace EditorLayout
{
enum class Place
{
    knob,          // a LabelKnob: bounds, face inset, caption height and kerning
    caption,       // a label in the kit's font: bounds, height and kerning
    label,         // a label in the plain font: bounds and height
    box,           // any component: bounds, each edge rounded to the nearest pixel
    truncatedBox,  // any component: bounds truncated, so it keeps inside the seat drawn for it
};

struct Widget
{
    const char* name;
    Place place;
    int x, y, width, height;
    float knobInset, fontHeight, kerning;

    juce::Rectangle<int> bounds() const { return { x, y, width, height }; }
};

// A row and the editor's component it places; null when the editor has no such component
// (the bulb of an editor without an LED value).
struct Placed
{
    const Widget& widget;
    juce::Component* component;
};

inline juce::Component* componentOf (juce::Component& component) { return &component; }

template <typename Component>
juce::Component* componentOf (const std::unique_ptr<Component>& component)
{
    return component.get();
}
} // namespace EditorLayout
