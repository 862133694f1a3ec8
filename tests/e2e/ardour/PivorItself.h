#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Pivor's own processor, for what the checker cannot work out from the formulas alone:
// oversampling, a setting of the instance that hosts keep only inside the plug-in's
// state, and whose filters no independent copy here reproduces.
namespace PivorItself
{
// The delay that the factor's filters add, in samples at the host's rate.
int latencyOf (int oversampling);

// What Pivor plays for a stereo input at these plain values (in host order: Drive,
// Input, Output, FM, Algo, Bypass), run in blocks of blockSize at
// 48 kHz once its knobs have settled; sample n of the result belongs to input sample
// n - latencyOf (oversampling).
juce::AudioBuffer<float>
output (const float (&plain)[6], int oversampling, const juce::AudioBuffer<float>& input, int blockSize);
} // namespace PivorItself
