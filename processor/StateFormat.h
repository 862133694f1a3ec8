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

// Decodes a saved state: any well-formed tree, whatever its type, since states saved
// under another type name load all the same. Returns an invalid tree for bytes that
// are not one well-formed tree.
juce::ValueTree readTree (const void* data, size_t numBytes);
} // namespace StateFormat
