// Cost of PhaserEngine::process per stereo frame, at the plug-in's defaults and with the widest
// sweep and full Tone. The target is under 70 ns per frame at 48 kHz at the defaults.
// Figures are printed (ns_per_frame), never checked.

#include "plugins/phaser/engine/PhaserEngine.h"

#include "bench/BenchSupport.h"

#include <cstring>
#include <vector>

namespace
{
using bench_support::makeNoise;
using bench_support::ScopedFlushToZero;
using bench_support::setFrameCounter;

// The parameter defaults of the plug-in; `wide` is Depth 48 and Tone 1.
void setParameters(PhaserEngine& e, bool wide)
{
    e.rate = 0.777f;
    e.phase = 0.07f;
    e.center = 72.0f;
    e.depth = wide ? 48.0f : 24.0f;
    e.tone = wide ? 1.0f : 0.33f;
    e.bassDb = 0.0f;
    e.trebleDb = 0.0f;
    e.bypassed = false;
}

void copyIn(std::vector<float>& left, std::vector<float>& right, const std::vector<float>& sourceL,
            const std::vector<float>& sourceR, size_t pos)
{
    std::memcpy(left.data(), &sourceL[pos], sizeof(float) * left.size());
    std::memcpy(right.data(), &sourceR[pos], sizeof(float) * right.size());
}

// args: sample rate, block size, wide (0 defaults, 1 Depth 48 / Tone 1)
void BM_Phaser(benchmark::State& state)
{
    const double fs = static_cast<double>(state.range(0));
    const auto blockSize = static_cast<size_t>(state.range(1));
    ScopedFlushToZero ftz(true);

    PhaserEngine engine;
    setParameters(engine, state.range(2) != 0);
    engine.prepare(fs);

    const size_t length = static_cast<size_t>(fs * 2.0) / blockSize * blockSize;
    const auto sourceL = makeNoise(length, 1u, 0.7f), sourceR = makeNoise(length, 2u, 0.7f);
    std::vector<float> left(blockSize), right(blockSize);
    float* channels[2] = { left.data(), right.data() };

    // Past the fade-in, so the smoothed values have settled as they do in use.
    for (size_t pos = 0; pos < length; pos += blockSize)
    {
        copyIn(left, right, sourceL, sourceR, pos);
        engine.process(channels, 2, static_cast<int>(blockSize));
    }

    size_t pos = 0;
    for (auto _ : state)
    {
        copyIn(left, right, sourceL, sourceR, pos);
        engine.process(channels, 2, static_cast<int>(blockSize));
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
        pos += blockSize;
        if (pos >= length)
            pos = 0;
    }
    setFrameCounter(state, static_cast<double>(blockSize));
}

void rates(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "fs", "block", "wide" });
    for (int wide : { 0, 1 })
        for (int fs : { 44100, 48000, 96000 })
            for (int block : { 64, 512 })
                b->Args({ fs, block, wide });
}

BENCHMARK(BM_Phaser)->Apply(rates);

// args: sample rate, block size, flush-to-zero on/off. One iteration: one second of loud audio
// (not timed), then a minute of silence while every state decays; without the denormal offset the
// tail would fall into denormal arithmetic when flush-to-zero is off.
void BM_PhaserSilentTail(benchmark::State& state)
{
    const double fs = static_cast<double>(state.range(0));
    const auto blockSize = static_cast<size_t>(state.range(1));
    ScopedFlushToZero ftz(state.range(2) != 0);

    const auto loudL = makeNoise(blockSize, 3u, 1.0f), loudR = makeNoise(blockSize, 4u, 1.0f);
    std::vector<float> left(blockSize), right(blockSize);
    float* channels[2] = { left.data(), right.data() };
    const auto loudBlocks = static_cast<size_t>(fs) / blockSize;
    const auto silentBlocks = static_cast<size_t>(fs * 60.0) / blockSize;

    for (auto _ : state)
    {
        state.PauseTiming();
        PhaserEngine engine;
        setParameters(engine, true);
        engine.prepare(fs);
        for (size_t b = 0; b < loudBlocks; ++b)
        {
            copyIn(left, right, loudL, loudR, 0);
            engine.process(channels, 2, static_cast<int>(blockSize));
        }
        state.ResumeTiming();

        for (size_t b = 0; b < silentBlocks; ++b)
        {
            std::memset(left.data(), 0, sizeof(float) * blockSize);
            std::memset(right.data(), 0, sizeof(float) * blockSize);
            engine.process(channels, 2, static_cast<int>(blockSize));
            benchmark::DoNotOptimize(left.data());
            benchmark::ClobberMemory();
        }
    }
    setFrameCounter(state, static_cast<double>(silentBlocks * blockSize));
}

BENCHMARK(BM_PhaserSilentTail)
    ->ArgNames({ "fs", "block", "ftz" })
    ->Args({ 48000, 512, 1 })
    ->Args({ 48000, 512, 0 })
    ->Unit(benchmark::kMillisecond);
} // namespace
