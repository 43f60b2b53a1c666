/*
 * Runs the delay's audio path and passes parameter changes into it. Setters store values in
 * atomics and raise flags; each block first consumes the flags, then renders in chunks of at most
 * the prepared size, and ends with the freeze step. A chunk goes from the mono input sum through
 * the tape and four tap stages to the density gain, the tone band-pass, the clipper and the
 * dry/wet mix, which overwrites the caller's channels. Freeze drives feedback to full and input to
 * its floor, and posts those values for another caller to collect. The buffers are sized in
 * prepare, so it must run before audio is processed.
 */
#include "plugins/trellin/engine/TrellinEngine.h"

#include <algorithm>
#include <cmath>

namespace trellin
{
using namespace vornel::dsp;

namespace
{
constexpr float kToneResonance = -3.33f;
constexpr double kPiDouble = 3.14159265358979323846;

} // namespace

//==============================================================================
void DcBlocker::prepare(double fs) noexcept
{
    // Second-order Butterworth high-pass at 10 Hz by the bilinear transform, with tan correcting
    // the corner frequency. The three b terms are c, -2c and c; their sum of zero is what blocks
    // DC. At 44.1 kHz n is about 0.000712 and c about 0.99899.
    const double n = std::tan(kPiDouble * 10.0 / fs);
    const double sqrt2 = std::sqrt(2.0);
    const double c = 1.0 / (1.0 + sqrt2 * n + n * n);
    b0 = static_cast<float>(c);
    b1 = static_cast<float>(-2.0 * c);
    b2 = static_cast<float>(c);
    a1 = static_cast<float>(2.0 * c * (n * n - 1.0));
    a2 = static_cast<float>(c * (1.0 - sqrt2 * n + n * n));
    v1 = v2 = 0.0f;
}

void DcBlocker::process(float* x, int n) noexcept
{
    // Transposed direct form II; the two states are worked on in locals and stored back after the
    // loop, so consecutive chunks join without a break.
    float s1 = v1, s2 = v2;
    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float out = b0 * in + s1;
        s1 = b1 * in - a1 * out + s2 + kDenormalOffset;
        s2 = b2 * in - a2 * out + kDenormalOffset;
        x[i] = out;
    }
    v1 = s1;
    v2 = s2;
}

//==============================================================================
TrellinEngine::TrellinEngine()
{
    for (auto* s : { &inputSmoother, &outputSmoother, &mixSmoother, &toneSmoother })
        s->prepare(44100.0f, 50.0f);
    for (auto& f : toneFilters)
        f.prepare(44100.0f, 1000.0f, 0.0f);
    inputDcBlocker.prepare(44100.0);
    tapeDcBlocker.prepare(44100.0);
    for (int k = 0; k < kSpinLfos; ++k)
    {
        spinLfos[k].rate = 4.0f / 44100.0f;
        spinLfos[k].phase = kLfoStartPhases[k];
    }

    network.tape.delayMs = 1000.0f;
    network.tape.timeChangePending.store(true);

    densityRamp.samplesPerMs = 44.1f;
    densityRamp.rampMs = 10.0f;
    // Current and target are set together, so the engine starts at this gain without a ramp.
    densityRamp.current = densityRamp.target = densityGain(kTaps);
    network.setActiveTaps(kTaps, true);
    models.loadBuiltIns();
}

float TrellinEngine::densityGain(int density) noexcept
{
    // Scales by the square root of the number of sound paths, so the level stays comparable as
    // taps are added. All 32 taps give 9 * 9 * 9 * 9 = 6561 paths and a gain of 1/81; 12 taps give
    // 9 * 5 = 45 paths and about 0.149.
    return 1.0f / std::sqrt(static_cast<float>(densityPaths(density)));
}

void TrellinEngine::loadModels(const std::string& modelFolder)
{
    // Replaces the tables only. The taps take up their new times when prepare runs or a model
    // change is consumed.
    models.load(modelFolder);
}

