/*
 * Implements a modulated tape delay with feedback, the taps that read behind it, and the fades
 * that open and close them. Each stage has one ring buffer shared by its taps, and the tape writes
 * the first ring. A tap takes the ring's write index as the end of the current block, so the block
 * must be written before the tap runs. Ring lengths are powers of two, which lets a bit mask do
 * the wrapping.
 */
#include "plugins/trellin/engine/DelayNetwork.h"

#include "shared/dsp/DspBlocks.h"

#include <algorithm>
#include <cmath>

namespace trellin
{
using vornel::dsp::hermiteInterpolate;

void SharedDelayBuffer::prepare(int n)
{
    int32_t s = 0;
    if (n > 0)
    {
        // Rounds up to a power of two, so 441004 becomes 524288. A length of 0 or less leaves size
        // at 0, on which the delays return early.
        s = 1;
        while (s < n)
            s <<= 1;
    }
    size = s;
    // The storage never shrinks; size, not the vector's length, sets the mask after a change to a
    // shorter ring.
    if (buffer.size() < static_cast<size_t>(s))
        buffer.resize(static_cast<size_t>(s));
    clear();
}

void SharedDelayBuffer::clear() noexcept
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

//==============================================================================
void GainRamp::setTarget(float t, bool immediate) noexcept
{
    // Tiny targets become exactly 0, so that a closed tap meets the g == 0 test in VDelay::process
    // and skips its mixing.
    const float goal = t <= 0.0001f ? 0.0f : t;
    if (immediate || rampMs <= 0.0f)
    {
        current = target = goal;
        step = 0.0f;
        remaining = 0;
        return;
    }
    target = goal;
    const float d = goal - current;
    if (std::fabs(d) <= 1e-7f)
    {
        current = goal;
        return;
    }
    // The ramp starts from the present gain, so a new target in mid-fade causes no jump. With a 20
    // ms ramp at 44.1 samples per ms, going from 0 to 1 takes 882 steps of 1/882.
    const float n = rampMs * samplesPerMs;
    step = d / n;
    remaining = static_cast<int32_t>(std::lround(n));
}

void GainRamp::apply(float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr)
        return;
    if (remaining <= 0)
    {
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                channels[c][i] *= current;
        return;
    }
    // Samples form the outer loop here because next() moves the ramp on: it must run once per
    // sample, with the same gain for all channels.
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = next();
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] *= g;
    }
}

//==============================================================================
void VDelayBase::prepare(int maxBlock, double fs)
{
    sampleRate = static_cast<float>(fs);
    // Both buffers hold one block, so process() must not be given more samples than maxBlock. The
    // modulation starts out as silence.
    tapSignal.assign(static_cast<size_t>(std::max(maxBlock, 0)), 0.0f);
    modulation.assign(static_cast<size_t>(std::max(maxBlock, 0)), 0.0f);
}

void VDelayBase::setSampleRate(float fs) noexcept
{
    sampleRate = fs;
}

void VDelayBase::reset() noexcept
{
    delayMs = 0.0f;
    muted = false;
    pan = 0.0f;
    interpolate = true;
}

void VDelayBase::setDelay(float ms) noexcept
{
    delayMs = ms;
}

//==============================================================================
VDelay::VDelay(SharedDelayBuffer& buffer, int stageIndex, int indexInStage) : stage(stageIndex), index(indexInStage)
{
    source = &buffer;
    // Numbers the taps across all stages; reset() uses its lowest bit to put neighbours on
    // opposite sides.
    id = stageIndex * kTapsPerStage + indexInStage;
}

void VDelay::prepare(int maxBlock, double fs)
{
    VDelayBase::prepare(maxBlock, fs);
}

void VDelay::setSampleRate(float fs) noexcept
{
    VDelayBase::setSampleRate(fs);
    // The fade length is given in ms and counted in samples: 48000 Hz gives 48 samples per ms.
    fade.samplesPerMs = fs * 0.001f;
}

