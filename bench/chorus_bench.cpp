// Cost of ChorusEngine::process per stereo frame. The target is under 50 ns per frame at 48 kHz.
// Figures are printed (ns_per_frame), never checked.

#include "plugins/chorus/engine/ChorusEngine.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using bench_support::ScopedFlushToZero;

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

// args: sample rate, block size
void BM_ChorusWorstCase(benchmark::State& state)
{
    const double fs = static_cast<double>(state.range(0));
    const int blockSize = static_cast<int>(state.range(1));
    ScopedFlushToZero ftz(true);

    ChorusEngine engine;
    engine.prepare(fs);
    setWorstCase(engine);

    bench_support::timeRunningEngine(state, engine, fs, blockSize);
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

    bench_support::timeSilentTail<ChorusEngine>(
        state,
        [fs](ChorusEngine& engine) {
            engine.prepare(fs);
            setWorstCase(engine);
        },
        fs, blockSize);
}

BENCHMARK(BM_ChorusSilentTail)
    ->ArgNames({ "fs", "block", "ftz" })
    ->Args({ 48000, 512, 1 })
    ->Args({ 48000, 512, 0 })
    ->Args({ 44100, 64, 1 })
    ->Args({ 44100, 64, 0 })
    ->Unit(benchmark::kMillisecond);
} // namespace
