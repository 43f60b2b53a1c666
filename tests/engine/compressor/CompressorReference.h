/*
 * Models a stereo-linked compressor that processes blocks in place. The undelayed input drives a 1
 * ms peak window, a soft-knee curve in dB and an attack/release envelope; that envelope then sets
 * both a clip ceiling and a gain for the audio leaving the look-ahead lines. Call prepare before
 * process, because the rings are empty until then. Controls are plain fields read during process,
 * and the state carries over from block to block.
 */
#pragma once

// The compressor's per-sample formulas read plainly: one sample at a time, library functions,
// the sliding maximum rescanning its ring whenever the maximum leaves it. The engine must
// match it; the tests and the benchmark compare against it.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

class ReferenceCompressor
{
public:
    float attackMs = 1.0f, releaseMs = 100.0f, thresholdDb = -30.0f, ratioAmount = 0.5f;
    float chokeDb = 3.0f, outDb = 0.0f, mix = 1.0f;
    bool effectOff = false;

    // Zero or below for a ratio amount of zero or more; after a block it holds the value of the
    // last sample.
    float gainReductionDb = 0.0f;
    // process only raises these peaks, so whoever reads them must reset them to start a new
    // measurement.
    float inputPeakLeft = 0.0f, inputPeakRight = 0.0f, outputPeakLeft = 0.0f, outputPeakRight = 0.0f;

    // Ring whose size is a power of two, so a mask can do the wrapping. At 44100 Hz a 1 ms line
    // needs 46.1 slots and gets 64, with a delay of 44 samples.
    struct Line
    {
        std::vector<float> buffer;
        int mask = 0, delay = 0, writeIndex = 0;

        void prepare(float fs, float maxSeconds, float delaySeconds)
        {
            const int size = (int) std::exp2(std::ceil(std::log2(maxSeconds * fs + 2.0f)));
            buffer.assign((size_t) size, 0.0f);
            mask = size - 1;
            delay = (int) std::floor(delaySeconds * fs);
            writeIndex = 0;
        }

        float push(float x)
        {
            buffer[(size_t) writeIndex] = x;
            // Read after the write, so a delay of 0 returns x itself. A negative index wraps
            // through the mask: (0 - 44) & 63 is 20.
            const float y = buffer[(size_t) ((writeIndex - delay) & mask)];
            writeIndex = (writeIndex + 1) & mask;
            return y;
        }
    };

    struct Smoother
    {
        float coefficient = 0.0f, value = 0.0f;

        // One-pole coefficient for 100 Hz, about 0.0142 at 44100 Hz. The value restarts at 0, so
        // controls glide up from there after prepare. The 1e-18 in next keeps a decaying value out
        // of the denormal range.
        void prepare(float fs) { coefficient = std::min(std::max(6.2831855f / fs * 100.0f, 0.0f), 1.0f); value = 0.0f; }
        float next(float target) { value = ((target - value) * coefficient + value) + 1e-18f; return value; }
    };

    // detectorWindow is used as a bare ring: process writes and reads its buffer directly and
    // never calls push on it.
    Line lookAheadLeft, lookAheadRight, detectorWindow;
    Smoother makeupSmoother, thresholdSmoother, ratioSmoother;
    float runningPeak = 0.0f, sampleRate = 0.0f, envelopeDb = 0.0f;
    bool wasOff = false;

    int lookAheadSamples() const { return lookAheadLeft.delay; }

    void prepare(double fsDouble)
    {
        const float fs = (float) fsDouble;
        detectorWindow.prepare(fs, 0.01f, 0.001f);
        runningPeak = 0.0f;
        sampleRate = fs;
        lookAheadLeft.prepare(fs, 0.001f, 0.001f);
        lookAheadRight.prepare(fs, 0.001f, 0.001f);
        makeupSmoother.prepare(fs);
        thresholdSmoother.prepare(fs);
        ratioSmoother.prepare(fs);
    }

    static float cbrtTanhClip(float x, float ceiling)
    {
        return ceiling * std::cbrt(std::tanh(std::pow(x / ceiling, 3.0f)));
    }

    void process(float* const* channels, int numChannels, int numSamples)
    {
        if (numChannels <= 0 || numSamples <= 0)
            return;
        const bool stereo = numChannels == 2;
        // The detector gets no input while the effect is off, so its old peaks are dropped on
        // return. The look-ahead lines were fed throughout and keep their audio, which avoids a
        // gap.
        if (wasOff && ! effectOff)
        {
            std::fill(detectorWindow.buffer.begin(), detectorWindow.buffer.end(), 0.0f);
            runningPeak = 0.0f;
            envelopeDb = 0.0f;
        }
        wasOff = effectOff;

        if (effectOff)
        {
            gainReductionDb = 0.0f;
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = channels[0][i];
                channels[0][i] = lookAheadLeft.push(x);
                // Mono keeps the right line in step with the left one.
                const float y = lookAheadRight.push(stereo ? channels[1][i] : x);
                if (stereo)
                    channels[1][i] = y;
            }
            return;
        }

