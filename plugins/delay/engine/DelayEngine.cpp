#include "plugins/delay/engine/DelayEngine.h"

#include <cmath>

namespace
{
constexpr float kToneResonance = -5.0f;
constexpr float kToneBandGain = 12.0f; // = k of the Tone filter: unity gain at the cutoff
constexpr float kSmootherHz = 100.0f;

inline bool isFinite(float x) noexcept { return x - x == 0.0f; }

using vornel::dsp::raisePeak;
} // namespace

PingPongGains pingPongGains(float p) noexcept
{
    const float b = std::fabs(p) * 0.5f;
    const float l = p > 0.0f ? 1.0f - p : 1.0f;
    const float r = p < 0.0f ? 1.0f + p : 1.0f;
    return { b * l, (1.0f - b) * l, (1.0f - b) * r, b * r };
}

//==============================================================================
DelayEngine::DelayEngine()
{
    bbd[0].initDefaults();
    bbd[1].initDefaults();
    // Builds the tapes and their lines for 44100 Hz, the one allocation of every buffer until a
    // prepare at a rate that needs other sizes.
    prepare(44100.0);
    applyDelayType(0);
    appliedDelayTypeSequence = static_cast<uint32_t>(delayTypeRequest.load() >> 32);
}

void DelayEngine::prepare(double sampleRate)
{
    const auto fs = static_cast<float>(sampleRate);
    for (int c = 0; c < 2; ++c)
    {
        bbd[c].prepare(fs, kMaxStages);
        tape[c].prepare(fs);
        tapeLine[c].prepare(fs, kMaxDelaySeconds);
        toneFilter[c].prepare(fs, 666.0f, kToneResonance);
    }
    lfo.baseIncrement.store(4.0f / fs);
    for (auto& smoother : inputGainSmoother)
        smoother.prepare(fs, kSmootherHz);
    mixSmoother.prepare(fs, kSmootherHz);
    feedbackSmoother.prepare(fs, kSmootherHz);

    // prepare reset the stage counts and the Tone filters: the next block applies the
    // posted values again, the delay type with its reset included.
    appliedDelayTypeSequence = static_cast<uint32_t>(delayTypeRequest.load() >> 32) - 1u;
    toneApplied = false;
}

//==============================================================================
void DelayEngine::setTime(float milliseconds) noexcept
{
    if (isFinite(milliseconds))
        timeMs.store(milliseconds);
}

void DelayEngine::setSyncTime(float divisionIndex) noexcept
{
    if (isFinite(divisionIndex))
        syncFactor.store(syncFactorForValue(divisionIndex));
}

void DelayEngine::setFeedback(float percent) noexcept
{
    if (isFinite(percent))
        feedback.store(percent * 0.01f);
}

void DelayEngine::setTone(float note) noexcept
{
    if (isFinite(note))
        toneNote.store(note);
}

void DelayEngine::setSpin(float percent) noexcept
{
    if (!isFinite(percent))
        return;
    const float s = percent * 0.01f;
    spinDepth.store(s * 0.0025f);
    lfo.increment.store(s * lfo.baseIncrement.load());
}

void DelayEngine::setMix(float percent) noexcept
{
    if (isFinite(percent))
        mix.store(percent * 0.01f);
}

void DelayEngine::setSync(float value) noexcept
{
    if (isFinite(value))
        syncOn.store(value != 0.0f);
}

void DelayEngine::setBypass(float value) noexcept
{
    if (isFinite(value))
        effectOff.store(value == 0.0f);
}

void DelayEngine::setDelayType(int k) noexcept
{
    uint64_t current = delayTypeRequest.load();
    uint64_t next;
    do
    {
        next = ((current >> 32) + 1u) << 32 | static_cast<uint32_t>(k);
    } while (!delayTypeRequest.compare_exchange_weak(current, next));
}

int DelayEngine::delayTypeForValue(float value) noexcept
{
    const float rounded = value + 0.5f;
    if (std::isnan(rounded))
        return 0;
    if (!(rounded < 1000.0f) || !(rounded > -1000.0f))
        return -1; // any k outside 0 to 5 selects 32768 stages
    return static_cast<int>(rounded);
}

void DelayEngine::setPingPong(float value) noexcept
{
    if (isFinite(value))
        pingPong.store(value);
}

void DelayEngine::setHostTempo(double bpm) noexcept
{
    if (std::isfinite(bpm) && bpm != 0.0)
        hostTempo.store(static_cast<float>(bpm));
}

