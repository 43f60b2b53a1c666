// Cost of the compressor per stereo frame, against the plain per-sample reading of its formulas.
// Signals: noise, and a slowly decaying envelope, which makes the detector's maximum leave the
// window at every sample (the worst case of a rescanning sliding maximum).

#include "plugins/compressor/engine/CompressorEngine.h"
#include "tests/engine/compressor/CompressorReference.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr int kBlock = 512;
constexpr int kSignalSeconds = 2;

enum Signal
{
    noise = 0,
    decayingEnvelope = 1
};

struct StereoSignal
{
    std::vector<float> left, right;
};

StereoSignal makeSignal(int kind, double sampleRate)
{
    const size_t length = (size_t) (sampleRate * kSignalSeconds);
    StereoSignal s { std::vector<float>(length), std::vector<float>(length) };
    std::mt19937 rng(7);
    std::normal_distribution<float> gauss(0.0f, 0.25f);
    for (size_t i = 0; i < length; ++i)
    {
        if (kind == noise)
        {
            s.left[i] = gauss(rng);
            s.right[i] = gauss(rng);
        }
        else
        {
            // Strictly falling |x| over the whole signal: 1 down to 1e-2 (-40 dB).
            const float level = std::exp(-4.6f * (float) i / (float) length);
            s.left[i] = level;
            s.right[i] = -0.9f * level;
        }
    }
    return s;
}

template <typename Compressor>
void configure(Compressor& c)
{
    c.attackMs = 1.0f;
    c.releaseMs = 100.0f;
    c.thresholdDb = -30.0f;
    c.ratioAmount = 0.75f;
    c.chokeDb = 3.0f;
    c.outDb = 0.0f;
    c.mix = 1.0f;
    c.effectOff = false;
}

template <typename Compressor>
void runCompressor(benchmark::State& state)
{
    const double sampleRate = (double) state.range(0);
    const StereoSignal signal = makeSignal((int) state.range(1), sampleRate);
    Compressor compressor;
    configure(compressor);
    compressor.prepare(sampleRate);

    std::vector<float> left(kBlock), right(kBlock);
    float* channels[2] = { left.data(), right.data() };
    size_t position = 0;
    const size_t length = signal.left.size();
    for (auto _ : state)
    {
        if (position + kBlock > length)
            position = 0;
        std::copy_n(signal.left.begin() + (long) position, kBlock, left.begin());
        std::copy_n(signal.right.begin() + (long) position, kBlock, right.begin());
        position += kBlock;
        compressor.process(channels, 2, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    // Seconds per stereo frame: printed with an SI prefix, "40n" is 40 ns.
    state.counters["ns_per_frame"] = benchmark::Counter(
        (double) kBlock, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void engine(benchmark::State& state) { runCompressor<CompressorEngine>(state); }
void reference(benchmark::State& state) { runCompressor<ReferenceCompressor>(state); }

void rates(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "rate", "signal" });
    for (int rate : { 44100, 48000, 96000 })
        for (int kind : { noise, decayingEnvelope })
            b->Args({ rate, kind });
}
} // namespace

BENCHMARK(engine)->Apply(rates);
BENCHMARK(reference)->Apply(rates);
