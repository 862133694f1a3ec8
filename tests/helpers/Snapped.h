#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What the plug-in makes of a value set through its parameter: mapped to 0..1 and
// back, snapped to the 0.01 grid in float arithmetic (so 1.2 becomes 1.19999993f).
inline float snapped (float minimum, float maximum, float plain)
{
    const juce::NormalisableRange<float> range (minimum, maximum, 0.01f);
    return range.convertFrom0to1 (range.convertTo0to1 (plain));
}
