// Cost of the Vornel Delay engine per stereo frame, each case beside the previous implementation:
// every delay type at short, middle and long Times with and without Spin, the rates and block
// sizes, the costliest bucket-brigade settings, and a long silent tail.
#include "plugins/delay/engine/DelayEngine.h"
#include "tests/engine/delay/previous/PreviousDelayEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Setting
{
    int delayType;  // "TapeMode" value: 0 tape, 1 to 6 bucket-brigade 1024 to 32768 stages
    float timeMs;
    float spinPercent;
};

template <typename Engine>
std::unique_ptr<Engine> makeEngine(double sampleRate, const Setting& s)
{
    auto engine = std::make_unique<Engine>();
    engine->prepare(sampleRate);
    engine->setSync(0.0f);
    engine->setTime(s.timeMs);
    engine->setSpin(s.spinPercent);
    engine->setFeedback(56.0f);
    engine->setMix(50.0f);
    engine->setTone(64.0f);
    engine->setPingPong(0.0f);
    engine->setDelayType(s.delayType);
    return engine;
}

// Shown as seconds per stereo frame ("51.2n" is 51.2 ns).
void reportTimePerFrame(benchmark::State& state, int block)
{
    state.counters["ns_per_frame"] =
        benchmark::Counter(block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::vector<float> noise(int frames, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> v(static_cast<size_t>(frames));
    for (auto& x : v)
        x = dist(rng);
    return v;
}

// Runs the engine on stereo noise, one block per iteration (after one second of warm-up), and
// reports the time per stereo frame.
template <typename Engine>
void signalCase(benchmark::State& state, double sampleRate, int block, Setting setting)
{
    auto engine = makeEngine<Engine>(sampleRate, setting);
    const auto sourceL = noise(block, 1), sourceR = noise(block, 2);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    float* channels[] { left.data(), right.data() };
    const size_t bytes = sizeof(float) * static_cast<size_t>(block);

    for (int b = 0; b < static_cast<int>(sampleRate) / block; ++b)
    {
        std::memcpy(left.data(), sourceL.data(), bytes);
        std::memcpy(right.data(), sourceR.data(), bytes);
        engine->process(channels, 2, block);
    }

    for (auto _ : state)
    {
        std::memcpy(left.data(), sourceL.data(), bytes);
        std::memcpy(right.data(), sourceR.data(), bytes);
        engine->process(channels, 2, block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    reportTimePerFrame(state, block);
}

// One second of noise, then a minute of silence through the ringing feedback loop: the
// iterations together cover the whole minute, so the deep tail is measured, not its start.
template <typename Engine>
void silentTailCase(benchmark::State& state, double sampleRate, int block, Setting setting)
{
    auto engine = makeEngine<Engine>(sampleRate, setting);
    const auto sourceL = noise(block, 1), sourceR = noise(block, 2);
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    float* channels[] { left.data(), right.data() };
    const size_t bytes = sizeof(float) * static_cast<size_t>(block);

    for (int b = 0; b < static_cast<int>(sampleRate) / block; ++b)
    {
        std::memcpy(left.data(), sourceL.data(), bytes);
        std::memcpy(right.data(), sourceR.data(), bytes);
        engine->process(channels, 2, block);
    }

    for (auto _ : state)
    {
        std::memset(left.data(), 0, bytes);
        std::memset(right.data(), 0, bytes);
        engine->process(channels, 2, block);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    reportTimePerFrame(state, block);
}

const char* const kTypeNames[] { "tape", "bbd1024", "bbd2048", "bbd4096", "bbd8192", "bbd16384", "bbd32768" };

std::string settingName(const Setting& s)
{
    return std::string(kTypeNames[s.delayType]) + "/time:" + std::to_string(static_cast<int>(s.timeMs))
           + "/spin:" + std::to_string(static_cast<int>(s.spinPercent));
}

template <typename Case>
void registerPair(const std::string& name, Case engineCase, Case previousCase, double fs, int block, Setting s,
                  int64_t iterations = 0)
{
    auto* a = benchmark::RegisterBenchmark((name + "/engine").c_str(), engineCase, fs, block, s);
    auto* b = benchmark::RegisterBenchmark((name + "/previous").c_str(), previousCase, fs, block, s);
    if (iterations > 0)
    {
        a->Iterations(iterations);
        b->Iterations(iterations);
    }
}

int64_t minuteOfBlocks(double sampleRate, int block) { return static_cast<int64_t>(std::ceil(60.0 * sampleRate / block)); }

const bool registered = [] {
    // The defaults, the cheapest and the costliest bucket-brigade settings at every rate and block size.
    const Setting perRate[] { { 0, 500.0f, 0.0f }, { 1, 500.0f, 0.0f }, { 6, 10.0f, 100.0f } };
    for (const Setting& s : perRate)
        for (int fs : { 44100, 48000, 96000 })
            for (int block : { 64, 512 })
                if (fs != 48000 || block != 512) // the sweep below has those
                    registerPair("delay/" + settingName(s) + "/" + std::to_string(fs) + "/" + std::to_string(block),
                                 signalCase<DelayEngine>, signalCase<previous::DelayEngine>, fs, block, s);
    // Every type at the shortest, a middle and the longest Time, without and with Spin.
    for (int type = 0; type <= 6; ++type)
        for (float timeMs : { 10.0f, 100.0f, 500.0f, 4000.0f })
            for (float spin : { 0.0f, 100.0f })
            {
                const Setting s { type, timeMs, spin };
                registerPair("delay/" + settingName(s) + "/48000/512", signalCase<DelayEngine>,
                             signalCase<previous::DelayEngine>, 48000, 512, s);
            }
    // The costliest bucket-brigade settings of sweeps over every type, Time and rate: the
    // longest stage counts just longer than the switch to tick records, where a sample writes
    // the most ticks to the buckets, with and without Spin. The first three at each rate are the
    // worst for a switch at 28 ticks a sample, the others for the switch at 14.
    const std::pair<int, Setting> worst[] {
        { 44100, { 6, 30.0f, 100.0f } }, { 44100, { 5, 16.0f, 100.0f } }, { 44100, { 6, 28.0f, 0.0f } },
        { 44100, { 6, 56.0f, 100.0f } }, { 44100, { 6, 49.0f, 0.0f } },
        { 48000, { 6, 28.0f, 100.0f } }, { 48000, { 5, 15.0f, 100.0f } }, { 48000, { 6, 26.0f, 0.0f } },
        { 48000, { 6, 52.0f, 100.0f } }, { 48000, { 5, 27.0f, 100.0f } },
        { 96000, { 6, 15.0f, 100.0f } }, { 96000, { 5, 10.0f, 100.0f } }, { 96000, { 6, 13.0f, 0.0f } },
        { 96000, { 6, 27.0f, 100.0f } }, { 96000, { 6, 25.0f, 0.0f } },
    };
    for (const auto& [fs, s] : worst)
        for (int block : { 64, 512 })
            registerPair("delay/" + settingName(s) + "/" + std::to_string(fs) + "/" + std::to_string(block),
                         signalCase<DelayEngine>, signalCase<previous::DelayEngine>, fs, block, s);
    // Below the Time range: the line's 5 ms floor, the most ticks a sample can have.
    registerPair("delay/bbd32768/time:5/spin:0/44100/512", signalCase<DelayEngine>, signalCase<previous::DelayEngine>,
                 44100, 512, { 6, 5.0f, 0.0f });
    for (const Setting& s : { Setting { 0, 500.0f, 0.0f }, Setting { 6, 5.0f, 0.0f } })
        registerPair("delay/tail_minute/" + settingName(s) + "/48000/512", silentTailCase<DelayEngine>,
                     silentTailCase<previous::DelayEngine>, 48000, 512, s, minuteOfBlocks(48000, 512));
    return true;
}();
} // namespace
