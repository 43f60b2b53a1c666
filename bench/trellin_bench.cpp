// Cost of the Vornel Trellin engine per stereo frame: defaults (Density 32), Density 0 and
// Spin 100 at three rates and two block sizes, 192 kHz, and a minute of silence after a loud
// signal. The 33 read points over four large buffers make memory traffic the driver.
#include "plugins/trellin/engine/TrellinEngine.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
struct Setting
{
    float density;
    float spinPercent;
};

std::unique_ptr<trellin::TrellinEngine> makeEngine(double sampleRate, int block, const Setting& s)
{
    auto e = std::make_unique<trellin::TrellinEngine>();
    e->prepare(sampleRate, block);
    e->setDensity(s.density);
    e->setSpin(s.spinPercent);
    e->setTime(2000.0f);
    e->setFeedback(50.0f);
    e->setMix(100.0f);
    return e;
}

std::vector<float> noise(int frames, unsigned seed, float level)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-level, level);
    std::vector<float> v(static_cast<size_t>(frames));
    for (auto& x : v)
        x = dist(rng);
    return v;
}

void reportTimePerFrame(benchmark::State& state, int block)
{
    state.counters["ns_per_frame"] =
        benchmark::Counter(block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Stereo noise in blocks, after two seconds of warm-up (the tape's glide and the buffers filled).
void signalCase(benchmark::State& state, double sampleRate, int block, Setting setting)
{
    auto e = makeEngine(sampleRate, block, setting);
    const auto sourceL = noise(block, 1, 0.5f), sourceR = noise(block, 2, 0.5f);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    float* channels[] { left.data(), right.data() };
    auto runBlock = [&] {
        std::memcpy(left.data(), sourceL.data(), sizeof(float) * static_cast<size_t>(block));
        std::memcpy(right.data(), sourceR.data(), sizeof(float) * static_cast<size_t>(block));
        e->process(channels, 2, block);
    };
    for (int b = 0; b < static_cast<int>(2.0 * sampleRate) / block; ++b)
        runBlock();
    for (auto _ : state)
    {
        runBlock();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    reportTimePerFrame(state, block);
}

// A second of loud noise at full feedback, then a minute of silence: the time of that minute
// per frame (denormal numbers in the decaying tail would show here).
void silenceAfterLoud(benchmark::State& state, double sampleRate)
{
    constexpr int block = 512;
    const int minuteBlocks = static_cast<int>(60.0 * sampleRate) / block;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto e = makeEngine(sampleRate, block, { 32.0f, 0.0f });
        e->setFeedback(95.0f);
        const auto loud = noise(block, 3, 1.0f);
        std::vector<float> left(block), right(block);
        float* channels[] { left.data(), right.data() };
        for (int b = 0; b < static_cast<int>(sampleRate) / block; ++b)
        {
            std::memcpy(left.data(), loud.data(), sizeof(float) * block);
            std::memcpy(right.data(), loud.data(), sizeof(float) * block);
            e->process(channels, 2, block);
        }
        state.ResumeTiming();
        for (int b = 0; b < minuteBlocks; ++b)
        {
            std::memset(left.data(), 0, sizeof(float) * block);
            std::memset(right.data(), 0, sizeof(float) * block);
            e->process(channels, 2, block);
            benchmark::DoNotOptimize(left.data());
        }
    }
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(minuteBlocks) * block,
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
}

const Setting kDefaults { 32.0f, 0.0f };
const Setting kDensityZero { 0.0f, 0.0f };
const Setting kSpinFull { 32.0f, 100.0f };
} // namespace

#define TRELLIN_SIGNAL_CASES(rate, block)                                                                          \
    BENCHMARK_CAPTURE(signalCase, defaults_##rate##_block##block, rate##.0, block, kDefaults)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(signalCase, density0_##rate##_block##block, rate##.0, block, kDensityZero)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(signalCase, spin100_##rate##_block##block, rate##.0, block, kSpinFull)->Unit(benchmark::kMicrosecond);

TRELLIN_SIGNAL_CASES(44100, 64)
TRELLIN_SIGNAL_CASES(44100, 512)
TRELLIN_SIGNAL_CASES(48000, 64)
TRELLIN_SIGNAL_CASES(48000, 512)
TRELLIN_SIGNAL_CASES(96000, 64)
TRELLIN_SIGNAL_CASES(96000, 512)
TRELLIN_SIGNAL_CASES(192000, 512)
BENCHMARK_CAPTURE(silenceAfterLoud, minute_of_silence_48000, 48000.0)->Unit(benchmark::kMillisecond)->Iterations(1);
