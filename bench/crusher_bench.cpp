// Cost of the crusher per stereo frame: at its defaults, and at the lowest Sample Rate with both
// filter shifts swapping between their ends every block, so the smoothed cutoffs never settle
// and the filters keep moving to other table rows.

#include "plugins/crusher/engine/CrusherEngine.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
enum Setting
{
    defaults = 0,
    lowestRateShiftsAtEnds = 1
};

void crusher(benchmark::State& state)
{
    const double sampleRate = (double) state.range(0);
    const int block = (int) state.range(1);
    vornel::crusher::CrusherEngine e;
    e.bias = 0.0f;
    e.bits = 16.0f;
    e.dither = 0.0f;
    e.mix = 1.0f;
    e.bypassed = false;
    if (state.range(2) == lowestRateShiftsAtEnds)
    {
        e.rate = 44.1f;
        e.inputFilterShift = -60.0f;
        e.outputFilterShift = 60.0f;
    }
    else
    {
        e.rate = 44100.0f;
        e.inputFilterShift = 0.0f;
        e.outputFilterShift = 0.0f;
    }
    e.prepare(sampleRate);

    const size_t length = (size_t) sampleRate;
    std::vector<float> signalLeft(length), signalRight(length);
    std::mt19937 rng(3);
    std::normal_distribution<float> gauss(0.0f, 0.25f);
    for (size_t i = 0; i < length; ++i)
    {
        signalLeft[i] = gauss(rng);
        signalRight[i] = gauss(rng);
    }

    std::vector<float> left((size_t) block), right((size_t) block);
    float* channels[2] = { left.data(), right.data() };
    size_t position = 0;
    bool swapped = false;
    for (auto _ : state)
    {
        if (state.range(2) == lowestRateShiftsAtEnds)
        {
            swapped = ! swapped;
            e.inputFilterShift = swapped ? 60.0f : -60.0f;
            e.outputFilterShift = swapped ? -60.0f : 60.0f;
        }
        if (position + (size_t) block > length)
            position = 0;
        std::copy_n(signalLeft.begin() + (long) position, block, left.begin());
        std::copy_n(signalRight.begin() + (long) position, block, right.begin());
        position += (size_t) block;
        e.process(channels, 2, block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    // Seconds per stereo frame: printed with an SI prefix, "40n" is 40 ns.
    state.counters["ns_per_frame"] = benchmark::Counter(
        (double) block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void settings(benchmark::internal::Benchmark* b)
{
    b->ArgNames({ "rate", "block", "setting" });
    for (int rate : { 44100, 48000, 96000 })
        for (int block : { 64, 512 })
            for (int setting : { defaults, lowestRateShiftsAtEnds })
                b->Args({ rate, block, setting });
}
} // namespace

BENCHMARK(crusher)->Apply(settings);
