#pragma once

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string_view>

// The parameter ids as saved in state files and seen by hosts. They differ from the
// display names on purpose; changing one would break every saved session.
namespace ParameterIds
{
inline constexpr const char* drive = "dissl";
inline constexpr const char* input = "amp";
inline constexpr const char* output = "make";
inline constexpr const char* fm = "d3";
inline constexpr const char* algo = "button";
inline constexpr const char* bypass = "bypass";
} // namespace ParameterIds

// One row per parameter, in the order hosts see them. Everything that describes the
// parameters to the outside (the processor's layout, the LV2 metadata, the tools)
// reads this table. Kept free of JUCE so build-time generators can use it.
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, defaultValue;
    // Algo and Bypass: switches that the editor drives to exactly 0 or 1.
    bool isSwitch;
};

inline constexpr float parameterStep = 0.01f;

inline constexpr std::array<ParameterRow, 6> parameterTable {{
    {ParameterIds::drive, "Drive", 1.0f, 10.0f, 1.0f, false},
    {ParameterIds::input, "Input", 0.0f, 1.75f, 0.88f, false},
    {ParameterIds::output, "Output", 0.0f, 1.0f, 1.0f, false},
    {ParameterIds::fm, "FM", 1.0f, 18.0f, 1.0f, false},
    {ParameterIds::algo, "Algo", 0.0f, 1.0f, 0.0f, true},
    {ParameterIds::bypass, "Bypass", 0.0f, 1.0f, 0.0f, true},
}};

inline constexpr std::size_t numParameters = parameterTable.size();

// The table's row for a parameter id.
constexpr const ParameterRow& parameterRow (std::string_view id)
{
    for (const auto& row : parameterTable)
        if (id == row.id)
            return row;
    throw std::out_of_range ("no such parameter");
}
