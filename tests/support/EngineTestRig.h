#pragma once

// What the engine tests share to drive an engine as a host does: buffers and test signals,
// processing in host-sized blocks, and the measures taken on the output. Plain C++ with
// GoogleTest: the engine tests build without JUCE.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace engine_rig
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Channels = std::vector<std::vector<float>>;

// One step of a linear congruential generator, as a value in [-1, 1): the same sequence with
// every compiler and standard library.
inline float lcgNoise(uint32_t& seed)
{
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
}

// Uniform noise in [-amplitude, amplitude] from the standard library's Mersenne twister.
inline std::vector<float> noise(size_t n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

inline Channels constant(int numChannels, int length, float value)
{
    return Channels(static_cast<size_t>(numChannels), std::vector<float>(static_cast<size_t>(length), value));
}

inline Channels impulse(int numChannels, int length, int at, float height)
{
    auto c = constant(numChannels, length, 0.0f);
    for (auto& ch : c)
        ch[static_cast<size_t>(at)] = height;
    return c;
}

// A stereo buffer as a host hands it over: two channels and the pointers to them, which copies
// point at their own samples.
struct StereoBlock
{
    std::vector<float> left, right;
    float* ptrs[2];

    explicit StereoBlock(int n, float value = 0.0f)
        : left(static_cast<size_t>(n), value), right(static_cast<size_t>(n), value)
    {
        ptrs[0] = left.data();
        ptrs[1] = right.data();
    }
    StereoBlock(const StereoBlock& other) : left(other.left), right(other.right)
    {
        ptrs[0] = left.data();
        ptrs[1] = right.data();
    }
    StereoBlock& operator=(const StereoBlock& other)
    {
        left = other.left;
        right = other.right;
        ptrs[0] = left.data();
        ptrs[1] = right.data();
        return *this;
    }
    int size() const { return static_cast<int>(left.size()); }

    void silence()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
    }
    // Independent noise on the two channels, alternating draws, up to gain.
    void noise(uint32_t& seed, float gain)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = gain * lcgNoise(seed);
            right[i] = gain * lcgNoise(seed);
        }
    }
    float peak() const
    {
        float p = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
            p = std::max({ p, std::fabs(left[i]), std::fabs(right[i]) });
        return p;
    }
    double energy() const
    {
        double e = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
            e += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
        return e;
    }
    bool allFinite() const
    {
        for (size_t i = 0; i < left.size(); ++i)
            if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                return false;
        return true;
    }
    bool anySubnormal() const
    {
        for (size_t i = 0; i < left.size(); ++i)
            if (std::fpclassify(left[i]) == FP_SUBNORMAL || std::fpclassify(right[i]) == FP_SUBNORMAL)
                return true;
        return false;
    }
};

// Processes the channels in place in blocks whose sizes cycle through blockSizes.
template <typename Engine>
void run(Engine& engine, Channels& channels, const std::vector<int>& blockSizes = { 512 })
{
    const int length = static_cast<int>(channels[0].size());
    std::vector<float*> pointers(channels.size());
    size_t next = 0;
    for (int start = 0; start < length;)
    {
        const int n = std::min(blockSizes[next++ % blockSizes.size()], length - start);
        for (size_t ch = 0; ch < channels.size(); ++ch)
            pointers[ch] = channels[ch].data() + start;
        engine.process(pointers.data(), static_cast<int>(channels.size()), n);
        start += n;
    }
}

template <typename Engine>
void run(Engine& engine, Channels& channels, int blockSize)
{
    run(engine, channels, std::vector<int> { blockSize });
}

template <typename Engine>
void run(Engine& engine, std::vector<float>& left, std::vector<float>& right, int blockSize = 512)
{
    for (size_t start = 0; start < left.size(); start += static_cast<size_t>(blockSize))
    {
        const int n = static_cast<int>(std::min(left.size() - start, static_cast<size_t>(blockSize)));
        float* channels[] { left.data() + start, right.data() + start };
        engine.process(channels, 2, n);
    }
}

// Silence in, in blocks of blockSize, the last one shorter where numSamples is not a multiple.
template <typename Engine>
void runSilence(Engine& engine, int numSamples, int blockSize, int numChannels = 2)
{
    auto silence = constant(numChannels, numSamples, 0.0f);
    run(engine, silence, blockSize);
}

// Steady-state gain and phase (radians, against the input sine) of process for a sine of hz,
// correlated over a whole number of periods after settleSamples.
struct SineResponse
{
    double gain;
    double phase;
};

template <typename Process>
SineResponse measureSine(Process&& process, double fs, double hz, int settleSamples, int periods, double amplitude = 1.0)
{
    const int n = static_cast<int>(std::lround(periods * fs / hz));
    double sumSin = 0.0, sumCos = 0.0;
    for (int i = 0; i < settleSamples + n; ++i)
    {
        const double phase = kTwoPi * hz * i / fs;
        const float y = process(static_cast<float>(amplitude * std::sin(phase)));
        if (i >= settleSamples)
        {
            sumSin += y * std::sin(phase);
            sumCos += y * std::cos(phase);
        }
    }
    return { 2.0 / amplitude * std::sqrt(sumSin * sumSin + sumCos * sumCos) / n, std::atan2(sumCos, sumSin) };
}

inline bool allFinite(const std::vector<float>& v)
{
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

inline bool allFinite(const StereoBlock& b)
{
    return b.allFinite();
}

// Sum of squares over [from, to), clipped to the signal.
inline double energy(const std::vector<float>& v, int from, int to)
{
    double e = 0.0;
    for (int i = std::max(from, 0); i < std::min(to, static_cast<int>(v.size())); ++i)
        e += double(v[static_cast<size_t>(i)]) * v[static_cast<size_t>(i)];
    return e;
}

inline float rms(const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(v.size() - from)));
}

// The first sample from `from` on whose magnitude exceeds threshold; -1 if none does.
inline int firstAbove(const std::vector<float>& v, float threshold, int from = 0)
{
    for (size_t i = static_cast<size_t>(from); i < v.size(); ++i)
        if (std::fabs(v[i]) > threshold)
            return static_cast<int>(i);
    return -1;
}

// Identical bit patterns: tells -0 from 0 and compares NaNs, where == cannot.
inline bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

inline void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_TRUE(sameBits(actual[i], expected[i]))
            << what << " sample " << i << ": " << actual[i] << " vs " << expected[i];
}
} // namespace engine_rig