//==============================================================================
void DelayEngine::applyDelayType(int k) noexcept
{
    int32_t stages = kMaxStages;
    if (k == 0)
    {
        tapeMode = true;
    }
    else
    {
        tapeMode = false;
        if (k >= 1 && k <= 5)
            stages = 1024 << (k - 1);
    }
    if (k != 0)
    {
        bbd[0].setStages(stages);
        bbd[1].setStages(stages);
    }
    resetChannels();
}

void DelayEngine::retuneTone(float note) noexcept
{
    const float hz = vornel::dsp::midiNoteToHz(note);
    for (auto& filter : toneFilter)
        filter.setCutoff(hz);
}

void DelayEngine::applyPendingChanges() noexcept
{
    const uint64_t request = delayTypeRequest.load(std::memory_order_acquire);
    const auto sequence = static_cast<uint32_t>(request >> 32);
    if (sequence != appliedDelayTypeSequence)
    {
        appliedDelayTypeSequence = sequence;
        applyDelayType(static_cast<int32_t>(static_cast<uint32_t>(request)));
    }

    const float note = toneNote.load(std::memory_order_relaxed);
    if (!toneApplied || note != appliedToneNote)
    {
        retuneTone(note);
        appliedToneNote = note;
        toneApplied = true;
    }

    const float p = pingPong.load(std::memory_order_relaxed);
    if (!pingPongApplied || p != appliedPingPong)
    {
        const PingPongGains gains = pingPongGains(p);
        inputGainTarget[0] = gains.leftFromLeft;
        inputGainTarget[1] = gains.leftFromRight;
        inputGainTarget[2] = gains.rightFromLeft;
        inputGainTarget[3] = gains.rightFromRight;
        appliedPingPong = p;
        pingPongApplied = true;
    }
}

void DelayEngine::resetChannels() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        bbd[c].reset();
        tape[c].reset();
        tapeLine[c].clear();
        toneFilter[c].s1 = 0.0f;
        toneFilter[c].s2 = 0.0f;
        loopOut[c] = 0.0f;
    }
}

//==============================================================================
namespace
{
// An audio line's cursor, held in registers for a block: DelayLine's setDelay and
// writeAndRead on local copies of its indices.
struct LineCursor
{
    float* buffer;
    int32_t mask;
    int32_t writeIndex;
    float sampleRate;
    float delaySamples;
    int32_t delayInt;
    float delayFrac;

    explicit LineCursor(vornel::dsp::DelayLine& line) noexcept
        : buffer(line.buffer.data()), mask(line.mask), writeIndex(line.writeIndex), sampleRate(line.sampleRate),
          delaySamples(line.delaySamples), delayInt(line.delayInt), delayFrac(line.delayFrac)
    {
    }

    void storeTo(vornel::dsp::DelayLine& line) const noexcept
    {
        line.writeIndex = writeIndex;
        line.delaySamples = delaySamples;
        line.delayInt = delayInt;
        line.delayFrac = delayFrac;
    }

    // seconds is at least the tape's 2 ms floor, so truncation is the floor.
    float writeAndRead(float x, float seconds) noexcept
    {
        delaySamples = seconds * sampleRate;
        delayInt = static_cast<int32_t>(delaySamples);
        delayFrac = delaySamples - static_cast<float>(delayInt);
        buffer[writeIndex] = x;
        const int32_t r = writeIndex - delayInt;
        const float x0 = buffer[r & mask];
        const float x1 = buffer[(r - 1) & mask];
        const float x2 = buffer[(r - 2) & mask];
        const float xm1 = delayInt > 0 ? buffer[(r + 1) & mask] : x0;
        writeIndex = (writeIndex + 1) & mask;
        return vornel::dsp::hermiteInterpolate(xm1, x0, x1, x2, delayFrac);
    }
};

inline float clampTapeDelay(float wanted, float maxDelay) noexcept
{
    wanted = wanted > TapeBuffer::kShortestDelaySeconds ? wanted : TapeBuffer::kShortestDelaySeconds; // NaN too
    return wanted < maxDelay ? wanted : maxDelay;
}

inline void clearChainStates(DelayChannel& line) noexcept
{
    for (auto* chain : { &line.antiAliasFilter, &line.reconstructionFilter })
        for (auto& stage : chain->stages)
            stage.s1 = stage.s2 = 0.0f;
}

using vornel::dsp::lanes::Lanes;

// The model's part of a sample in the paired loop, in the loop's order: output(), the delay
// outputs of this sample, and write(), its inputs. wanted() gives the next sample's wanted
// delays and must be called once per sample, in order; a model may call it from either for
// samples it reads ahead of their inputs.
//
// The tape's transports and line outputs are worked out for the whole block first (a block a few
// milliseconds long at most), then the lines are written sample by sample.
struct TapeLines
{
    TapePair pair;

