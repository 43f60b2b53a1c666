/*
 * Turns a slot value into a popup menu and the picked item back into a slot value. showMenuFor
 * gives createMenu one reading of the slot. The result comes later to handleMenuResult, which
 * passes it to the owner's callback or stores it itself.
 */
#include "shared/editor-kit/MidiLearn.h"

void MidiLearnBinding::bind (std::atomic<int>* newSlot, SlotChange newChangeSlot)
{
    slot = newSlot;
    changeSlot = std::move (newChangeSlot);
}

juce::PopupMenu MidiLearnBinding::createMenu (int slotValue)
{
    juce::PopupMenu menu;

    // Learning is -2 and so also below zero; it must be tested before the no-controller case.
    if (slotValue == learning)
    {
        menu.addItem (stopLearningId, "Stop MIDI Learn...");
    }
    else if (slotValue < 0)
    {
        menu.addItem (startLearningId, "Start MIDI Learn...");
    }
    else
    {
        menu.addItem (detachId, "Detach from MIDI Automation...");
        menu.addItem (controllerLineId, "Midi Controller: " + juce::String (slotValue));
        menu.addItem (startLearningId, "Start MIDI Learn...");
    }

    return menu;
}

void MidiLearnBinding::handleMenuResult (int result) const
{
    // The menu is asynchronous, so the slot may have been unbound while it was open.
    if (slot == nullptr)
        return;

    int newValue;
    if (result == startLearningId)
        newValue = learning;
    else if (result == stopLearningId || result == detachId)
        newValue = none;
    else
        return;

    if (changeSlot)
        changeSlot (newValue);
    else
        slot->store (newValue, std::memory_order_relaxed);
}

bool MidiLearnBinding::isPopupClick (const juce::ModifierKeys& mods) noexcept
{
    return mods.isRightButtonDown() || (mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isCommandDown());
}
