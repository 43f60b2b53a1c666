// Cost of the compressor per stereo frame, each case beside the previous implementation and the
// plain per-sample reading of its formulas.
// Signals: noise, and a slowly decaying envelope, which makes the detector's maximum leave the
// window at every sample (the worst case of a rescanning sliding maximum).

#include "plugins/compressor/engine/CompressorEngine.h"
#include "tests/engine/compressor/CompressorReference.h"
#include "tests/engine/compressor/previous/PreviousCompressorEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace
{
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
void runCompressor(benchmark::State& state, double sampleRate, int block, int kind)
{
    const StereoSignal signal = makeSignal(kind, sampleRate);
    Compressor compressor;
    configure(compressor);
    compressor.prepare(sampleRate);

    std::vector<float> left((size_t) block), right((size_t) block);
    float* channels[2] = { left.data(), right.data() };
    size_t position = 0;
    const size_t length = signal.left.size();
    for (auto _ : state)
    {
        if (position + (size_t) block > length)
            position = 0;
        std::copy_n(signal.left.begin() + (long) position, block, left.begin());
        std::copy_n(signal.right.begin() + (long) position, block, right.begin());
        position += (size_t) block;
        compressor.process(channels, 2, block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    // Seconds per stereo frame: printed with an SI prefix, "40n" is 40 ns.
    state.counters["ns_per_frame"] = benchmark::Counter(
        (double) block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Each case as engine, previous and formulas rows next to each other.
const bool registered = [] {
    for (int rate : { 44100, 48000, 96000 })
        for (int block : { 64, 512 })
            for (int kind : { noise, decayingEnvelope })
            {
                const std::string name = "compressor/" + std::string(kind == noise ? "noise" : "decaying") + "/"
                                         + std::to_string(rate) + "/" + std::to_string(block) + "/";
                benchmark::RegisterBenchmark((name + "engine").c_str(), runCompressor<CompressorEngine>, rate, block, kind);
                benchmark::RegisterBenchmark((name + "previous").c_str(), runCompressor<PreviousCompressorEngine>, rate,
                                             block, kind);
                benchmark::RegisterBenchmark((name + "formulas").c_str(), runCompressor<ReferenceCompressor>, rate, block,
                                             kind);
            }
    return true;
}();
} // namespace