    TapeLines(DelayEngine& e, float) noexcept : pair(e.tape[0], e.tape[1], e.tapeLine[0], e.tapeLine[1]) {}

    // The block is at most TapePair::longestRun() samples long.
    template <typename Wanted>
    VORNEL_ALWAYS_INLINE void begin(Wanted&& wanted, int numSamples) noexcept
    {
        pair.plan(wanted, numSamples);
    }
    template <typename Wanted>
    VORNEL_ALWAYS_INLINE Lanes output(Wanted&&) noexcept
    {
        return pair.read();
    }
    VORNEL_ALWAYS_INLINE void clearOutput(bool, bool) noexcept {}
    template <typename Wanted>
    VORNEL_ALWAYS_INLINE void write(Lanes u, bool, bool, Wanted&&) noexcept
    {
        pair.write(u);
    }
    void store() noexcept { pair.store(); }
};

// The bucket-brigade lines run in runs of samples (DelayChannelPair): a block's first run is
// read at its first sample; a run's inputs are written after its last, with the next run read.
struct BbdLines
{
    DelayChannelPair pair;
    int remaining = 0;
    int length = 0;
    int at = 0;
    Lanes outputs[DelayChannelPair::kRun];
    Lanes inputs[DelayChannelPair::kRun];
    bool clearLeft[DelayChannelPair::kRun];
    bool clearRight[DelayChannelPair::kRun];

    BbdLines(DelayEngine& e, float delaySeconds) noexcept
        : pair(e.bbd[0], e.bbd[1], mostTicksPerSample(e, delaySeconds))
    {
    }

    // At the shortest delay Spin can reach in the block, unless Spin changes during it.
    static float mostTicksPerSample(const DelayEngine& e, float delaySeconds) noexcept
    {
        const float shortest = delaySeconds - e.spinDepth.load(std::memory_order_relaxed);
        const float delay = shortest > DelayChannel::kShortestDelaySeconds ? shortest : DelayChannel::kShortestDelaySeconds;
        return static_cast<float>(e.bbd[0].stages) * e.bbd[0].inverseSampleRate / delay;
    }

    template <typename Wanted>
    VORNEL_ALWAYS_INLINE void begin(Wanted&&, int numSamples) noexcept
    {
        remaining = numSamples;
    }
    template <typename Wanted>
    VORNEL_ALWAYS_INLINE Lanes output(Wanted&& wanted) noexcept
    {
        if (at == length)
        {
            length = remaining < DelayChannelPair::kRun ? remaining : DelayChannelPair::kRun;
            remaining -= length;
            at = 0;
            pair.readRun(wanted, length, outputs);
        }
        return outputs[at];
    }
    VORNEL_ALWAYS_INLINE void clearOutput(bool left, bool right) noexcept
    {
        pair.clearReconstructionAfter(at, left, right, outputs);
    }
    template <typename Wanted>
    VORNEL_ALWAYS_INLINE void write(Lanes u, bool left, bool right, Wanted&& wanted) noexcept
    {
        inputs[at] = u;
        clearLeft[at] = left;
        clearRight[at] = right;
        if (++at < length)
            return;
        if (remaining == 0)
        {
            pair.writeRun(inputs, clearLeft, clearRight);
            return;
        }
        length = remaining < DelayChannelPair::kRun ? remaining : DelayChannelPair::kRun;
        remaining -= length;
        at = 0;
        pair.writeRunAndReadNext(inputs, clearLeft, clearRight, wanted, length, outputs);
    }
    void store() noexcept { pair.store(); }
};
} // namespace

