#pragma once

#include "dsp/Oversampling.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace StateFormat
{
// True when the bytes hold one complete tree in JUCE's binary ValueTree format.
// ValueTree::readFromData trusts the counts it reads, so garbage can make it reserve
// gigabytes or recurse without end; this walk checks every count against the bytes
// that are actually left before anything is decoded.
bool isWellFormedTree (const void* data, size_t numBytes);

// The type of Pivor's state tree.
inline const juce::Identifier stateType {"Param"};

// The properties of each parameter's child, as JUCE's parameter tree writes them.
inline const juce::Identifier idProperty {"id"};
inline const juce::Identifier valueProperty {"value"};

// The root's properties for the oversampling, each present only when it is not the
// default: the factor (when on), the filters (when low latency, as the text below),
// and the factor while the host renders (when not the playback one).
inline const juce::Identifier oversamplingProperty {"oversampling"};
inline const juce::Identifier filtersProperty {"oversamplingFilters"};
inline const juce::Identifier renderingProperty {"renderingOversampling"};
inline const juce::String lowLatencyFilters {"low latency"};

// What a state tree holds of each: where it has none, or one that is not on offer (a
// damaged or a future value), the default: 1, linear phase, 1.
int oversamplingIn (const juce::ValueTree& tree);
Oversampling::FilterKind filtersIn (const juce::ValueTree& tree);
int renderingOversamplingIn (const juce::ValueTree& tree);

// True when every child's "id" is a string (or absent) and every child that names a
// parameter holds a number as its "value" (or none). JUCE turns each child's id into
// text and a parameter's value into a float without looking at their kinds, and some
// conversions (a NaN id, for one) are undefined; anything else is not a state.
bool holdsParametersOfTheRightKind (const juce::ValueTree& tree);

// Decodes a saved state: any well-formed tree, whatever its type, since states saved
// under another type name load all the same, as long as its parameter children are
// of the right kind. Returns an invalid tree for any other bytes.
juce::ValueTree readTree (const void* data, size_t numBytes);
} // namespace StateFormat
