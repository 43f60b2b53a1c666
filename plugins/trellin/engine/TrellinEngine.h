#pragma once

#include "plugins/trellin/engine/DelayNetwork.h"
#include "plugins/trellin/engine/TapModels.h"
#include "shared/dsp/DspBlocks.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace trellin
{
// Second-order 10 Hz high-pass (Q = 1/sqrt 2) against DC in the input and the tape output,
// transposed direct form II.
struct DcBlocker
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float v1 = 0.0f, v2 = 0.0f;

    void prepare(double fs) noexcept;
    void process(float* x, int n) noexcept;
};

// Triangle LFO with its phase in [-2, 2): value |p| - 1.
struct SpinLfo
{
    float rate = 4.0f / 44100.0f;
    float increment = 0.0f;
    float phase = 0.0f;
};

// The Input and Feedback ranges, for the freeze's normalised values.
constexpr float kInputFloorDb = -60.0f;
constexpr float kInputSpanDb = 66.0f;

// What the end of a block does with the Feedback and Input values (normalised), in this order:
// give back the saved values, then freeze.
struct FreezeActions
{
    bool restore = false;
    float restoreFeedback = 0.0f;
    float restoreInput = 0.0f;
    bool engage = false;
};

// The Vornel Trellin's signal processing: mono sum of the input, the feedback tape, the four
// tap stages, the Density normalisation, the tone band-pass, the saturator and the S-curve
// mix, plus the Freeze and pitch-step controls.
//
// Threads: the parameter setters may run on any thread; they write atomics and flags that
// process() consumes by exchange at the start of a block. prepare() must not overlap process().
// process() neither allocates nor locks.
class TrellinEngine
{
public:
    TrellinEngine();
    TrellinEngine(const TrellinEngine&) = delete;
    TrellinEngine& operator=(const TrellinEngine&) = delete;

    // Reads the models of `modelFolder` ("" for none): allocates and reads files.
    void loadModels(const std::string& modelFolder);
    // Sizes every buffer for blocks of up to maxBlock samples; larger blocks are processed in
    // pieces of that size. Requests a tape reset for the next block.
    void prepare(double sampleRate, int maxBlock);
    // In place; channels 0 and 1 at most (mono or stereo buses). No channels is fine.
    void process(float* const* channels, int numChannels, int numSamples) noexcept;

    //==============================================================================
    // Parameter callbacks (plain values as the host sees them).
    void setInput(float dB) noexcept;
    void setFeedback(float percent) noexcept;
    void setDensity(float value) noexcept;
    void setTime(float ms) noexcept;
    void setTone(float note) noexcept;
    void setPitchSemi(float semitones) noexcept { pitchSemi.store(semitones); }
    void setPitchCents(float cents) noexcept { pitchCents.store(cents); }
    void setMix(float percent) noexcept { mixPercent.store(percent); }
    void setBypass(float value) noexcept { bypassed.store(value == 0.0f); }
    void setOutput(float dB) noexcept { outputDb.store(dB); }
    void setModel(float value) noexcept;
    void setSpin(float percent) noexcept { spinAmount.store(percent * 0.01f); }
    void setExpert(float value) noexcept { expertMode.store(value != 0.0f); }

    // "Freeze": on saves the given normalised Feedback and Input for later and asks the next
    // block to freeze; off gives them back. Only a change of the switch acts, so re-sending
    // the same value (prepareToPlay, a preset with the same switch) keeps the saved values.
    void setFreeze(float value, float feedbackNormalised, float inputNormalised) noexcept;
    // "TimeMod": a change of direction posts one pitch step; the same value again posts none.
    void setTimeMod(float value) noexcept;
    // The editor's pitch buttons: every click posts a step in its direction.
    void pitchButtonClicked(bool up) noexcept;
    // Posts +-(PitchSemi + PitchCents / 100) semitones to the tape when armed.
    void requestPitchStep(bool up) noexcept;

    // A state being restored: the switches take the restored values as their own without
    // acting on them; endStateRestore then sets the freeze as the state says. With saved values
    // (normalised, negative for none) the state was frozen and freezes again, to give those back.
    // Without, a preset with Freeze on freezes anew, keeping the values of a freeze already on
    // (or taking the state's own Feedback and Input); a host state (savedValuesRequired) was not
    // frozen when saved, and comes back so: the switch on, nothing frozen.
    void beginStateRestore() noexcept { restoringState.fetch_add(1); }
    void endStateRestore(bool freezeOn, float feedbackNormalised, float inputNormalised, float savedFeedbackNormalised,
                         float savedInputNormalised, bool savedValuesRequired = false) noexcept;
    bool isRestoringState() const noexcept { return restoringState.load() > 0; }