// All per-sample state lives in locals for the block: stores to the audio and delay buffers
// could otherwise alias the engine's fields and force every state through memory.
template <bool useTape>
void DelayEngine::processSamples(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                 int numSamples, float delaySeconds) noexcept
{
    float peakInL = 0.0f, peakInR = 0.0f, peakOutL = 0.0f, peakOutR = 0.0f;
    float phase = lfo.phase;
    auto mixS = mixSmoother;
    auto feedbackS = feedbackSmoother;
    vornel::dsp::ParameterSmoother gainS[4] { inputGainSmoother[0], inputGainSmoother[1], inputGainSmoother[2],
                                              inputGainSmoother[3] };
    const float gainTarget[4] { inputGainTarget[0], inputGainTarget[1], inputGainTarget[2], inputGainTarget[3] };
    float dry = dryGain, wet = wetGain;

    struct Side
    {
        TapeBuffer& tape;
        TapeBuffer::Motion motion;
        float* history;
        LineCursor line;
        DelayChannel& bbd;
        vornel::dsp::StateVariableFilter tone;
        float loop;
    };
    Side sides[2] { { tape[0], tape[0].motion(), tape[0].history.buffer.data(), LineCursor(tapeLine[0]), bbd[0],
                      toneFilter[0], loopOut[0] },
                    { tape[1], tape[1].motion(), tape[1].history.buffer.data(), LineCursor(tapeLine[1]), bbd[1],
                      toneFilter[1], loopOut[1] } };

    // One channel's delay for the input u and the wanted delay, then its loop output.
    const auto runSide = [](Side& side, float u, float wantedSeconds) {
        float y;
        if constexpr (useTape)
        {
            const float d = side.tape.step(side.motion, side.history, clampTapeDelay(wantedSeconds, side.tape.maxDelay));
            y = side.line.writeAndRead(u, d);
        }
        else
        {
            side.bbd.setDelay(wantedSeconds);
            y = side.bbd.processBbdSample(u);
        }
        side.loop = kToneBandGain * side.tone.process(vornel::dsp::padeTanh(y)).bp;
        if (!isFinite(side.loop))
        {
            // An overflowing input reached the loop: clear the recursive states it would
            // otherwise poison for good; the line contents pass on by themselves.
            side.tone.s1 = side.tone.s2 = side.loop = 0.0f;
            clearChainStates(side.bbd);
        }
    };

    for (int i = 0; i < numSamples; ++i)
    {
        phase += lfo.increment.load(std::memory_order_relaxed);
        if (2.0f < phase)
            phase -= 4.0f;
        const float offset = (std::fabs(phase) - 1.0f) * spinDepth.load(std::memory_order_relaxed);

        const float xL = inLeft[i];
        const float xR = inRight[i];
        const float absL = std::fabs(xL), absR = std::fabs(xR);
        peakInL = absL > peakInL ? absL : peakInL;
        peakInR = absR > peakInR ? absR : peakInR;
        // A non-finite input is heard dry but enters the echo loops as silence.
        const float loopInL = isFinite(xL) ? xL : 0.0f;
        const float loopInR = isFinite(xR) ? xR : 0.0f;

        const float m = mixS.next(mix.load(std::memory_order_relaxed));
        dry = (1.0f + m) * (1.0f - m);
        wet = m * (2.0f - m);
        const float fb = feedbackS.next(feedback.load(std::memory_order_relaxed));

        // The left delay takes the right loop's previous output, the right delay the left
        // loop's output of this same sample.
        for (int c = 0; c < 2; ++c)
        {
            const float gainOfLeft = gainS[2 * c].next(gainTarget[2 * c]);
            const float gainOfRight = gainS[2 * c + 1].next(gainTarget[2 * c + 1]);
            const float u = gainOfLeft * loopInL + gainOfRight * loopInR + fb * sides[1 - c].loop;
            runSide(sides[c], u, c == 0 ? delaySeconds + offset : delaySeconds - offset);
        }
        const float outL = dry * xL + wet * sides[0].loop;
        const float outR = dry * xR + wet * sides[1].loop;

        const float absOutL = std::fabs(outL), absOutR = std::fabs(outR);
        peakOutL = absOutL > peakOutL ? absOutL : peakOutL;
        peakOutR = absOutR > peakOutR ? absOutR : peakOutR;

        if (outRight != nullptr)
        {
            outLeft[i] = outL;
            outRight[i] = outR;
        }
        else
        {
            outLeft[i] = (outL + outR) * 0.5f;
        }
    }

    lfo.phase = phase;
    mixSmoother = mixS;
    feedbackSmoother = feedbackS;
    for (int g = 0; g < 4; ++g)
        inputGainSmoother[g] = gainS[g];
    for (int c = 0; c < 2; ++c)
    {
        toneFilter[c] = sides[c].tone;
        loopOut[c] = sides[c].loop;
        if constexpr (useTape)
        {
            tape[c].setMotion(sides[c].motion);
            sides[c].line.storeTo(tapeLine[c]);
        }
    }
    dryGain = dry;
    wetGain = wet;

    raisePeak(inputPeakLeft, peakInL);
    raisePeak(inputPeakRight, peakInR);
    raisePeak(outputPeakLeft, peakOutL);
    raisePeak(outputPeakRight, peakOutR);
}