void VDelay::reset() noexcept
{
    VDelayBase::reset();
    panSide = (id & 1) != 0 ? 1 : 0;
}

void VDelay::process(float* const* output, float* sum, int n) noexcept
{
    const float* const s = source->buffer.data();
    const int32_t L = std::min(static_cast<int32_t>(source->buffer.size()), source->size);
    if (L <= 0 || n <= 0)
        return;
    const int32_t mask = L - 1;
    const int32_t w = source->writeIndex;
    float* const r = tapSignal.data();

    if (interpolate)
    {
        const double delaySamples = static_cast<double>(delayMs) * static_cast<double>(sampleRate) * 0.001;
        // Sample 0 of the block lies n slots before the write index. Adding L keeps the position
        // positive, so the cast to integer below rounds down. With w = 100, n = 64, L = 1024 and a
        // delay of 50.5, the first position is 1009.5.
        const double base = static_cast<double>(w) - static_cast<double>(n) + static_cast<double>(L);
        const float* const mod = modulation.data();
        for (int j = 0; j < n; ++j)
        {
            // At least one sample behind the newest written one, whatever the modulation.
            double d = delaySamples - static_cast<double>(mod[j]);
            d = d > 1.0 ? d : 1.0;
            const double a = base + static_cast<double>(j) - d;
            const auto m = static_cast<int32_t>(a);
            const auto f = static_cast<float>(a - static_cast<double>(m));
            // At the minimum delay of 1, the newest point read, m + 1, is sample j of this block
            // itself, so nothing beyond the written audio is touched.
            r[j] = hermiteInterpolate(s[(m - 2) & mask], s[(m - 1) & mask], s[m & mask], s[(m + 1) & mask], f);
        }
    }
    else
    {
        // Without interpolation the delay is rounded to whole samples and the modulation is
        // ignored.
        const auto e = static_cast<int32_t>(std::lround(static_cast<double>(sampleRate) * delayMs * 0.001));
        // With w = 100, n = 64, e = 50 and L = 1024, start is 1010: 14 samples come from the end
        // of the ring and 50 from its beginning.
        const int32_t start = (w - n - e) & mask;
        // Contiguous up to the end of the ring, then from its start: no mask per sample.
        const int first = std::min(n, L - start);
        std::copy(s + start, s + start + first, r);
        std::copy(s, s + (n - first), r + first);
    }

    // The sum takes the tap before fade and pan, so even a muted tap contributes to it.
    for (int j = 0; j < n; ++j)
        sum[j] += r[j];

    if (output == nullptr)
        return;

    // Equal-power pan law; with pan 1 each tap sounds on one side only.
    const float p = panSide == 0 ? -pan : pan;
    // The squares of the two gains add up to 1. Pan 0 gives about 0.707 on both sides; pan 1 gives
    // l = 0 for side 0, which then sounds on the right only.
    const float l = 0.5f * p + 0.5f;
    const float gainLeft = std::sqrt(l);
    const float gainRight = std::sqrt(1.0f - l);
    float* const left = output[0];
    float* const right = output[1];

    if (fade.remaining <= 0)
    {
        const float g = fade.current;
        if (g == 0.0f)
            return;
        const float gl = gainLeft * g, gr = gainRight * g;
        if (gl != 0.0f)
            for (int j = 0; j < n; ++j)
                left[j] += r[j] * gl;
        if (gr != 0.0f)
            for (int j = 0; j < n; ++j)
                right[j] += r[j] * gr;
        return;
    }
    for (int j = 0; j < n; ++j)
    {
        const float g = fade.next();
        left[j] += r[j] * gainLeft * g;
        right[j] += r[j] * gainRight * g;
    }
}

//==============================================================================
TapeDelay::TapeDelay(SharedDelayBuffer& buffer)
{
    source = &buffer;
}

