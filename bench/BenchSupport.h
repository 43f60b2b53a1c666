#pragma once

// What the engine benchmarks share: a test signal, the per-frame counter and flush-to-zero.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
    #include <xmmintrin.h>
    #define VORNEL_BENCH_HAS_MXCSR 1
#endif

namespace bench_support
{
// Noise plus a slow sine, at the given gain.
inline std::vector<float> makeNoise(size_t n, uint32_t seed, float gain)
{
    std::vector<float> v(n);
    double phase = 0.0;
    for (auto& x : v)
    {
        seed = seed * 1664525u + 1013904223u;
        phase += 0.021;
        x = gain * (0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) + 0.5f * static_cast<float>(std::sin(phase)));
    }
    return v;
}

inline void setFrameCounter(benchmark::State& state, double framesPerIteration)
{
    // Seconds per frame; the console shows it with an SI prefix (e.g. "21.3n" for 21.3 ns).
    state.counters["ns_per_frame"] = benchmark::Counter(framesPerIteration, benchmark::Counter::kIsIterationInvariantRate
                                                                               | benchmark::Counter::kInvert);
}

// Flush-to-zero and denormals-are-zero, set for the scope (the processor sets them in processBlock).
struct ScopedFlushToZero
{
    explicit ScopedFlushToZero(bool enable)
    {
#if VORNEL_BENCH_HAS_MXCSR
        saved = _mm_getcsr();
        _mm_setcsr(enable ? (saved | 0x8040u) : (saved & ~0x8040u));
#else
        (void) enable;
#endif
    }
    ~ScopedFlushToZero()
    {
#if VORNEL_BENCH_HAS_MXCSR
        _mm_setcsr(saved);
#endif
    }
    unsigned saved = 0;
};
} // namespace bench_support
