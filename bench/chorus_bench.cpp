// Cost of ChorusEngine::process per stereo frame, each case beside the previous implementation.
// Figures are printed (ns_per_frame), never checked.

#include "plugins/chorus/engine/ChorusEngine.h"
#include "tests/engine/chorus/previous/PreviousChorusEngine.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Setting
{
    float timeMs, rateHz, depth, feedback;
};

// The parameters' defaults.
constexpr Setting kDefaults { 2.96f, 0.41f, 0.6f, 0.0f };
// Worst case for the engine, found by sweeping Time, Feedback, Depth and Rate: with feedback, a
// delay under three samples makes each sample's wet path wait for the one before, and every Time
// that keeps the sweep under that (here up to 2.9 samples at 96 kHz) costs the same, whatever the
// feedback, depth and rate. At Time 0 itself the reads are guessed, which is cheaper.
constexpr Setting kWorstCase { 0.015f, 10.0f, 1.0f, 1.0f };

template <typename Engine>
void apply(Engine& e, const Setting& s)
{
    e.timeMs = s.timeMs;
    e.rateHz = s.rateHz;
    e.depth = s.depth;
    e.feedback = s.feedback;
    e.mix = 0.5f;
    e.stereo = true;
}

using bench_support::makeNoise;
using bench_support::ScopedFlushToZero;
using bench_support::setFrameCounter;

template <typename Engine>
void runChorus(benchmark::State& state, double fs, int blockSize, Setting setting)
{
    ScopedFlushToZero ftz(true);

    Engine engine;
    engine.prepare(fs);
    apply(engine, setting);

    // Two seconds of input, played round; each block is copied in so the feedback sees real audio.
    const size_t length = static_cast<size_t>(fs * 2.0) / static_cast<size_t>(blockSize) * static_cast<size_t>(blockSize);
    const auto sourceL = makeNoise(length, 1u, 0.7f), sourceR = makeNoise(length, 2u, 0.7f);
    std::vector<float> left(static_cast<size_t>(blockSize)), right(static_cast<size_t>(blockSize));
    float* channels[2] = { left.data(), right.data() };

    // Let the smoothers and delay lines reach their working state first.
    for (size_t pos = 0; pos < length; pos += static_cast<size_t>(blockSize))
    {
        std::memcpy(left.data(), &sourceL[pos], sizeof(float) * static_cast<size_t>(blockSize));
        std::memcpy(right.data(), &sourceR[pos], sizeof(float) * static_cast<size_t>(blockSize));
        engine.process(channels, 2, blockSize);
    }

    size_t pos = 0;
    for (auto _ : state)
    {
        std::memcpy(left.data(), &sourceL[pos], sizeof(float) * static_cast<size_t>(blockSize));
        std::memcpy(right.data(), &sourceR[pos], sizeof(float) * static_cast<size_t>(blockSize));
        engine.process(channels, 2, blockSize);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
        pos += static_cast<size_t>(blockSize);
        if (pos >= length)
            pos = 0;
    }
    setFrameCounter(state, blockSize);
}

void registerPair(const std::string& name, double fs, int block, Setting setting)
{
    benchmark::RegisterBenchmark((name + "/engine").c_str(), runChorus<ChorusEngine>, fs, block, setting);
    benchmark::RegisterBenchmark((name + "/previous").c_str(), runChorus<PreviousChorusEngine>, fs, block, setting);
}

std::string decimals(float v)
{
    std::string text = std::to_string(v);
    text.erase(text.find_last_not_of('0') + 1);
    return text.back() == '.' ? text.substr(0, text.size() - 1) : text;
}