void TrellinEngine::prepare(double fs, int maxBlock)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative rates.
    if (!(fs > 0.0) || !std::isfinite(fs))
        fs = 44100.0;
    maxBlock = std::max(maxBlock, 1);
    sampleRate = fs;
    maxBlockSize = maxBlock;
    densityRamp.samplesPerMs = static_cast<float>(fs * 0.001);

    network.prepare(maxBlock, fs);
    mono.assign(static_cast<size_t>(maxBlock), 0.0f);
    tapeBuffer.assign(static_cast<size_t>(maxBlock), 0.0f);
    for (auto& b : outputBuffer)
        b.assign(static_cast<size_t>(maxBlock), 0.0f);

    network.reset();
    network.tape.reset();
    for (auto& tap : network.taps)
    {
        tap.reset();
        tap.interpolate = tap.id < kTapsPerStage; // only the Spin-modulated stage 0
        tap.pan = 1.0f;
    }
    network.applyModelTimes(models.tableFor(selectedModel));

    const auto rate = static_cast<float>(fs);
    for (auto& f : toneFilters)
        f.prepare(rate, 666.0f, kToneResonance);
    // Differs from any ordinary note, so the first sample computes the filter coefficients for the
    // new rate.
    lastToneNote = -1.0f;
    for (auto* s : { &inputSmoother, &outputSmoother, &mixSmoother, &toneSmoother })
        s->prepare(rate, 30.0f);
    inputDcBlocker.prepare(fs);
    tapeDcBlocker.prepare(fs);
    for (auto& lfo : spinLfos)
        lfo.rate = 4.0f / rate;

    // Raising all four flags makes the first block after prepare apply every stored setting again,
    // whatever was consumed before.
    timeChanged.store(true);
    densityChanged.store(true);
    modelChanged.store(true);
    resetRequested.store(true);
}

//==============================================================================
void TrellinEngine::setInput(float dB) noexcept
{
    inputDb.store(dB);
    endFreezeByTouch(dB, -60.0f);
}

void TrellinEngine::setFeedback(float percent) noexcept
{
    feedbackAmount.store(percent * 0.01f);
    endFreezeByTouch(percent, 100.0f);
}

void TrellinEngine::setDensity(float value) noexcept
{
    densityValue.store(value);
    densityChanged.store(true);
}

void TrellinEngine::setTime(float ms) noexcept
{
    // The value goes in before its flag. consumeFlags clears the flag before it reads the value,
    // so a change arriving in between raises the flag again and is picked up by the next block.
    timeMs.store(ms);
    timeChanged.store(true);
}

void TrellinEngine::setTone(float note) noexcept
{
    toneNote.store(note);
}

void TrellinEngine::setModel(float value) noexcept
{
    // Held inside int before the cast; a damaged value cannot make the cast undefined.
    const float v = std::isfinite(value) ? std::clamp(value, -1.0f, 1000.0f) : 0.0f;
    modelIndex.store(static_cast<int>(v));
    modelChanged.store(true);
}

// Ends an active freeze when feedback or input is set to something other than its frozen value.
// Only the restore is posted here; the saved pair returns to the engine in the freeze step at the
// end of a block.
void TrellinEngine::endFreezeByTouch(float plain, float frozenPlain) noexcept
{
    // The freeze's own value coming back (prepareToPlay, a state restore) is no touch.
    if (isRestoringState() || plain == frozenPlain)
        return;
    if (freezeActive.load(std::memory_order_relaxed))
    {
        freezeActive.store(false, std::memory_order_relaxed);
        freezeRestorePending.store(true, std::memory_order_relaxed);
    }
}

void TrellinEngine::setFreeze(float value, float feedbackNormalised, float inputNormalised) noexcept
{
    const bool on = value != 0.0f;
    // During a state restore only the switch position is noted; endStateRestore decides whether
    // the freeze is engaged.
    if (isRestoringState())
    {
        freezeSwitchOn.store(on);
        return;
    }
    // A repeated position must stop here: a second "on" would replace the saved values with the
    // frozen ones, and switching off would then have nothing to go back to.
    if (freezeSwitchOn.exchange(on) == on)
        return;

    if (on)
    {
        savedFeedback.store(feedbackNormalised, std::memory_order_relaxed);
        savedInput.store(inputNormalised, std::memory_order_relaxed);
        freezeRequest.store(1.0f, std::memory_order_relaxed);
        return;
    }
    // Off before the engage took place: the engage is dropped, nothing was frozen yet.
    freezeRequest.store(0.0f, std::memory_order_relaxed);
    if (freezeActive.load(std::memory_order_relaxed))
    {
        freezeActive.store(false, std::memory_order_relaxed);
        freezeRestorePending.store(true, std::memory_order_relaxed);
    }
}

