// Cost of the Vornel Delay engine per stereo frame, for each delay model and a long silent tail.
#include "plugins/delay/engine/DelayEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kBlock = 512;

struct Setting
{
    int delayType;  // "TapeMode" value: 0 tape, 1 to 6 bucket-brigade 1024 to 32768 stages
    float timeMs;
    float spinPercent;
};

std::unique_ptr<DelayEngine> makeEngine(double sampleRate, const Setting& s)
{
    auto engine = std::make_unique<DelayEngine>();
    engine->prepare(sampleRate);
    engine->setSync(0.0f);
    engine->setTime(s.timeMs);
    engine->setSpin(s.spinPercent);
    engine->setFeedback(56.0f);
    engine->setMix(50.0f);
    engine->setTone(64.0f);
    engine->setPingPong(0.0f);
    engine->setDelayType(s.delayType);
    return engine;
}

// Shown as seconds per stereo frame ("51.2n" is 51.2 ns).
void reportTimePerFrame(benchmark::State& state)
{
    state.counters["ns_per_frame"] =
        benchmark::Counter(kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::vector<float> noise(int frames, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> v(static_cast<size_t>(frames));
    for (auto& x : v)
        x = dist(rng);
    return v;
}

// Runs the engine on stereo noise, one 512-frame block per iteration (after one second of
// warm-up), and reports the time per stereo frame.
void signalCase(benchmark::State& state, double sampleRate, Setting setting)
{
    auto engine = makeEngine(sampleRate, setting);
    const auto sourceL = noise(kBlock, 1), sourceR = noise(kBlock, 2);
    std::vector<float> left(kBlock), right(kBlock);
    float* channels[] { left.data(), right.data() };

    const int warmUpBlocks = static_cast<int>(sampleRate) / kBlock;
    for (int b = 0; b < warmUpBlocks; ++b)
    {
        std::memcpy(left.data(), sourceL.data(), sizeof(float) * kBlock);
        std::memcpy(right.data(), sourceR.data(), sizeof(float) * kBlock);
        engine->process(channels, 2, kBlock);
    }

    for (auto _ : state)
    {
        std::memcpy(left.data(), sourceL.data(), sizeof(float) * kBlock);
        std::memcpy(right.data(), sourceR.data(), sizeof(float) * kBlock);
        engine->process(channels, 2, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    reportTimePerFrame(state);
}

// One second of noise, then a minute of silence through the ringing feedback loop: the
// iterations together cover the whole minute, so the deep tail is measured, not its start.
void silentTailCase(benchmark::State& state, double sampleRate, Setting setting)
{
    auto engine = makeEngine(sampleRate, setting);
    const auto sourceL = noise(kBlock, 1), sourceR = noise(kBlock, 2);
    std::vector<float> left(kBlock), right(kBlock);
    float* channels[] { left.data(), right.data() };

    for (int b = 0; b < static_cast<int>(sampleRate) / kBlock; ++b)
    {
        std::memcpy(left.data(), sourceL.data(), sizeof(float) * kBlock);
        std::memcpy(right.data(), sourceR.data(), sizeof(float) * kBlock);
        engine->process(channels, 2, kBlock);
    }

    for (auto _ : state)
    {
        std::memset(left.data(), 0, sizeof(float) * kBlock);
        std::memset(right.data(), 0, sizeof(float) * kBlock);
        engine->process(channels, 2, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    reportTimePerFrame(state);
}

constexpr Setting kTape { 0, 500.0f, 0.0f };
constexpr Setting kTapeSpin { 0, 500.0f, 100.0f };
constexpr Setting kBbd1024At500ms { 1, 500.0f, 0.0f };
constexpr Setting kBbd32768At10ms { 6, 10.0f, 0.0f };
constexpr Setting kBbd32768At5ms { 6, 5.0f, 0.0f }; // below the Time range: the line's 5 ms floor

int64_t minuteOfBlocks(double sampleRate) { return static_cast<int64_t>(std::ceil(60.0 * sampleRate / kBlock)); }
} // namespace

BENCHMARK_CAPTURE(signalCase, tape_44k, 44100.0, kTape);
BENCHMARK_CAPTURE(signalCase, tape_96k, 96000.0, kTape);
BENCHMARK_CAPTURE(signalCase, tape_spin100_44k, 44100.0, kTapeSpin);
BENCHMARK_CAPTURE(signalCase, tape_spin100_96k, 96000.0, kTapeSpin);
BENCHMARK_CAPTURE(signalCase, bbd1024_500ms_44k, 44100.0, kBbd1024At500ms);
BENCHMARK_CAPTURE(signalCase, bbd1024_500ms_96k, 96000.0, kBbd1024At500ms);
BENCHMARK_CAPTURE(signalCase, bbd32768_10ms_44k, 44100.0, kBbd32768At10ms);
BENCHMARK_CAPTURE(signalCase, bbd32768_10ms_96k, 96000.0, kBbd32768At10ms);
BENCHMARK_CAPTURE(signalCase, bbd32768_5ms_44k, 44100.0, kBbd32768At5ms);
BENCHMARK_CAPTURE(signalCase, bbd32768_5ms_96k, 96000.0, kBbd32768At5ms);
BENCHMARK_CAPTURE(silentTailCase, tape_tail_minute_44k, 44100.0, kTape)->Iterations(minuteOfBlocks(44100.0));
BENCHMARK_CAPTURE(silentTailCase, tape_tail_minute_96k, 96000.0, kTape)->Iterations(minuteOfBlocks(96000.0));
BENCHMARK_CAPTURE(silentTailCase, bbd32768_5ms_tail_minute_44k, 44100.0, kBbd32768At5ms)
    ->Iterations(minuteOfBlocks(44100.0));
BENCHMARK_CAPTURE(silentTailCase, bbd32768_5ms_tail_minute_96k, 96000.0, kBbd32768At5ms)
    ->Iterations(minuteOfBlocks(96000.0));
