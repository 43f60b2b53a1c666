#pragma once

#include "plugins/trellin/engine/TrellinEngine.h"
#include "shared/frame/EffectProcessor.h"

// The Vornel Trellin: a tape delay feeding 32 taps in four stages, with tap-time models read
// from the "Factory Models" folder, Freeze and pitch steps.
//
// The freeze's parameter writes come from the audio thread's end of block; a timer makes them on
// the message thread, where notifying the host and the listeners may lock.
class VornelTrellinAudioProcessorEditor;

class VornelTrellinAudioProcessor
    : public vornel::EffectProcessor<VornelTrellinAudioProcessor, trellin::TrellinEngine, VornelTrellinAudioProcessorEditor>
{
public:
    VornelTrellinAudioProcessor();
    ~VornelTrellinAudioProcessor() override;

    double getTailLengthSeconds() const override { return tailLengthFor (wrapperType); }
    static double tailLengthFor (juce::AudioProcessor::WrapperType wrapper);

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void setPresetState (const juce::ValueTree& newState) override;

    // The editor's pitch buttons: every click posts a step in its direction.
    void pitchUpClicked() { engine.pitchButtonClicked (true); }
    void pitchDownClicked() { engine.pitchButtonClicked (false); }

    // Writes the freeze's posted Feedback and Input values into the parameters (the timer does
    // this every 20 ms; tests call it directly).
    void writeFreezeParameters();

    // The folder the models are read from on every prepareToPlay.
    juce::File getModelFolder() const;

    // Properties of a saved state that carry the values Freeze gives back.
    static constexpr const char* frozenFeedbackProperty = "frozenFeedback";
    static constexpr const char* frozenInputProperty = "frozenInput";

protected:
    void prepareEngine (double sampleRate) override;

private:
    // Hosts destroy processors on their own threads, while the message thread may be inside the
    // timer's callback; the destructor detaches it first.
    vornel::DetachableTimer freezeWriter { [this] { writeFreezeParameters(); } };

    float normalisedValue (const char* id) const;
    void beginRestore();
    void endRestore (const juce::ValueTree& restored, bool savedValuesRequired);
    void showHeldFreezeValues();

    juce::RangedAudioParameter* feedbackParameter = nullptr;
    juce::RangedAudioParameter* inputParameter = nullptr;
};
