#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

// A widget's tie to its parameter's MIDI-learn slot, and the menu that knobs, toggles and image
// buttons open on a popup click.
//
// The slot is the processor's entry for the parameter: -1 no controller, -2 learning, else the
// learned controller number. The audio thread writes it too, so it is read once per menu and
// written whole.
class MidiLearnBinding
{
public:
    static constexpr int none = -1;
    static constexpr int learning = -2;

    // Menu item ids.
    static constexpr int startLearningId = 1;
    static constexpr int stopLearningId = 2;
    static constexpr int detachId = 3;
    static constexpr int controllerLineId = 6;

    using SlotChange = std::function<void (int newValue)>;

    // A null slot means the widget has no MIDI-learn menu. changeSlot receives every change the
    // menu makes, so the owner can route it (for example to mark the processor's map as changed);
    // without one the menu writes the slot itself.
    void bind (std::atomic<int>* slot, SlotChange changeSlot = {});
    void unbind() { bind (nullptr); }

    bool isBound() const noexcept { return slot != nullptr; }
    std::atomic<int>* getSlot() const noexcept { return slot; }

    // The menu for a slot holding slotValue.
    static juce::PopupMenu createMenu (int slotValue);

    // Carries out a menu result: "Start" learns, "Stop" and "Detach" clear; anything else
    // (0 when dismissed, the controller line) changes nothing.
    void handleMenuResult (int result) const;

    // Shows the menu for the slot's current value at the mouse; the result goes to
    // Widget::midiLearnMenuCallback, with null if the widget was deleted meanwhile.
    template <typename Widget>
    static void showMenuFor (Widget& widget)
    {
        if (auto* s = widget.midiLearn.getSlot())
            createMenu (s->load (std::memory_order_relaxed))
                .showMenuAsync (juce::PopupMenu::Options(),
                                juce::ModalCallbackFunction::forComponent (Widget::midiLearnMenuCallback, &widget));
    }

    // A popup click: the right button, or ctrl without alt and command (on Linux and Windows
    // ctrl is the command key, so only the right button counts there).
    static bool isPopupClick (const juce::ModifierKeys& mods) noexcept;

private:
    std::atomic<int>* slot = nullptr;
    SlotChange changeSlot;
};
