#pragma once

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

// The root's property for the oversampling factor, present only when it is on.
inline const juce::Identifier oversamplingProperty {"oversampling"};

// The oversampling factor a state tree holds: 1 where it has none, or one that is not
// a factor on offer (a damaged or a future value).
int oversamplingIn (const juce::ValueTree& tree);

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
