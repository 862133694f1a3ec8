#pragma once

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
