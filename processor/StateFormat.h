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
inline const juce::Identifier stateType { "Param" };

// Decodes a saved Pivor state. Returns an invalid tree for anything else: bytes that
// are not a well-formed tree, or another program's tree.
juce::ValueTree readPivorState (const void* data, size_t numBytes);
} // namespace StateFormat
