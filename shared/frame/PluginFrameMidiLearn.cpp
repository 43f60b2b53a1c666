/*
 * Ties MIDI controllers to parameters through numbered slots. A slot set to learning takes the
 * next controller that arrives, later messages from it move the parameter, and the destructor
 * writes a changed map back to the settings.
 */
#include "shared/frame/PluginFrame.h"

// The learned controllers: read from the settings at construction, matched on the audio thread.
void PluginFrame::readMidiLearnMap()
{
    auto* userSettings = applicationProperties.getUserSettings();
    // A damaged file keeps the slots that could be read; it is no first run.
    const bool firstRun = userSettings->getIntValue ("initialized", 0) != 1
                          && ! userSettings->containsKey (SettingsFile::damagedFileKey);
    if (firstRun)
    {
        userSettings->setValue ("initialized", 1);
        // The slots are still none here; the flag makes the destructor write them out.
        midiMapChanged = true;
        return;
    }
    userSettings->setValue ("initialized", 1);
    for (int i = 0; i < numMidiLearnSlots; ++i)
        midiLearnControllers[(size_t) i].store (userSettings->getIntValue (juce::String (i), midiLearnNone),
                                                std::memory_order_relaxed);
}

void PluginFrame::handleMidiLearn (const juce::MidiBuffer& midiMessages)
{
    if (numMidiLearnSlots == 0)
        return;

    for (const auto metadata : midiMessages)
    {
        // Control changes on any channel pass: 0xb3 & 0xf0 is 0xb0.
        if (metadata.numBytes < 3 || (metadata.data[0] & 0xf0) != 0xb0)
            continue;

        const int controller = metadata.data[1];
        // Normalised, as setValueNotifyingHost expects: 127 gives 1, 64 about 0.504.
        const float value = (float) metadata.data[2] / 127.0f;

        // The loop does not stop at a match, so one controller can drive several slots.
        for (int i = 0; i < numMidiLearnSlots; ++i)
        {
            auto& slot = midiLearnControllers[(size_t) i];
            int current = slot.load (std::memory_order_relaxed);
            if (current == midiLearnLearning)
            {
                slot.store (controller, std::memory_order_relaxed);
                midiMapChanged = true;
                // Lets the message that teaches the slot also move its parameter.
                current = controller;
            }
            if (current == controller)
                midiLearnParameters[(size_t) i]->setValueNotifyingHost (value);
        }
    }
}

int PluginFrame::getMidiLearnSlot (const juce::String& parameterId) const
{
    for (size_t i = 0; i < midiLearnIds.size(); ++i)
        if (midiLearnIds[i] == parameterId)
            return (int) i;
    // Means no such slot; setMidiLearnSlot ignores it.
    return -1;
}

void PluginFrame::setMidiLearnSlot (int slot, int controller)
{
    if (slot < 0 || slot >= numMidiLearnSlots)
        return;
    midiLearnControllers[(size_t) slot].store (controller, std::memory_order_relaxed);
    midiMapChanged = true;
}