void TapeDelay::prepare(int maxBlock, double fs)
{
    VDelayBase::prepare(maxBlock, fs);
    samplesPerMs = 0.001 * fs;
    // One-pole smoothing of the feedback gain at 50 Hz: about 0.0071 per sample at 44100 Hz, a
    // time constant near 3 ms. The cap at 1 prevents overshoot at very low rates.
    feedbackCoef = std::min(static_cast<float>(2.0 * 3.14159265358979 * 50.0 / fs), 1.0f);
    feedbackGain = 0.0f;
}

void TapeDelay::reset() noexcept
{
    VDelayBase::reset();
    currentMs = targetMs = 2000.0;
    stepMs = 0.0;
    glideRemaining = 0;
    source->clear();
}

void TapeDelay::jumpTo(double ms) noexcept
{
    currentMs = targetMs = std::clamp(ms, kShortestTapeMs, kLongestTapeMs);
    // Also the time a pending Time change asks for: the reset before it cleared that to 0.
    delayMs = static_cast<float>(currentMs);
    stepMs = 0.0;
    glideRemaining = 0;
}

void TapeDelay::applyPitchStep(float semitones) noexcept
{
    // Works from the target, not the present time, so steps made during a glide add up: two steps
    // of +12 take 2000 ms to 1000 and then 500.
    const double u = targetMs / std::exp2(static_cast<double>(semitones) / 12.0);
    delayMs = static_cast<float>(u);
    // Repeated steps stay inside the Time range; a non-finite step changes nothing.
    if (!std::isfinite(u))
        return;
    const double t = std::clamp(u, kShortestTapeMs, kLongestTapeMs);
    targetMs = t;
    // The glide lasts as long as the new time itself, so what passes meanwhile is transposed
    // by exactly the step.
    const double glide = u * samplesPerMs;
    // For +12 from 2000 ms, the delay shrinks by 1000 ms during 1000 ms, so the tape is read at
    // double speed, an octave up. A glide shorter than one sample becomes a jump.
    if (std::fabs(t - currentMs) > 1e-7 && glide >= 1.0)
    {
        stepMs = (t - currentMs) / glide;
        glideRemaining = static_cast<int32_t>(std::min(glide, 2.0e9));
    }
    else
    {
        currentMs = t;
        stepMs = 0.0;
        glideRemaining = 0;
    }
}

void TapeDelay::applyTimeChange() noexcept
{
    const double t = std::clamp(static_cast<double>(delayMs), kShortestTapeMs, kLongestTapeMs);
    targetMs = t;
    if (std::fabs(t - currentMs) > 1e-7)
    {
        // Unlike a pitch step, the glide has a fixed length, so the transposition depends on the
        // distance: 2000 to 500 ms reads at 2.5 times normal speed.
        const double glide = samplesPerMs * 1000.0; // one second
        stepMs = (t - currentMs) / glide;
        glideRemaining = static_cast<int32_t>(glide);
    }
    else
    {
        currentMs = t;
    }
}

