#pragma once

#include "plugins/trellin/engine/TapModels.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The Trellin's delay network: one feedback tape delay whose time glides (Time changes and
// pitch steps) and 32 taps in four stages of eight. Each stage reads its own circular buffer:
// the tape writes buffer 0, and the block processing writes the running sum of the tape and
// every earlier stage into buffers 1 to 3 before the stage that reads it.
//
// Read positions are kept in double precision: at 192 kHz a buffer holds 2^21 samples, where
// a float position has only a quarter-sample resolution.
namespace trellin
{
constexpr int kStages = 4;
constexpr int kTapsPerStage = 8;
constexpr int kTaps = kStages * kTapsPerStage;
constexpr int kSpinLfos = 8;

// The shortest and longest tape time: the Time range. A pitch step never leaves it.
constexpr double kShortestTapeMs = 1.0;
constexpr double kLongestTapeMs = 10000.0;
// The Spin swing of the modulated taps at 100 %, in ms.
constexpr float kSpinSwingMs = 2.0f;

struct SharedDelayBuffer
{
    std::vector<float> buffer;
    int32_t size = 0; // a power of two, 0 before the first prepare
    int32_t writeIndex = 0;

    // Smallest power of two not below n (0 for 0); allocates, contents not kept.
    void prepare(int n);
    void clear() noexcept;
    int32_t mask() const noexcept { return size - 1; }
};

// Linear gain ramp for tap muting and the Density normalisation.
struct GainRamp
{
    float samplesPerMs = 44.1f;
    float current = 1.0f;
    float target = 1.0f;
    float step = 0.0f;
    int32_t remaining = 0;
    float rampMs = 10.0f;

    void setTarget(float t, bool immediate) noexcept;
    // Multiplies every channel; with no channels the ramp still advances by n samples.
    void apply(float* const* channels, int numChannels, int numSamples) noexcept;
    // One sample's gain, then one step of the ramp.
    float next() noexcept
    {
        const float g = current;
        if (remaining > 0)
        {
            current += step;
            --remaining;
        }
        return g;
    }
};

class VDelayBase
{
public:
    virtual ~VDelayBase() = default;
    virtual void prepare(int maxBlock, double fs);
    virtual void setSampleRate(float fs) noexcept;
    virtual void reset() noexcept;
    virtual void setDelay(float ms) noexcept;

    float sampleRate = 44100.0f;
    float delayMs = 0.0f;
    bool muted = false;
    int panSide = -1;
    float pan = 0.0f;
    bool interpolate = true;
    int id = -1;
    SharedDelayBuffer* source = nullptr;
    std::vector<float> tapSignal;
    std::vector<float> modulation; // samples, added to the read position (stage 0 only)
};

// One tap: reads its stage's buffer, adds its signal to the running sum and, panned to its
// side and faded by its mute ramp, to the stereo output.
class VDelay : public VDelayBase
{
public:
    VDelay(SharedDelayBuffer& buffer, int stageIndex, int indexInStage);
    void prepare(int maxBlock, double fs) override;
    void setSampleRate(float fs) noexcept override;
    void reset() noexcept override;

    // The source's writeIndex is already past this block's n samples. Without output
    // channels only the running sum is fed.
    void process(float* const* output, float* sum, int n) noexcept;

    GainRamp fade;
    int stage = 0;
    int index = 0;
};

// The feedback tape: y[n] = g y[n - D - 1] + x[n] over buffer 0 with a gliding, interpolated D.
class TapeDelay : public VDelayBase
{
public:
    explicit TapeDelay(SharedDelayBuffer& buffer);
    void prepare(int maxBlock, double fs) override;
    void reset() noexcept override;

    // Consumes a pending pitch step and Time change, then runs n samples of x into out and
    // buffer 0 with loop gain `feedback`.
    void process(const float* x, float* out, int n, float feedback) noexcept;
    // Sets the tape to `ms` at once, without a glide.
    void jumpTo(double ms) noexcept;

    double samplesPerMs = 44.1;
    double currentMs = 2000.0;
    double targetMs = 2000.0;
    double stepMs = 0.0;
    int32_t glideRemaining = 0;
    float feedbackCoef = 1.0f;
    float feedbackGain = 0.0f;
    std::atomic<bool> timeChangePending { false };
    std::atomic<bool> pitchStepPending { false };
    std::atomic<float> pitchStepSemitones { 0.0f };

private:
    void applyPitchStep(float semitones) noexcept;
    void applyTimeChange() noexcept;
};

class DelayNetwork
{
public:
    DelayNetwork();

    // Sizes the LFO buffers, the tape, the taps and the four buffers (ten seconds plus the
    // Spin swing). Allocates.
    void prepare(int maxBlock, double fs);
    // Clears all four buffers (the tape's reset clears buffer 0); the taps keep their state.
    void reset() noexcept;
    // Density k keeps taps 0..k-1 sounding.
    void setActiveTaps(int density, bool immediate) noexcept;
    void applyModelTimes(const ModelTable& table) noexcept;

    std::array<SharedDelayBuffer, kStages> buffers;
    TapeDelay tape;
    std::vector<VDelay> taps;
    std::array<std::vector<float>, kSpinLfos> lfoBuffers;
    float sampleRate = 44100.0f;
    float spin = 0.0f;
};

// The number of sound paths through the stages for a Density: the product over the stages of
// (1 + its sounding taps), with stage 0 taking up to 8 of them and so on.
int densityPaths(int density) noexcept;
} // namespace trellin
