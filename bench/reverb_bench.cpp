// Cost of ReverbEngine::process per stereo frame. The target is under 100 ns per frame at 48 kHz
// at the default settings. Figures are printed (ns_per_frame), never checked.

#include "plugins/reverb/engine/ReverbEngine.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using bench_support::ScopedFlushToZero;

// 0: the defaults (Size 33, Spin 33); 1: the largest room at full modulation.
void setSettings(ReverbEngine& e, int which)
{
    e.size = which == 0 ? 33.0f : 100.0f;
    e.spin = which == 0 ? 33.0f : 100.0f;
    e.lowDb = 0.0f;
    e.highDb = -1.4f;
    e.position = 33.0f;
    e.insertMode = true;
}

// args: sample rate, block size, settings (0 defaults, 1 Size 100 / Spin 100)
void BM_Reverb(benchmark::State& state)
{
    const double fs = static_cast<double>(state.range(0));
    const int blockSize = static_cast<int>(state.range(1));
    ScopedFlushToZero ftz(true);

    ReverbEngine engine;
    setSettings(engine, static_cast<int>(state.range(2)));
    engine.prepare(fs);

    bench_support::timeRunningEngine(state, engine, fs, blockSize);
}

BENCHMARK(BM_Reverb)
    ->ArgNames({ "fs", "block", "size100" })
    ->ArgsProduct({ { 44100, 48000, 96000 }, { 64, 512 }, { 0, 1 } });

// args: sample rate, block size, flush-to-zero on/off. One iteration: one second of loud audio
// (not timed) into the largest room, then a minute of silence while the tail decays. Without the
// denormal offsets the tail would fall into denormal arithmetic when flush-to-zero is off.
void BM_ReverbSilentTail(benchmark::State& state)
{
    const double fs = static_cast<double>(state.range(0));
    const int blockSize = static_cast<int>(state.range(1));
    ScopedFlushToZero ftz(state.range(2) != 0);

    bench_support::timeSilentTail<ReverbEngine>(
        state,
        [fs](ReverbEngine& engine) {
            setSettings(engine, 1);
            engine.prepare(fs);
        },
        fs, blockSize);
}

BENCHMARK(BM_ReverbSilentTail)
    ->ArgNames({ "fs", "block", "ftz" })
    ->Args({ 48000, 512, 1 })
    ->Args({ 48000, 512, 0 })
    ->Unit(benchmark::kMillisecond);
} // namespace