void TapeDelay::process(const float* x, float* out, int n, float feedback) noexcept
{
    // Requests are taken at the start of a block; exchange reads and clears the flag in one
    // operation, so each one is carried out once.
    if (pitchStepPending.exchange(false))
        applyPitchStep(pitchStepSemitones.load());
    if (timeChangePending.exchange(false))
        applyTimeChange();

    float* const s = source->buffer.data();
    const int32_t L = std::min(static_cast<int32_t>(source->buffer.size()), source->size);
    if (L <= 0)
        return;
    const int32_t mask = L - 1;
    int32_t w = source->writeIndex;
    const double msToSamples = static_cast<double>(sampleRate) * 0.001;
    double ms = currentMs;
    int32_t remaining = glideRemaining;
    float g = feedbackGain;

    for (int i = 0; i < n; ++i)
    {
        if (remaining >= 1)
        {
            ms += stepMs;
            // Landing on the target itself removes the rounding error gathered over many small
            // steps.
            if (--remaining == 0)
                ms = targetMs;
        }
        // The delay has to stay above one sample, since slot w still holds old audio until this
        // pass writes it, and below the ring length, so that the position stays positive.
        const double a = static_cast<double>(w) - ms * msToSamples + static_cast<double>(L);
        const auto m = static_cast<int32_t>(a);
        const auto f = static_cast<float>(a - static_cast<double>(m));
        const float y = hermiteInterpolate(s[(m - 2) & mask], s[(m - 1) & mask], s[m & mask], s[(m + 1) & mask], f);
        // The tiny constant stops the gain from decaying into denormal numbers, which are slow to
        // compute, when feedback is 0.
        g += (feedback - g) * feedbackCoef + 1e-18f;
        const float o = g * y + x[i];
        out[i] = o;
        // The ring stores the input plus its feedback, so every pass round the tape is scaled by
        // the gain again.
        s[w] = o;
        w = (w + 1) & mask;
    }

    currentMs = ms;
    glideRemaining = remaining;
    feedbackGain = g;
    // Taps reading this ring count back from the advanced index.
    source->writeIndex = w;
}

//==============================================================================
DelayNetwork::DelayNetwork() : tape(buffers[0])
{
    // Each tap keeps a pointer to its stage's ring, so the network has to stay at the address
    // where it was built.
    taps.reserve(kTaps);
    for (int stage = 0; stage < kStages; ++stage)
        for (int index = 0; index < kTapsPerStage; ++index)
            taps.emplace_back(buffers[static_cast<size_t>(stage)], stage, index);
}

void DelayNetwork::prepare(int maxBlock, double fs)
{
    for (auto& lfo : lfoBuffers)
        if (lfo.size() != static_cast<size_t>(maxBlock))
            lfo.assign(static_cast<size_t>(maxBlock), 0.0f);
    sampleRate = static_cast<float>(fs);
    tape.prepare(maxBlock, fs);
    for (auto& tap : taps)
        tap.prepare(maxBlock, fs);
    // Ten seconds, the Spin swing either way, and the interpolator's taps.
    const auto samples = static_cast<int>(std::lround(fs * (10.0 + 2.0 * kSpinSwingMs * 0.001))) + 4;
    for (auto& b : buffers)
        b.prepare(samples);
}

void DelayNetwork::reset() noexcept
{
    tape.reset();
    // Starts at 1 because the tape's reset has already cleared the first ring. Tap times and fades
    // are kept.
    for (size_t i = 1; i < buffers.size(); ++i)
        buffers[i].clear();
}

void DelayNetwork::setActiveTaps(int density, bool immediate) noexcept
{
    for (int i = 0; i < kTaps; ++i)
    {
        auto& tap = taps[static_cast<size_t>(i)];
        // Taps open in index order: density 3 opens taps 0, 1 and 2, and density 0 closes them
        // all.
        tap.muted = density < i + 1;
        tap.fade.setTarget(tap.muted ? 0.0f : 1.0f, immediate);
    }
}

void DelayNetwork::applyModelTimes(const ModelTable& table) noexcept
{
    // Table entries are milliseconds, limited here so that no model can ask for more than the
    // longest tap time.
    for (int i = 0; i < kTaps; ++i)
        taps[static_cast<size_t>(i)].setDelay(std::clamp(table[static_cast<size_t>(i)], 0.0f, kLongestTapMs));
}

int densityPaths(int density) noexcept
{
    // Each stage contributes a factor of 1 plus its open taps, and a stage with none leaves the
    // product unchanged. Density 12 gives 9 * 5 = 45, and 32 gives 9 * 9 * 9 * 9 = 6561. Values
    // outside 0 to 32 count as the nearest end.
    int paths = std::min(std::max(density, 0), 8) + 1;
    for (int s = 1; s <= 3; ++s)
        if (density >= 8 * s)
            paths *= std::min(density, 8 * s + 8) - (8 * s - 1);
    return paths;
}
} // namespace trellin