        // With threshold -30 dB and ratio amount 0.5 this is (30 - 6) * 0.5 = 12 dB, plus the
        // output gain.
        const float makeup = std::max(-6.0f - thresholdDb, 0.0f) * ratioAmount + outDb;
        // The share of the distance covered per sample: 1 ms at 44100 Hz gives 1 / 44.1. Times are
        // held to at least 0.1 ms and the result to 1, so the envelope cannot overshoot its
        // target.
        const float attackCoeff = std::min(1.0f / (std::max(attackMs * 0.001f, 0.0001f) * sampleRate), 1.0f);
        const float releaseCoeff = std::min(1.0f / (std::max(releaseMs * 0.001f, 0.0001f) * sampleRate), 1.0f);
        const int t = detectorWindow.delay;

        for (int i = 0; i < numSamples; ++i)
        {
            const float ts = thresholdSmoother.next(thresholdDb);
            const float x = channels[0][i];
            const float y = stereo ? channels[1][i] : x;
            if (std::fabs(x) > inputPeakLeft) inputPeakLeft = std::fabs(x);
            if (std::fabs(y) > inputPeakRight) inputPeakRight = std::fabs(y);

            // NaN and infinity count as silence here, because one in the running peak would spread
            // into the envelope and stay there.
            auto finiteOrZero = [](float v) { return std::isfinite(v) ? std::fabs(v) : 0.0f; };
            const float d = std::max(finiteOrZero(x), finiteOrZero(y));
            auto& w = detectorWindow;
            w.buffer[(size_t) w.writeIndex] = d;
            // The value that leaves the window with this sample. A rescan is needed only if it
            // equals the maximum, and exact comparison works because runningPeak is a copy of a
            // ring entry.
            const float u = w.buffer[(size_t) ((w.writeIndex - t) & w.mask)];
            if (d >= runningPeak)
                runningPeak = d;
            else if (u == runningPeak)
            {
                float m = 0.0f;
                for (int k = 0; k < t; ++k)
                    m = std::max(m, w.buffer[(size_t) ((w.writeIndex - k) & w.mask)]);
                runningPeak = m;
            }
            w.writeIndex = (w.writeIndex + 1) & w.mask;

            // 6.0206 dB per octave. A peak of 0 gives minus infinity, which the max on the next
            // line turns into 0.
            const float level = 6.0206f * std::log2(runningPeak);
            const float v = std::max(level - ts + 6.0f, 0.0f) * 0.16666667f;
            // Soft knee from 6 dB below to 6 dB above the threshold. At the threshold v = 1, q =
            // 0.25 and the target is 1.5 dB; from 6 dB over, q stays at 0.5 and the target is the
            // full overshoot, so 12 dB over gives 12.
            const float q = v < 2.0f ? v / 4.0f : 0.5f;
            const float target = (v - 4.0f * (q - q * q)) * 6.0f;

            const float delta = target - envelopeDb;
            envelopeDb = (delta * (delta > 0.0f ? attackCoeff : releaseCoeff) + 1e-18f) + envelopeDb;

            // 0.1660964 is log2(10) / 20, so exp2 turns dB into a linear factor: -20 dB gives 0.1.
            const float ceiling = std::exp2((ts + envelopeDb + chokeDb) * 0.1660964f);
            const float rho = ratioSmoother.next(-ratioAmount);
            gainReductionDb = rho * envelopeDb;
            const float m = makeupSmoother.next(makeup);
            const float g = std::exp2((m + rho * envelopeDb) * 0.1660964f);

            // The envelope has already seen this sample's successors, so the gain starts to move
            // before a peak comes out of the line.
            const float dl = lookAheadLeft.push(x);
            const float dr = lookAheadRight.push(y);
            const float outL = dl * (1.0f - mix) + cbrtTanhClip(dl, ceiling) * g * mix;
            const float outR = dr * (1.0f - mix) + cbrtTanhClip(dr, ceiling) * g * mix;
            if (stereo)
            {
                channels[0][i] = outL;
                channels[1][i] = outR;
                if (std::fabs(outL) > outputPeakLeft) outputPeakLeft = std::fabs(outL);
                if (std::fabs(outR) > outputPeakRight) outputPeakRight = std::fabs(outR);
            }
            else
            {
                // In mono both lines were fed the same samples, so outL equals outR and the
                // average changes nothing.
                channels[0][i] = (outL + outR) * 0.5f;
                if (std::fabs(outL) > outputPeakLeft) outputPeakLeft = std::fabs(outL);
                if (std::fabs(outL) > outputPeakRight) outputPeakRight = std::fabs(outL);
            }
        }
    }
};
