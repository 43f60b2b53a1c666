#include "plugins/delay/DelayEditor.h"

#include "shared/frame/ProductInfo.h"

#include "plugins/delay/DelaySyncConversion.h"

#include "DelayImages.h"
#include "plugins/delay/DelayLayout.h"

VornelDelayAudioProcessorEditor::VornelDelayAudioProcessorEditor (VornelDelayAudioProcessor& p)
    : EditorFrame (p,
                   { &p.engine.inputPeakLeft, &p.engine.inputPeakRight, &p.engine.outputPeakLeft,
                     &p.engine.outputPeakRight, &p.engine.ledValue },
                   vornel::productVersionInfo()),
      delayProcessor (p)
{
    bindKnob (toneKnob, "Tone", "Determines whether the focus of the feedback will lie more in the high or in the low");
    bindKnob (feedbackKnob, "Feedback", "Controls the amount of repetitions");
    // Always "Time" here: the first timer tick moves it to "SyncTIME" when sync is on.
    bindKnob (timeKnob, "Time", "Sets the delay time");
    bindKnob (spinKnob, "Spin", "Adds movement to the delay.");
    bindKnob (mixKnob, "Mix", "Allows you to mix between a dry and a wet signal");
    bindKnob (pingPongKnob, "PingPong", "Allows you to fade between 'ping pong' and 'pong ping'");

    // The items come first, so the attachment selects the current model at once.
    addAndMakeVisible (delayTypeBox);
    for (int i = 0; i < delayTypeNames().size(); ++i)
        delayTypeBox.addItem (delayTypeNames()[i], i + 1);
    delayTypeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        p.parameters, "TapeMode", delayTypeBox);

    syncToggle.button.setClickingTogglesState (true);
    bindToggle (syncToggle, "Sync", "white", "When sync is on Time will get BPM synced (SyncTime)");
    // Only after binding: the attachment's first update must not convert anything.
    syncToggle.button.onClick = [this] { syncToggleClicked(); };

    showCaption (delayTypeLabel, "DELAY TYPE");
    showCaption (syncLabel, "SYNC");

    finishConstruction (DelayLayout::placements (*this));
}

VornelDelayAudioProcessorEditor::~VornelDelayAudioProcessorEditor()
{
    // The attachment lets go of the box before the box goes.
    delayTypeAttachment.reset();
}

const juce::StringArray& VornelDelayAudioProcessorEditor::delayTypeNames()
{
    static const juce::StringArray names { "Tape Delay", "BBD 1024", "BBD 2048", "BBD 4096",
                                           "BBD 8192", "BBD 16384", "BBD 32768" };
    return names;
}

juce::Image VornelDelayAudioProcessorEditor::getBackgroundImage()
{
    return juce::ImageCache::getFromMemory (DelayImages::background_png, DelayImages::background_pngSize);
}

void VornelDelayAudioProcessorEditor::onTimerTick()
{
    // The knob keeps the MIDI-learn slot of "Time" either way.
    const bool syncActive = delayProcessor.syncActive.load (std::memory_order_relaxed);
    if (syncActive == lastSyncState)
        return;

    timeKnob.attachToParameter (delayProcessor.parameters, syncActive ? "SyncTIME" : "Time");
    lastSyncState = syncActive;
}

void VornelDelayAudioProcessorEditor::syncToggleClicked()
{
    auto& parameters = delayProcessor.parameters;
    const bool syncOn = delayProcessor.syncActive.load (std::memory_order_relaxed);
    const float tempo = delayProcessor.hostTempo.load (std::memory_order_relaxed);

    // A click, or automation that reaches the switch later, comes after the "Sync" callback, so
    // the parameters hold the newest values; the state tree catches up with them only on JUCE's
    // timer. Through the parameters, then, with a gesture the host can record.
    if (syncToggle.button.getToggleState() == syncOn)
    {
        const auto write = vornel::delay::convertOnSyncSwitch (syncOn, parameters.getRawParameterValue ("Time")->load(),
                                                               parameters.getRawParameterValue ("SyncTIME")->load(), tempo);
        if (auto* target = parameters.getParameter (write.parameterId()))
        {
            const auto plain = write.writesSyncTime ? (float) write.syncTimeIndex : (float) write.timeMs;
            target->beginChangeGesture();
            target->setValueNotifyingHost (target->convertTo0to1 (plain));
            target->endChangeGesture();
        }
        return;
    }

    // A state being applied on this thread (a preset chosen) reaches the switch before the
    // "Sync" callback: the tree already holds the new state while the parameters still follow
    // it. Read and write the tree, so the conversion starts from the preset's values and the
    // rest of the load carries it into the parameter.
    auto& state = parameters.state;
    auto storedValue = [&state] (const char* id)
    {
        return (double) state.getChildWithProperty ("id", id).getProperty ("value", 0.0);
    };
    const auto write = vornel::delay::convertOnSyncSwitch (syncOn, storedValue ("Time"), storedValue ("SyncTIME"), tempo);
    auto target = state.getChildWithProperty ("id", write.parameterId());
    if (target.isValid())
        target.setProperty ("value", write.writesSyncTime ? juce::var (write.syncTimeIndex) : juce::var (write.timeMs), nullptr);
}