template <typename Lines>
void DelayEngine::processPaired(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                                int numSamples, float delaySeconds) noexcept
{
    // A local, so that its state can live in registers.
    Lines lines(*this, delaySeconds);
    using vornel::dsp::lanes::abs;
    using vornel::dsp::lanes::finiteOrZero;
    using vornel::dsp::lanes::maxOf;

    vornel::dsp::lanes::StateVariablePair tone(toneFilter[0], toneFilter[1]);
    const Lanes offsetV = Lanes::all(vornel::dsp::kDenormalOffset);
    const Lanes bandGain = Lanes::all(kToneBandGain);

    // The PingPong gains as the pairs (leftFromLeft, rightFromLeft) and (leftFromRight, rightFromRight).
    Lanes gainsOfLeft = Lanes::of(inputGainSmoother[0].value, inputGainSmoother[2].value);
    Lanes gainsOfRight = Lanes::of(inputGainSmoother[1].value, inputGainSmoother[3].value);
    const Lanes coefficientsOfLeft = Lanes::of(inputGainSmoother[0].coefficient, inputGainSmoother[2].coefficient);
    const Lanes coefficientsOfRight = Lanes::of(inputGainSmoother[1].coefficient, inputGainSmoother[3].coefficient);
    const Lanes targetsOfLeft = Lanes::of(inputGainTarget[0], inputGainTarget[2]);
    const Lanes targetsOfRight = Lanes::of(inputGainTarget[1], inputGainTarget[3]);
    // Mix and Feedback smoothed side by side, (mix, feedback).
    Lanes levels = Lanes::of(mixSmoother.value, feedbackSmoother.value);
    const Lanes levelCoefficients = Lanes::of(mixSmoother.coefficient, feedbackSmoother.coefficient);

    float phase = lfo.phase;
    Lanes loop = Lanes::of(loopOut[0], loopOut[1]);
    Lanes dry = Lanes::all(dryGain), wet = Lanes::all(wetGain);
    Lanes peakIn = Lanes::all(0.0f), peakOut = Lanes::all(0.0f);
    const Lanes zero = Lanes::all(0.0f), one = Lanes::all(1.0f), two = Lanes::all(2.0f);

    const auto wanted = [&phase, this, delaySeconds]() {
        phase += lfo.increment.load(std::memory_order_relaxed);
        if (2.0f < phase)
            phase -= 4.0f;
        const float offset = (std::fabs(phase) - 1.0f) * spinDepth.load(std::memory_order_relaxed);
        return Lanes::of(delaySeconds + offset, delaySeconds - offset);
    };
    lines.begin(wanted, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const Lanes x = Lanes::of(inLeft[i], inRight[i]);
        peakIn = maxOf(abs(x), peakIn); // NaN never raises a peak
        // A non-finite input is heard dry but enters the echo loops as silence.
        const Lanes loopIn = finiteOrZero(x);

        const Lanes levelTargets = Lanes::of(mix.load(std::memory_order_relaxed), feedback.load(std::memory_order_relaxed));
        levels = (levelTargets - levels) * levelCoefficients + levels + offsetV;
        const Lanes m = Lanes::all(levels.left());
        dry = (one + m) * (one - m);
        wet = m * (two - m);
        const Lanes fb = Lanes::all(levels.right());
        gainsOfLeft = (targetsOfLeft - gainsOfLeft) * coefficientsOfLeft + gainsOfLeft + offsetV;
        gainsOfRight = (targetsOfRight - gainsOfRight) * coefficientsOfRight + gainsOfRight + offsetV;

        const Lanes y = lines.output(wanted);
        const Lanes previousLoop = loop;
        loop = bandGain * tone.process(vornel::dsp::lanes::padeTanh(y), offsetV).bp;
        bool clearLeft = false, clearRight = false;
        if (!vornel::dsp::lanes::bothLanes(vornel::dsp::lanes::equalTo(loop - loop, zero)))
        {
            clearLeft = !isFinite(loop.left());
            clearRight = !isFinite(loop.right());
            // An overflowing input reached a loop: clear the recursive states it would
            // otherwise poison for good; the line contents pass on by themselves.
            tone.s1 = Lanes::of(clearLeft ? 0.0f : tone.s1.left(), clearRight ? 0.0f : tone.s1.right());
            tone.s2 = Lanes::of(clearLeft ? 0.0f : tone.s2.left(), clearRight ? 0.0f : tone.s2.right());
            loop = Lanes::of(clearLeft ? 0.0f : loop.left(), clearRight ? 0.0f : loop.right());
            lines.clearOutput(clearLeft, clearRight);
        }

        // The left line takes the right loop's previous output, the right line the left
        // loop's output of this same sample.
        const Lanes crossed = vornel::dsp::lanes::rightThenLeft(previousLoop, loop);
        const Lanes u = gainsOfLeft * Lanes::all(loopIn.left()) + gainsOfRight * Lanes::all(loopIn.right()) + fb * crossed;
        lines.write(u, clearLeft, clearRight, wanted);

        const Lanes out = dry * x + wet * loop;
        peakOut = maxOf(abs(out), peakOut);
        if (outRight != nullptr)
        {
            outLeft[i] = out.left();
            outRight[i] = out.right();
        }
        else
        {
            outLeft[i] = (out.left() + out.right()) * 0.5f;
        }
    }

    lines.store();
    tone.storeTo(toneFilter[0], toneFilter[1]);
    inputGainSmoother[0].value = gainsOfLeft.left();
    inputGainSmoother[2].value = gainsOfLeft.right();
    inputGainSmoother[1].value = gainsOfRight.left();
    inputGainSmoother[3].value = gainsOfRight.right();
    mixSmoother.value = levels.left();
    feedbackSmoother.value = levels.right();
    loopOut[0] = loop.left();
    loopOut[1] = loop.right();
    lfo.phase = phase;
    dryGain = dry.left();
    wetGain = wet.left();

    raisePeak(inputPeakLeft, peakIn.left());
    raisePeak(inputPeakRight, peakIn.right());
    raisePeak(outputPeakLeft, peakOut.left());
    raisePeak(outputPeakRight, peakOut.right());
}