    // The end of every block (also while bypassed): the freeze's changes take effect in the
    // engine at once, and are posted for the processor to write into the parameters on the
    // message thread (a parameter write notifies listeners under locks, never on the audio thread).
    void applyFreezeStep() noexcept;
    // The message thread's part: the normalised Feedback and Input to write, if any is posted.
    bool takeParameterWrite(float& feedbackNormalised, float& inputNormalised) noexcept;
    bool isFrozenOrFreezing() const noexcept;
    // The Feedback and Input values (normalised) the freeze holds or is about to write, so that a
    // state saved before the message thread has written them reads as one saved after.
    bool heldParameterValues(float& feedbackNormalised, float& inputNormalised) const noexcept;

    //==============================================================================
    // Parameter copies.
    std::atomic<float> inputDb { 0.0f };
    std::atomic<float> outputDb { 0.0f };
    std::atomic<float> feedbackAmount { 0.5f };
    std::atomic<float> densityValue { 32.0f };
    std::atomic<bool> densityChanged { false };
    std::atomic<float> timeMs { 2000.0f };
    std::atomic<bool> timeChanged { false };
    std::atomic<float> mixPercent { 100.0f };
    std::atomic<float> toneNote { 60.0f };
    std::atomic<float> pitchSemi { 0.0f };
    std::atomic<float> pitchCents { 0.0f };
    std::atomic<bool> bypassed { false };
    std::atomic<int> modelIndex { 0 };
    std::atomic<bool> modelChanged { false };
    std::atomic<float> spinAmount { 0.0f };
    std::atomic<bool> expertMode { false };
    std::atomic<bool> pitchUp { false };
    std::atomic<bool> pitchStepArmed { false };
    std::atomic<bool> resetRequested { false };

    // Freeze state: off -> engage pending -> active -> restore pending -> off.
    std::atomic<float> freezeRequest { 0.0f };
    std::atomic<float> savedFeedback { 0.0f };
    std::atomic<float> savedInput { 0.0f };
    std::atomic<bool> freezeActive { false };
    std::atomic<bool> freezeRestorePending { false };
    std::atomic<float> writeFeedback { 0.0f };
    std::atomic<float> writeInput { 0.0f };
    std::atomic<bool> parameterWritePending { false };

    // Editor readings.
    std::atomic<float> peakInLeft { 0.0f };
    std::atomic<float> peakInRight { 0.0f };
    std::atomic<float> peakOutLeft { 0.0f };
    std::atomic<float> peakOutRight { 0.0f };
    std::atomic<float> ledValue { 0.0f };
    std::atomic<float> realTimeMs { 2000.0f };

    //==============================================================================
    // Audio-thread state, readable by tests.
    DelayNetwork network;
    GainRamp densityRamp;
    ModelStore models;
    int selectedModel = 0;
    double sampleRate = 44100.0;
    int maxBlockSize = 0;
    // The input bus's channels, set before prepare(): only these are summed.
    int numInputChannels = 2;
    bool wasBypassed = false;
    vornel::dsp::ParameterSmoother inputSmoother, outputSmoother, mixSmoother, toneSmoother;
    vornel::dsp::StateVariableFilter toneFilters[2];
    DcBlocker inputDcBlocker, tapeDcBlocker;
    SpinLfo spinLfos[kSpinLfos];
    std::vector<float> mono;        // the summed input of a block
    std::vector<float> tapeBuffer;  // the tape output, then the running sum of the stages
    std::vector<float> outputBuffer[2];

    // The Density normalisation: 1 / sqrt(number of sound paths).
    static float densityGain(int density) noexcept;

    // The Spin LFOs' starting phases, 0.125 apart, so the eight taps move out of step.
    static constexpr float kLfoStartPhases[kSpinLfos] { -0.5f, -0.375f, -0.25f, -0.125f, 0.0f, 0.125f, 0.25f, 0.375f };

private:
    void consumeFlags() noexcept;
    void processChunk(float* const* channels, int numChannels, int numSamples) noexcept;
    void endFreezeByTouch(float plain, float frozenPlain) noexcept;
    FreezeActions takeFreezeActions() noexcept;

    std::atomic<int> restoringState { 0 };
    std::atomic<bool> freezeSwitchOn { false };
    std::atomic<float> lastTimeMod { 0.0f };
    float lastToneNote = -1.0f;
};
} // namespace trellin
