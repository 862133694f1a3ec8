#pragma once

#include "dsp/Oversampling.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

// The factory presets: starting points from a warm saturation to a hard fold, each a
// name, the six parameters and the oversampling it plays at. Where oversampling lets
// the filters give back peaks above the curves' (up to 8 dB, higher FM more), Output
// is set so that a full-scale sine of any frequency stays about 1 dB below full scale.
// Everything that lists the presets (the panel's menu, the LV2 bundle's presets,
// pivor-render) reads this table; the factor "When rendering" is the user's and stays.
// Kept free of JUCE so build-time generators can use it.
struct Preset
{
    const char* name;
    // In the parameter table's order: Drive, Input, Output, FM, Algo, Bypass.
    std::array<float, numParameters> values;
    int oversampling;
    Oversampling::FilterKind filters;
};

namespace PresetList
{
using Oversampling::FilterKind;
inline constexpr auto linear = FilterKind::linearPhase, lowLatency = FilterKind::lowLatency;

inline constexpr std::array<Preset, 10> factory {{
    // Both curves gently: a soft sine into a mild tanh, at the host's rate.
    {"Warm Saturation", {2.0f, 0.45f, 1.0f, 1.0f, 0.0f, 0.0f}, 1, linear},
    {"Tape Push", {2.5f, 0.7f, 1.0f, 1.0f, 1.0f, 0.0f}, 1, linear},
    {"Crunch", {4.0f, 0.8f, 0.58f, 1.0f, 0.0f, 0.0f}, 2, linear},
    {"Fuzz Wall", {10.0f, 1.5f, 0.55f, 1.0f, 0.0f, 0.0f}, 4, linear},
    {"Soft Fold", {1.5f, 0.88f, 0.73f, 2.0f, 0.0f, 0.0f}, 4, linear},
    {"Bell Fold", {3.0f, 0.7f, 0.88f, 4.0f, 1.0f, 0.0f}, 8, linear},
    {"Octave Grit", {5.0f, 0.6f, 0.54f, 3.0f, 1.0f, 0.0f}, 4, lowLatency},
    {"Hard Fold", {6.0f, 1.2f, 0.57f, 8.0f, 0.0f, 0.0f}, 8, linear},
    {"Metal Foldback", {8.0f, 1.0f, 0.47f, 12.0f, 1.0f, 0.0f}, 16, lowLatency},
    // The sine at its fastest on a quiet input: a shortwave whine.
    {"Broken Radio", {3.0f, 0.4f, 0.36f, 18.0f, 0.0f, 0.0f}, 8, lowLatency},
}};

// The preset of that name, ignoring case, or null.
inline const Preset* named (std::string_view name)
{
    for (const auto& preset : factory)
    {
        const std::string_view own (preset.name);
        if (own.size() == name.size() &&
            std::equal (own.begin(),
                        own.end(),
                        name.begin(),
                        [] (char a, char b)
                        { return std::tolower ((unsigned char) a) == std::tolower ((unsigned char) b); }))
            return &preset;
    }
    return nullptr;
}
} // namespace PresetList
