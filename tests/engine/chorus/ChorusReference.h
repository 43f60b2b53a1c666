/*
 * Runs a stereo chorus in place on the caller's buffers. For each sample, one LFO value sets both
 * delay times, then each channel passes through emphasis, filtering, delay and de-emphasis before
 * a shared smoothed mix blends it with the dry input. Filters, smoothers, LFO and feedback keep
 * their state between process calls, so splitting audio into blocks continues the same signal.
 * Parameters are plain fields read when process starts or as it runs.
 */
#pragma once

// A deliberately plain, one-sample-at-a-time chorus built only from the scalar DSP blocks, in
// the order the engine's algorithm is defined. The engine computes its two voices as pairs; the
// tests hold its output bit for bit against this model.

#include "shared/dsp/DspBlocks.h"

#include <cmath>

struct ChorusReference
{
    // Parameters as the engine's copies hold them.
    float timeMs = 3.7f;
    float rateHz = 0.625f;
    float depth = 0.00667f;
    float feedback = 0.0f;
    float mix = 0.005f;
    bool stereo = true;
    int numInputChannels = 2;

    float ledValue = 0.0f;
    // Running maxima of absolute values: process only raises them, and prepare leaves them alone,
    // so a caller wanting a fresh measurement must zero them.
    float peaks[4] = {}; // input left, input right, output left, output right
    float feedbackSample[2] = {};
    float fs = 44100.0f;

    vornel::dsp::DelayLine delayLine[2];
    vornel::dsp::OnePoleFilter feedbackHighPass[2], inputHighPass[2], outputHighPass[2];
    vornel::dsp::StateVariableFilter inputBandLimit[2], outputBandLimit[2];
    vornel::dsp::ShelvingFilter preEmphasis[2], deEmphasis[2];
    vornel::dsp::ParameterSmoother delaySmoother[2], mixSmoother;
    vornel::dsp::TriangleLfo lfo;

    ChorusReference() { prepare(44100.0f); }

    void prepare(float sampleRate)
    {
        fs = sampleRate;
        for (int c = 0; c < 2; ++c)
        {
            delayLine[c].prepare(fs, 0.05f);
            feedbackHighPass[c].prepare(fs, 222.0f);
            inputHighPass[c].prepare(fs, 48.0f);
            outputHighPass[c].prepare(fs, 48.0f);
            inputBandLimit[c].prepare(fs, 6600.0f, 0.292886f);
            outputBandLimit[c].prepare(fs, 6600.0f, 0.292886f);
            // The two shelves are set as inverses: 2.3713686 * 0.42169738 and (1 + 4.6233892) * (1
            // - 0.82217133) both come to about 1. Change them together.
            preEmphasis[c].prepare(fs, 900.0f, 2.3713686f, 4.6233892f);
            deEmphasis[c].prepare(fs, 900.0f, 0.42169738f, -0.82217133f);
            delaySmoother[c].prepare(fs, 25.0f);
        }
        mixSmoother.prepare(fs, 25.0f);
        lfo.prepare(fs);
    }

    static void raise(float& peak, float v)
    {
        if (v > peak)
            peak = v;
    }

    void process(float* const* channels, int numChannels, int numSamples)
    {
        const float base = timeMs * 0.001f;
        // Depth is a fraction of the base delay, so the sweep scales with timeMs: 3.7 ms at
        // 0.00667 moves about 0.025 ms either way when tri reaches 1 or -1.
        const float depthSeconds = depth * base;
        const float sign = stereo ? -1.0f : 1.0f;
        const float m = feedback;
        // Odd-symmetric curve that keeps the sign and flattens towards full scale: 0.5 gives 0.75,
        // -0.5 gives -0.75, and 1 gives 1.
        const float feedbackGain = 2.0f * m - std::fabs(m) * m;
        lfo.setRate(rateHz);

        for (int i = 0; i < numSamples; ++i)
        {
            const float tri = lfo.next();
            ledValue = (tri + 1.0f) * 0.5f;
            delayLine[0].setDelay(delaySmoother[0].next(tri * depthSeconds + base));
            delayLine[1].setDelay(delaySmoother[1].next(tri * depthSeconds * sign + base));

            // Both inputs are copied before any output is written, because the buffers are
            // overwritten in place. Mono input feeds both voices.
            const float x[2] = { channels[0][i],
                                 (numChannels >= 2 && numInputChannels >= 2) ? channels[1][i] : channels[0][i] };
            raise(peaks[0], std::fabs(x[0]));
            raise(peaks[1], std::fabs(x[1]));

            float d[2];
            for (int c = 0; c < 2; ++c)
            {
                const float e = preEmphasis[c].process(x[c]);
                const float u = e + feedbackSample[c];
                // High-pass by subtraction: the filter's output is removed from its own input.
                const float h = u - inputHighPass[c].process(u);
                const float b = inputBandLimit[c].process(h).lp;
                const float y = delayLine[c].writeAndRead(b);
                const float hOut = y - outputHighPass[c].process(y);
                const float wet = outputBandLimit[c].process(hOut).lp;
                const float f = wet - feedbackHighPass[c].process(wet);
                // Stored for the next sample's input sum, closing the loop one sample late on top
                // of the delay line. The tiny offset keeps a silent loop from decaying into slow
                // denormal values.
                feedbackSample[c] = vornel::dsp::padeTanh(f * feedbackGain) + 1e-18f;
                d[c] = deEmphasis[c].process(wet);
            }

            // Advanced once per sample, outside the channel loop, so both sides share identical
            // gains.
            const auto gains = vornel::dsp::sCurveMix(mixSmoother.next(mix));
            const float outL = x[0] * gains.dryGain + d[0] * gains.wetGain;
            const float outR = x[1] * gains.dryGain + d[1] * gains.wetGain;
            if (numChannels == 2)
            {
                channels[0][i] = outL;
                channels[1][i] = outR;
                raise(peaks[2], std::fabs(outL));
                raise(peaks[3], std::fabs(outR));
            }
            else
            {
                const float mono = (outL + outR) * 0.5f;
                channels[0][i] = mono;
                raise(peaks[2], std::fabs(mono));
                raise(peaks[3], std::fabs(mono));
            }
        }
    }
};