// Settles the freeze after a state has been loaded. Work left over from before is dropped, the
// engine takes the state's feedback and input, and a state with the freeze on is engaged afresh by
// the next block. With savedValuesRequired, a state that brings no saved pair ends up unfrozen.
void TrellinEngine::endStateRestore(bool freezeOn, float feedbackNormalised, float inputNormalised,
                                    float savedFeedbackNormalised, float savedInputNormalised,
                                    bool savedValuesRequired) noexcept
{
    freezeSwitchOn.store(freezeOn);
    freezeRestorePending.store(false, std::memory_order_relaxed);
    // A write posted before the restore would overwrite what the state brought, and a freeze
    // applied by a block meanwhile must not stay in the engine's copies.
    parameterWritePending.store(false, std::memory_order_relaxed);
    feedbackAmount.store(feedbackNormalised);
    inputDb.store(kInputFloorDb + kInputSpanDb * inputNormalised);
    // A negative value means that the state carries no saved value.
    const bool hasSaved = savedFeedbackNormalised >= 0.0f && savedInputNormalised >= 0.0f;
    if (!freezeOn || (savedValuesRequired && !hasSaved))
    {
        freezeRequest.store(0.0f, std::memory_order_relaxed);
        freezeActive.store(false, std::memory_order_relaxed);
    }
    else
    {
        // Read before the flags are rewritten below. If the engine was already frozen, the
        // incoming feedback and input may be the frozen values themselves, so without a saved pair
        // from the state the engine keeps its own.
        const bool wasFrozen = freezeActive.load(std::memory_order_relaxed)
                               || freezeRequest.load(std::memory_order_relaxed) == 1.0f;
        if (hasSaved)
        {
            savedFeedback.store(std::min(savedFeedbackNormalised, 1.0f), std::memory_order_relaxed);
            savedInput.store(std::min(savedInputNormalised, 1.0f), std::memory_order_relaxed);
        }
        else if (!wasFrozen)
        {
            savedFeedback.store(feedbackNormalised, std::memory_order_relaxed);
            savedInput.store(inputNormalised, std::memory_order_relaxed);
        }
        // The next block applies the frozen values again over what the state brought.
        freezeActive.store(false, std::memory_order_relaxed);
        freezeRequest.store(1.0f, std::memory_order_relaxed);
    }
    // Lowered last, so the restore still counts as running while the freeze state above is being
    // settled.
    restoringState.fetch_sub(1);
}

// Reports the values the parameters are held at or about to receive, newest first. A pending
// restore outranks a posted write: if a freeze is switched off before its write was collected,
// that write still holds 1 and 0 while the saved pair is what comes next. Returns false with the
// arguments untouched when nothing is held.
bool TrellinEngine::heldParameterValues(float& feedbackNormalised, float& inputNormalised) const noexcept
{
    if (freezeRestorePending.load(std::memory_order_relaxed))
    {
        feedbackNormalised = savedFeedback.load(std::memory_order_relaxed);
        inputNormalised = savedInput.load(std::memory_order_relaxed);
        return true;
    }
    if (parameterWritePending.load(std::memory_order_acquire))
    {
        feedbackNormalised = writeFeedback.load(std::memory_order_relaxed);
        inputNormalised = writeInput.load(std::memory_order_relaxed);
        return true;
    }
    if (isFrozenOrFreezing())
    {
        feedbackNormalised = 1.0f;
        inputNormalised = 0.0f;
        return true;
    }
    return false;
}

// Takes the pending restore and engage, clearing both. Both can be set at once, when the freeze
// goes off and on again between two blocks.
FreezeActions TrellinEngine::takeFreezeActions() noexcept
{
    FreezeActions a;
    if (freezeRestorePending.exchange(false, std::memory_order_relaxed))
    {
        a.restore = true;
        a.restoreFeedback = savedFeedback.load(std::memory_order_relaxed);
        a.restoreInput = savedInput.load(std::memory_order_relaxed);
    }
    if (freezeRequest.load(std::memory_order_relaxed) == 1.0f)
    {
        freezeRequest.store(0.0f, std::memory_order_relaxed);
        a.engage = true;
    }
    return a;
}

