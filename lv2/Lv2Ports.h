#pragma once

#include "processor/ParameterIds.h"

#include <cstdint>

// Port numbering of the LV2 plug-in, shared by the plug-in, its UI and the metadata
// generator so the three can never disagree: two audio inputs, two audio outputs,
// one control input per parameter in the parameter table's order, the latency (a
// control output), a notification output (atom events: the settings' values, and that
// the host's session changed), the free-wheeling input, which hosts set while they
// render faster than real time, the enabled input, the host's own bypass (0 bypasses),
// and the control input (atom events that set the settings and ask for them). Ports
// past the latency came later and are optional, so hosts and harnesses that connect
// only audio and control ports keep working.
namespace Lv2Ports
{
inline constexpr std::uint32_t numAudioChannels = 2;
inline constexpr std::uint32_t firstAudioInput = 0;
inline constexpr std::uint32_t firstAudioOutput = firstAudioInput + numAudioChannels;
inline constexpr std::uint32_t firstControl = firstAudioOutput + numAudioChannels;
inline constexpr std::uint32_t latency = firstControl + (std::uint32_t) numParameters;
inline constexpr std::uint32_t notify = latency + 1;
inline constexpr std::uint32_t freeWheeling = notify + 1;
inline constexpr std::uint32_t enabled = freeWheeling + 1;
inline constexpr std::uint32_t control = enabled + 1;
inline constexpr std::uint32_t numPorts = control + 1;

inline constexpr std::uint32_t controlPort (std::size_t parameterIndex)
{
    return firstControl + (std::uint32_t) parameterIndex;
}

// Suffixes appended to the plug-in URI. The state key is the one earlier builds
// (JUCE's LV2 wrapper) stored sessions under, so those sessions still load.
inline constexpr const char* uiSuffix = ":UI";
inline constexpr const char* stateKeySuffix = ":StateString";

// The settings that no port holds: LV2 parameters (properties of the plug-in, each an
// atom:Int) that hosts and the UI set with patch:Set on the control port and the
// plug-in reports with patch:Set on the notification port, and that the state and
// presets hold as typed properties: the oversampling factor (1 for off), the filters
// (0 linear phase, 1 low latency) and the factor while the host renders (1 for the
// playback one).
enum Setting
{
    oversamplingSetting,
    filtersSetting,
    renderingSetting,
    numSettings
};
inline constexpr const char* oversamplingKeySuffix = "#oversampling";
inline constexpr const char* filtersKeySuffix = "#filters";
inline constexpr const char* renderingKeySuffix = "#renderingOversampling";
inline constexpr const char* settingSuffixes[numSettings] = {
    oversamplingKeySuffix, filtersKeySuffix, renderingKeySuffix};
inline constexpr int lowLatencyFilters = 1;

// The factory presets' URIs: the plug-in's, then this and the preset's name in lower
// case with a dash for every space.
inline constexpr const char* presetSuffix = "#preset-";
} // namespace Lv2Ports
