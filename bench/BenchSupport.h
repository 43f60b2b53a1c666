#pragma once

// What the engine benchmarks share: a test signal, the per-frame counter and the flush-to-zero
// switch the processors set in processBlock.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
    #include <xmmintrin.h>
    #define VORNEL_BENCH_HAS_MXCSR 1
#endif

namespace bench_support
{
// Noise plus a sine, at the given gain.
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

// Flush-to-zero and denormals-are-zero, set for the scope.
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

// Two seconds of noise played round through the engine, each block copied in so that feedback
// paths see real audio; the tank or lines are filled first, then the blocks are timed.
template <typename Engine>
void timeRunningEngine(benchmark::State& state, Engine& engine, double fs, int blockSize)
{
    const auto block = static_cast<size_t>(blockSize);
    const size_t length = static_cast<size_t>(fs * 2.0) / block * block;
    const auto sourceL = makeNoise(length, 1u, 0.7f), sourceR = makeNoise(length, 2u, 0.7f);
    std::vector<float> left(block), right(block);
    float* channels[2] = { left.data(), right.data() };
    auto play = [&](size_t pos) {
        std::memcpy(left.data(), &sourceL[pos], sizeof(float) * block);
        std::memcpy(right.data(), &sourceR[pos], sizeof(float) * block);
        engine.process(channels, 2, blockSize);
    };

    for (size_t pos = 0; pos < length; pos += block)
        play(pos);

    size_t pos = 0;
    for (auto _ : state)
    {
        play(pos);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
        pos += block;
        if (pos >= length)
            pos = 0;
    }
    setFrameCounter(state, blockSize);
}

// One iteration: a fresh engine set up by setUp, one second of loud audio (not timed), then a
// minute of silence (timed) while every state decays towards zero.
template <typename Engine, typename SetUp>
void timeSilentTail(benchmark::State& state, SetUp&& setUp, double fs, int blockSize)
{
    const auto block = static_cast<size_t>(blockSize);
    const auto loudL = makeNoise(block, 3u, 1.0f), loudR = makeNoise(block, 4u, 1.0f);
    std::vector<float> left(block), right(block);
    float* channels[2] = { left.data(), right.data() };
    const int loudBlocks = static_cast<int>(fs) / blockSize;
    const int silentBlocks = static_cast<int>(fs * 60.0) / blockSize;

    for (auto _ : state)
    {
        state.PauseTiming();
        Engine engine;
        setUp(engine);
        for (int b = 0; b < loudBlocks; ++b)
        {
            std::memcpy(left.data(), loudL.data(), sizeof(float) * block);
            std::memcpy(right.data(), loudR.data(), sizeof(float) * block);
            engine.process(channels, 2, blockSize);
        }
        state.ResumeTiming();

        for (int b = 0; b < silentBlocks; ++b)
        {
            std::memset(left.data(), 0, sizeof(float) * block);
            std::memset(right.data(), 0, sizeof(float) * block);
            engine.process(channels, 2, blockSize);
            benchmark::DoNotOptimize(left.data());
            benchmark::ClobberMemory();
        }
    }
    setFrameCounter(state, static_cast<double>(silentBlocks) * blockSize);
}
} // namespace bench_support