void TrellinEngine::applyFreezeStep() noexcept
{
    const FreezeActions a = takeFreezeActions();
    if (!a.restore && !a.engage)
        return;
    float feedback = a.restoreFeedback, input = a.restoreInput;
    // Engage wins over a restore taken in the same step, so the parameters go straight to the
    // frozen values.
    if (a.engage)
    {
        feedback = 1.0f;
        input = 0.0f;
    }
    // Stored directly and not through setFeedback and setInput, which would treat a restored value
    // as a touch.
    feedbackAmount.store(feedback);
    inputDb.store(kInputFloorDb + kInputSpanDb * input);
    if (a.engage)
        freezeActive.store(true, std::memory_order_relaxed);
    writeFeedback.store(feedback, std::memory_order_relaxed);
    writeInput.store(input, std::memory_order_relaxed);
    // The release pairs with the acquire in takeParameterWrite and heldParameterValues: whoever
    // sees the flag also sees the two values stored before it. A write not yet collected is
    // replaced by the newer one.
    parameterWritePending.store(true, std::memory_order_release);
}

bool TrellinEngine::takeParameterWrite(float& feedbackNormalised, float& inputNormalised) noexcept
{
    if (!parameterWritePending.exchange(false, std::memory_order_acquire))
        return false;
    feedbackNormalised = writeFeedback.load(std::memory_order_relaxed);
    inputNormalised = writeInput.load(std::memory_order_relaxed);
    return true;
}

bool TrellinEngine::isFrozenOrFreezing() const noexcept
{
    return freezeActive.load(std::memory_order_relaxed) || freezeRequest.load(std::memory_order_relaxed) == 1.0f;
}

// Turns a continuous value into a direction, split at 0.5, and requests a pitch step only when it
// crosses to the other half: 0.2 to 0.4 does nothing, 0.4 to 0.6 steps up.
void TrellinEngine::setTimeMod(float value) noexcept
{
    const bool up = value >= 0.5f;
    const float previous = lastTimeMod.exchange(up ? 1.0f : 0.0f);
    if (isRestoringState())
    {
        pitchUp.store(up);
        return;
    }
    // The same direction again (prepareToPlay, a slow ramp within one half) is no request.
    if ((previous >= 0.5f) == up)
        return;
    // Arms only if the direction differs from the last request. After a click on the up button,
    // moving this value to the upper half adds no second step.
    if (up != pitchUp.load())
        pitchStepArmed.store(true);
    requestPitchStep(up);
}

void TrellinEngine::pitchButtonClicked(bool up) noexcept
{
    // Arms on each click, so repeated clicks in the same direction step again.
    pitchStepArmed.store(true);
    requestPitchStep(up);
}

void TrellinEngine::requestPitchStep(bool up) noexcept
{
    pitchUp.store(up);
    if (!pitchStepArmed.exchange(false))
        return;
    // Cents are hundredths of a semitone: 3 semitones and 50 cents give 3.5, sent as -3.5 for a
    // step down. An amount of practically zero, or NaN, posts nothing.
    const float amount = pitchSemi.load() + pitchCents.load() * 0.01f;
    if (!(std::fabs(amount) > 0.0001f))
        return;
    network.tape.pitchStepSemitones.store(up ? amount : -amount);
    network.tape.pitchStepPending.store(true);
}

//==============================================================================
void TrellinEngine::consumeFlags() noexcept
{
    auto& tape = network.tape;
    // Reset comes before the time change: the tape is cleared and jumps to the stored time, so the
    // change consumed next already finds it there.
    if (resetRequested.exchange(false))
    {
        tape.reset();
        tape.jumpTo(timeMs.load());
    }
    if (timeChanged.exchange(false))
    {
        tape.delayMs = timeMs.load();
        tape.timeChangePending.store(true);
    }
    if (densityChanged.exchange(false))
    {
        const float v = densityValue.load();
        // Clamped before the cast, which would be undefined for a huge value; a value that is not
        // finite counts as full density.
        const int d = std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0f, 64.0f)) : kTaps;
        densityRamp.setTarget(densityGain(d), false);
        network.setActiveTaps(d, false);
    }
    if (modelChanged.exchange(false))
    {
        selectedModel = modelIndex.load();
        network.applyModelTimes(models.tableFor(selectedModel));
    }
}

