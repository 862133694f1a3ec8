#pragma once

#include "helpers/Reference.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The knob values of a render: the defaults unless set.
struct Values
{
    float drive = 1.0f, input = 0.88f, output = 1.0f, fm = 1.0f;
    bool algo2 = false, bypass = false;
};

// What the processor must produce: each block takes one step of the linear ramps from
// 0 to the knob values (0.5 ms long: 24 steps at 48 kHz), and bypass leaves samples as
// they are. Without `ramp` the knobs are at their values from the first block, as
// after a start-up ramp run over silence.
inline juce::AudioBuffer<float> expectedRender (
    const juce::AudioBuffer<float>& in, const Values& v, int blockSize, double sampleRate = 48000.0, bool ramp = true)
{
    juce::SmoothedValue<float> drive, input, output, fm;
    for (auto* s : {&drive, &input, &output, &fm})
        s->reset (sampleRate, ramp ? 0.0005 : 0.0);
    drive.setTargetValue (v.drive);
    input.setTargetValue (v.input);
    output.setTargetValue (v.output);
    fm.setTargetValue (v.fm);

    auto out = in;
    for (int start = 0; start < in.getNumSamples(); start += blockSize)
    {
        const float d = drive.getNextValue(), a = input.getNextValue(), o = output.getNextValue(),
                    f = fm.getNextValue();
        for (int c = 0; c < in.getNumChannels() && !v.bypass; ++c)
            for (int n = start; n < std::min (start + blockSize, in.getNumSamples()); ++n)
                out.setSample (c, n, reference (in.getSample (c, n), d, a, o, f, v.algo2));
    }
    return out;
}