const bool registered = [] {
    for (int fs : { 44100, 48000, 96000 })
        for (int block : { 64, 512 })
        {
            const std::string where = "/" + std::to_string(fs) + "/" + std::to_string(block);
            registerPair("chorus/defaults" + where, fs, block, kDefaults);
            registerPair("chorus/worst" + where, fs, block, kWorstCase);
            // Without feedback, Times of no delay to three samples at this rate, swept across
            // them at the default Depth and Rate, and one voice held at no delay beside the other
            // at twice the Time.
            for (int samples : { 0, 1, 2, 3 })
                registerPair("chorus/samples:" + std::to_string(samples) + "/feedback:0" + where, fs, block,
                             { 1000.0f * static_cast<float>(samples) / static_cast<float>(fs), kDefaults.rateHz,
                               kDefaults.depth, 0.0f });
            registerPair("chorus/depth:100/rate:0/time:2.96/feedback:0" + where, fs, block, { 2.96f, 0.0f, 1.0f, 0.0f });
        }
    // Every Time from none to the longest, without and with feedback, at the default sweep.
    for (float timeMs : { 0.0f, 0.015f, 0.05f, 0.1f, 0.2f, 0.5f, 1.0f, 2.96f, 10.0f, 25.0f })
        for (float feedback : { 0.0f, 1.0f })
            registerPair("chorus/time:" + decimals(timeMs) + "/feedback:" + decimals(feedback * 100.0f) + "/48000/512",
                         48000, 512, { timeMs, kDefaults.rateHz, kDefaults.depth, feedback });
    // Full depth with the sweep held at its trough (the LFO starts there) keeps the left voice at
    // no delay, whatever the Time.
    for (float timeMs : { 2.96f, 25.0f })
        registerPair("chorus/depth:100/rate:0/time:" + decimals(timeMs) + "/feedback:100/48000/512", 48000, 512,
                     { timeMs, 0.0f, 1.0f, 1.0f });
    return true;
}();

// args: sample rate, block size, flush-to-zero on/off. One iteration: one second of loud audio
// (not timed), then a minute of silence, during which every state decays towards zero. Without
// the denormal offset the tail would fall into denormal arithmetic when flush-to-zero is off.
void BM_ChorusSilentTail(benchmark::State& state)
{
    const double fs = static_cast<double>(state.range(0));
    const int blockSize = static_cast<int>(state.range(1));
    ScopedFlushToZero ftz(state.range(2) != 0);

    const auto loudL = makeNoise(static_cast<size_t>(blockSize), 3u, 1.0f);
    const auto loudR = makeNoise(static_cast<size_t>(blockSize), 4u, 1.0f);
    std::vector<float> left(static_cast<size_t>(blockSize)), right(static_cast<size_t>(blockSize));
    float* channels[2] = { left.data(), right.data() };
    const int loudBlocks = static_cast<int>(fs) / blockSize;
    const int silentBlocks = static_cast<int>(fs * 60.0) / blockSize;

    for (auto _ : state)
    {
        state.PauseTiming();
        ChorusEngine engine;
        engine.prepare(fs);
        apply(engine, kWorstCase);
        for (int b = 0; b < loudBlocks; ++b)
        {
            std::memcpy(left.data(), loudL.data(), sizeof(float) * static_cast<size_t>(blockSize));
            std::memcpy(right.data(), loudR.data(), sizeof(float) * static_cast<size_t>(blockSize));
            engine.process(channels, 2, blockSize);
        }
        state.ResumeTiming();

        for (int b = 0; b < silentBlocks; ++b)
        {
            std::memset(left.data(), 0, sizeof(float) * static_cast<size_t>(blockSize));
            std::memset(right.data(), 0, sizeof(float) * static_cast<size_t>(blockSize));
            engine.process(channels, 2, blockSize);
            benchmark::DoNotOptimize(left.data());
            benchmark::ClobberMemory();
        }
    }
    setFrameCounter(state, static_cast<double>(silentBlocks) * blockSize);
}

BENCHMARK(BM_ChorusSilentTail)
    ->ArgNames({ "fs", "block", "ftz" })
    ->Args({ 48000, 512, 1 })
    ->Args({ 48000, 512, 0 })
    ->Args({ 44100, 64, 1 })
    ->Args({ 44100, 64, 0 })
    ->Unit(benchmark::kMillisecond);
} // namespace