void TrellinEngine::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    // Even a call without samples runs the freeze step, so a posted freeze or restore is not held
    // up.
    if (maxBlockSize <= 0 || numSamples <= 0)
    {
        applyFreezeStep();
        return;
    }
    if (channels == nullptr)
        numChannels = 0;
    numChannels = std::clamp(numChannels, 0, 2);

    // Runs ahead of the bypass check, so settings changed during bypass are not left waiting.
    consumeFlags();

    const bool off = bypassed.load();
    if (off)
    {
        wasBypassed = true;
        applyFreezeStep();
        return;
    }
    if (wasBypassed)
    {
        // The buffers still hold sound from before the bypass; they are cleared, and the tape
        // jumps to the current time instead of gliding there.
        network.reset();
        network.tape.jumpTo(timeMs.load());
        wasBypassed = false;
    }

    // A block larger than announced runs in pieces of the prepared size.
    float* piece[2] {};
    // With a prepared size of 512, a block of 1200 runs as 512, 512 and 176.
    for (int done = 0; done < numSamples; done += maxBlockSize)
    {
        const int n = std::min(maxBlockSize, numSamples - done);
        for (int c = 0; c < numChannels; ++c)
            piece[c] = channels[c] + done;
        processChunk(piece, numChannels, n);
        if (done == 0)
            ledValue.store(network.lfoBuffers[0][0]);
    }
    applyFreezeStep();
}

