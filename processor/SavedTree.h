#pragma once

#include "ParameterIds.h"
#include "dsp/Oversampling.h"

#include <array>
#include <cstddef>
#include <optional>

// Pivor's saved state, a tree in JUCE's binary ValueTree format, read without JUCE: the
// processor checks bytes with it before JUCE decodes them, and the LV2's sound, which
// has no JUCE, restores the states that its earlier builds saved with it.
//
// The tree's root (of any type) holds the oversampling settings as properties; each
// child that holds an "id" naming a parameter holds that parameter's "value".
namespace SavedTree
{
// The names in the tree, as the processor writes them.
inline constexpr const char* stateType = "Param";
inline constexpr const char* idProperty = "id";
inline constexpr const char* valueProperty = "value";
// The root's settings, each present only where it is not the default: the factor
// (when on), the filters (when low latency, as this text) and the factor while the
// host renders (when not the playback one).
inline constexpr const char* oversamplingProperty = "oversampling";
inline constexpr const char* filtersProperty = "oversamplingFilters";
inline constexpr const char* renderingProperty = "renderingOversampling";
inline constexpr const char* lowLatencyFilters = "low latency";

// True when the bytes hold one complete tree in JUCE's binary ValueTree format.
// JUCE's reader trusts the counts it reads, so garbage can make it reserve gigabytes
// or recurse without end; this walk checks every count against the bytes that are
// actually left before anything is decoded.
bool isWellFormed (const void* data, std::size_t numBytes);

// What one parameter takes from a state: it keeps the value it has (the tree holds no
// child with its id, or the last such child holds a value that is no finite number),
// or it becomes `value` (the last such child's, as a float; its default where that
// child holds none), which it then plays as it plays any value set (playedValue).
struct Taken
{
    bool keeps = true;
    float value = 0.0f;
};

struct Contents
{
    std::array<Taken, numParameters> parameters;
    // Where the tree holds none, or one that is not on offer (a damaged or a future
    // value), the defaults.
    int oversampling = 1;
    Oversampling::FilterKind filters = Oversampling::FilterKind::linearPhase;
    int renderingOversampling = 1;
};

// A state's contents: any well-formed tree, whatever its type, whose children's ids
// are text (or absent) and whose parameters' values are numbers (or absent). JUCE turns
// each child's id into text and a parameter's value into a float without looking at
// their kinds, and some conversions (a NaN id, for one) are undefined, so anything
// else is not a state, and nothing for any bytes that are not a tree.
std::optional<Contents> read (const void* data, std::size_t numBytes);
} // namespace SavedTree