//==============================================================================
void DelayEngine::process(float* const* channels, int numChannels, int numSamples) noexcept
{
    applyPendingChanges();

    if (channels == nullptr || numChannels <= 0 || channels[0] == nullptr || numSamples < 0)
    {
        numChannels = 0;
        numSamples = 0;
    }

    const float tempo = hostTempo.load(std::memory_order_relaxed);
    tempoBpm = tempo > 1.0f ? tempo : 1.0f;
    const float delaySeconds = syncOn.load(std::memory_order_relaxed)
                                   ? divisionSeconds(syncFactor.load(std::memory_order_relaxed), tempoBpm)
                                   : timeMs.load(std::memory_order_relaxed) * 0.001f;

    const bool off = effectOff.load(std::memory_order_relaxed);
    if (wasOff && !off)
        resetChannels();
    wasOff = off;
    if (off)
        return;

    if (numSamples > 0)
    {
        float* left = channels[0];
        float* right = numChannels >= 2 ? channels[1] : nullptr;
        const float* inRight = (right != nullptr && numInputChannels >= 2) ? right : left;
        const bool stereoOut = numChannels == 2 && right != nullptr;
        float* const outRight = stereoOut ? right : nullptr;
        if (!tapeMode && allowPairedBbd && DelayChannelPair::pairFits(bbd[0]) && DelayChannelPair::pairFits(bbd[1]))
        {
            processPaired<BbdLines>(left, inRight, left, outRight, numSamples, delaySeconds);
        }
        else if (!tapeMode)
        {
            processSamples<false>(left, inRight, left, outRight, numSamples, delaySeconds);
        }
        else if (allowVectorisedTape && TapePair::pairFits(tapeLine[0], tapeLine[1]))
        {
            // In runs short enough for the tape to work out its line outputs ahead.
            const int run = TapePair::longestRun(tapeLine[0]);
            for (int start = 0; start < numSamples; start += run)
            {
                const int n = numSamples - start < run ? numSamples - start : run;
                processPaired<TapeLines>(left + start, inRight + start, left + start,
                                         outRight != nullptr ? outRight + start : nullptr, n, delaySeconds);
            }
        }
        else
        {
            processSamples<true>(left, inRight, left, outRight, numSamples, delaySeconds);
        }
    }

    ledValue.store(std::fabs(lfo.phase) - 1.0f, std::memory_order_relaxed);
}