void TrellinEngine::processChunk(float* const* channels, int nc, int n) noexcept
{
    const int inputs = std::min(nc, numInputChannels);

    // Spin LFOs.
    const float spin = spinAmount.load();
    network.spin = spin;
    for (int k = 0; k < kSpinLfos; ++k)
    {
        auto& lfo = spinLfos[k];
        lfo.increment = 2.0f * spin * lfo.rate;
        float p = lfo.phase;
        float* const out = network.lfoBuffers[static_cast<size_t>(k)].data();
        // The phase runs from -2 to 2 and wraps by 4, and |p| - 1 makes a triangle of it: 1 at
        // either end, -1 at 0. At spin 1 the increment is 8 / fs, a cycle of half a second.
        for (int j = 0; j < n; ++j)
        {
            p += lfo.increment;
            if (p > 2.0f)
                p -= 4.0f;
            out[j] = std::fabs(p) - 1.0f;
        }
        lfo.phase = p;
    }

    // Mono sum of the input; a sample that is no number counts as silence.
    const float gi = std::pow(10.0f, (inputDb.load() - (inputs >= 2 ? 6.0f : 0.0f)) * 0.05f);
    float* const x = mono.data();
    float peakIn = 0.0f;
    for (int j = 0; j < n; ++j)
    {
        const float s = inputSmoother.next(gi);
        float sum = 0.0f;
        for (int c = 0; c < inputs; ++c)
        {
            float v = channels[c][j];
            v = std::isfinite(v) ? v : 0.0f;
            // Measured before the input gain, over all inputs together; left and right meters
            // therefore get the same peak.
            peakIn = std::max(peakIn, std::fabs(v));
            sum += v * s;
        }
        x[j] = sum;
    }
    if (nc > 0)
    {
        raisePeak(peakInLeft, peakIn);
        raisePeak(peakInRight, peakIn);
    }
    inputDcBlocker.process(x, n);

    // Tape, then the stages over its output.
    auto& tape = network.tape;
    float* const sum = tapeBuffer.data();
    tape.process(x, sum, n, feedbackAmount.load());
    realTimeMs.store(static_cast<float>(tape.currentMs));
    // Filters the running sum only. Buffer 0 was already written by the tape, so the feedback loop
    // does not pass through this filter.
    tapeDcBlocker.process(sum, n);

    float* const left = outputBuffer[0].data();
    float* const right = outputBuffer[1].data();
    // The tape's own signal starts the output, and the taps add theirs on top.
    std::copy(sum, sum + n, left);
    if (nc >= 2)
        std::copy(sum, sum + n, right);
    else
        std::fill(right, right + n, 0.0f);
    float* outs[2] { left, right };

    // Converts the swing from ms to samples: at 48 kHz and spin 1 the read position moves by up to
    // 96 samples either way.
    const float modScale = network.sampleRate * 0.001f * kSpinSwingMs * spin;
    for (int i = 0; i < kTapsPerStage; ++i)
    {
        auto& tap = network.taps[static_cast<size_t>(i)];
        const float* lfo = network.lfoBuffers[static_cast<size_t>(i)].data();
        float* mod = tap.modulation.data();
        for (int j = 0; j < n; ++j)
            mod[j] = lfo[j] * modScale;
        tap.process(outs, sum, n);
    }
    // Each stage's buffer must be filled before its taps run, since they expect the write index
    // already past this block. It gets the sum as the earlier stages left it; the stage's taps
    // then add to that sum for the next one.
    for (int s = 1; s < kStages; ++s)
    {
        auto& b = network.buffers[static_cast<size_t>(s)];
        const int32_t mask = b.mask();
        float* const data = b.buffer.data();
        int32_t w = b.writeIndex & mask;
        for (int j = 0; j < n; ++j)
        {
            data[w] = sum[j];
            w = (w + 1) & mask;
        }
        b.writeIndex = w;
        for (int i = s * kTapsPerStage; i < (s + 1) * kTapsPerStage; ++i)
            network.taps[static_cast<size_t>(i)].process(outs, sum, n);
    }

    const int c2 = std::min(nc, 2);
    densityRamp.apply(outs, c2, n);

    // Tone band-pass, with the output meters.
    const float note = toneNote.load();
    const float piOverFs = static_cast<float>(kPiDouble / sampleRate);
    float peakOut = 0.0f;
    for (int j = 0; j < n; ++j)
    {
        const float smoothed = toneSmoother.next(note);
        // Coefficients are recomputed only while the smoothed note moves.
        if (smoothed != lastToneNote)
        {
            lastToneNote = smoothed;
            const float raw = piOverFs * midiNoteToHz(smoothed);
            // Uses pi * f / fs directly, held between 0 and the limit: 440 Hz at 48 kHz gives
            // about 0.0288. NaN fails the first comparison and ends at the limit.
            const float g = raw < kCutoffLimit ? (raw > 0.0f ? raw : 0.0f) : kCutoffLimit;
            toneFilters[0].setCoefficient(g);
            toneFilters[1].setCoefficient(g);
        }
        for (int c = 0; c < c2; ++c)
        {
            const float bp = toneFilters[c].process(outs[c][j]).bp;
            const float out = toneFilters[c].k * bp;
            outs[c][j] = out;
            peakOut = std::max(peakOut, std::fabs(out));
        }
    }
    if (nc > 0)
    {
        raisePeak(peakOutLeft, peakOut);
        raisePeak(peakOutRight, peakOut);
    }

    // Saturator driven by Output, S-curve mix with the dry input.
    const float mixTarget = std::clamp(mixPercent.load() * 0.01f, 0.0f, 1.0f);
    const float gainTarget = std::pow(10.0f, outputDb.load() * 0.05f);
    for (int j = 0; j < n; ++j)
    {
        // Both smoothers advance once per sample, outside the channel loop, so left and right
        // share the same gains.
        const float m = mixSmoother.next(mixTarget);
        const float go = outputSmoother.next(gainTarget);
        const auto gains = sCurveMix(m);
        for (int c = 0; c < c2; ++c)
        {
            const float v = outs[c][j] * go;
            // Below 0.12 the clipper equals its input to float precision (tanh(u^3) = u^3
            // within 5e-9), so the two library calls are spared for quiet signals.
            const float y = std::fabs(v) < 0.12f ? v : cbrtTanhClip(v, 2.0f);
            // The channel still holds the untouched input here, because the wet signal was built
            // in separate buffers; the next store overwrites it.
            float dry = channels[c][j];
            dry = std::isfinite(dry) ? dry : 0.0f;
            channels[c][j] = dry * gains.dryGain + y * gains.wetGain;
        }
    }
}
} // namespace trellin
