#pragma once

// The reverb's control laws as plain functions of the knob values: what Size sets (predelay, the
// note periods of the diffusers and the tank, the tank's allpass gain, decay and wet level), the
// shelf coefficients for Lo and Hi, and the Position law. The engine runs them when a value
// changes; the processor asks for the tail length; tests read them as tables. Every delay is the
// period of a MIDI note (vornel::dsp::notePeriod).

namespace reverb
{

// Fixed voicing: left and right diffusers sit a note either side of the Size note, the tank's two
// branches three quarters of a note either side of theirs.
constexpr float kInputDetune = -1.0f;
constexpr float kTankSpread = 0.75f;
constexpr float kInputDiffuserGain = -0.667f;
constexpr float kLowShelfHz = 130.821f;
constexpr float kHighShelfHz = 4185.0f;

struct SizeDesign
{
    float predelaySeconds = 0.0f;
    // Blocks 0..2 left, 3..5 right.
    float inputPeriods[6] = {};
    // Per branch: three allpasses, then the branch's delay line.
    float tankLeftPeriods[4] = {};
    float tankRightPeriods[4] = {};
    float tankAllpassGain = 0.0f;
    float decaySeconds = 0.0f;
    float feedback = 0.0f;
    float wetLevel = 0.0f;
};

// Size 0..100.
SizeDesign designSize(float size) noexcept;

// How long the output keeps sounding after the input stops: the predelay plus the time the tank's
// slowest modes take to fall by 60 dB (two feedback passes per trip round both branches).
double tailSeconds(const SizeDesign& design) noexcept;

// The shelves' A for a gain in dB (the shelf's gain is A squared): 10^(dB / 40).
float shelfAmplitude(float gainDb) noexcept;

// The loop's damping shelves only cut, at half the control's dB; a boost is the output shelf's.
inline float dampingGainDb(float controlDb) noexcept
{
    return controlDb > 0.0f ? 0.0f : controlDb * 0.5f;
}

struct PositionGains
{
    float early = 1.0f;
    float late = 0.0f;
    float dry = 1.0f;
    float wet = 0.0f;
};

// Position 0..100. Insert: one law moves from early to late and from dry to wet together. Send:
// an S-curve between early and late, no dry signal.
PositionGains positionGains(float position, bool insertMode) noexcept;

} // namespace reverb
