#pragma once

#include "ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Sets a parameter to a value in its own range the way a host does: mapped to 0..1,
// which snaps it to the 0.01 grid, and announced to the parameter's listeners.
inline void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

inline void setPlainValue (juce::AudioProcessorValueTreeState& apvts, const char* id, float plainValue)
{
    auto* parameter = apvts.getParameter (id);
    jassert (parameter != nullptr);
    setPlainValue (*parameter, plainValue);
}
