// Cost of ModulationEngine::process per stereo frame in each mode. The target is under 40 ns per
// frame at 48 kHz in every mode. Figures are printed (ns_per_frame), never checked.

#include "plugins/plivane/engine/ModulationEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
    #include <xmmintrin.h>
    #define VORNEL_BENCH_HAS_MXCSR 1
#endif

namespace
{
std::vector<float> makeSignal(size_t n, uint32_t seed)
{
    std::vector<float> v(n);
    double phase = 0.0;
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        phase += 0.021;
        x = 0.35f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) + 0.35f * static_cast<float>(std::sin(phase));
    }
    return v;
}

// args: sample rate, block size, mode (0 OFF, 1 CHORUS, 2 ENSEMBLE, 3 TREMOLO)
void BM_PlivaneMode(benchmark::State& state)
{
    const float fs = static_cast<float>(state.range(0));
    const int blockSize = static_cast<int>(state.range(1));
#if VORNEL_BENCH_HAS_MXCSR
    // The processor runs with flush-to-zero and denormals-are-zero.
    const unsigned savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | 0x8040u);
#endif

    ModulationEngine engine;
    engine.prepare(fs);
    engine.depth = 2.0f;
    engine.rate = 2.0f;
    engine.mode = static_cast<float>(state.range(2));
    engine.stereo = 0.77f;
    engine.mix = 0.7f;

    const size_t block = static_cast<size_t>(blockSize);
    const size_t length = static_cast<size_t>(fs) / block * block;
    const auto sourceL = makeSignal(length, 1u), sourceR = makeSignal(length, 2u);
    std::vector<float> left(block), right(block);
    float* channels[2] = { left.data(), right.data() };

    size_t pos = 0;
    for (auto _ : state)
    {
        std::memcpy(left.data(), &sourceL[pos], sizeof(float) * block);
        std::memcpy(right.data(), &sourceR[pos], sizeof(float) * block);
        engine.process(channels, 2, blockSize);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
        pos += block;
        if (pos >= length)
            pos = 0;
    }
    // Seconds per frame; the console shows it with an SI prefix (e.g. "21.3n" for 21.3 ns).
    state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(blockSize),
                                                        benchmark::Counter::kIsIterationInvariantRate
                                                            | benchmark::Counter::kInvert);
#if VORNEL_BENCH_HAS_MXCSR
    _mm_setcsr(savedCsr);
#endif
}

void modeArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "fs", "block", "mode" });
    for (int fs : { 44100, 48000, 96000 })
        for (int block : { 64, 512 })
            for (int mode = 0; mode < 4; ++mode)
                b->Args({ fs, block, mode });
}

BENCHMARK(BM_PlivaneMode)->Apply(modeArguments);
} // namespace
