// Cost of ChorusEngine::process per stereo frame. The target is under 50 ns per frame at 48 kHz.
// Figures are printed (ns_per_frame), never checked.

#include "plugins/chorus/engine/ChorusEngine.h"

#include "bench/BenchSupport.h"

#include <cstring>
#include <vector>

namespace
{
// Worst case for the engine: longest delay, deepest and fastest sweep, full feedback.
void setWorstCase(ChorusEngine& e)
{
    e.timeMs = 25.0f;
    e.rateHz = 10.0f;
    e.depth = 1.0f;
    e.feedback = 1.0f;
    e.mix = 0.5f;
    e.stereo = true;
}

using bench_support::makeNoise;
using bench_support::ScopedFlushToZero;
using bench_support::setFrameCounter;

// args: sample rate, block size
void BM_ChorusWorstCase(benchmark::State& state)
{
    const double fs = static_cast<double>(state.range(0));
    const int blockSize = static_cast<int>(state.range(1));
    ScopedFlushToZero ftz(true);

    ChorusEngine engine;
    engine.prepare(fs);
    setWorstCase(engine);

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

BENCHMARK(BM_ChorusWorstCase)
    ->ArgNames({ "fs", "block" })
    ->Args({ 44100, 64 })
    ->Args({ 44100, 512 })
    ->Args({ 48000, 64 })
    ->Args({ 48000, 512 })
    ->Args({ 96000, 64 })
    ->Args({ 96000, 512 });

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
        setWorstCase(engine);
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
