#pragma once

#include <array>
#include <cmath>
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

// The value a parameter plays once it is set to `value` (finite): what the processor's
// parameters make of it, with their linear range and parameterStep interval. A value is
// snapped to a whole number of steps from the minimum and kept within the range, then
// mapped to 0..1 and back, twice over (once as the parameter takes it, once as the
// parameter tree reads it back), each step rounded to single precision. So 1.2 plays
// as 1.19999993f. The LV2 plays its ports' values through this, to play what the
// processor plays.
namespace ParameterSteps
{
inline float limited (float low, float high, float v) noexcept { return v < low ? low : (high < v ? high : v); }

inline float snap (const ParameterRow& row, float v) noexcept
{
    const float start = row.minimum, end = row.maximum;
    v = start + parameterStep * std::floor ((v - start) / parameterStep + 0.5f);
    return (v <= start || end <= start) ? start : (v >= end ? end : v);
}

inline float toNormalised (const ParameterRow& row, float v) noexcept
{
    return limited (0.0f, 1.0f, (snap (row, v) - row.minimum) / (row.maximum - row.minimum));
}

inline float fromNormalised (const ParameterRow& row, float proportion) noexcept
{
    proportion = limited (0.0f, 1.0f, limited (0.0f, 1.0f, proportion));
    return snap (row, row.minimum + (row.maximum - row.minimum) * proportion);
}
} // namespace ParameterSteps

inline float playedValue (const ParameterRow& row, float value) noexcept
{
    using namespace ParameterSteps;
    const float taken = fromNormalised (row, toNormalised (row, value));
    return fromNormalised (row, toNormalised (row, taken));
}
