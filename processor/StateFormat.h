#pragma once

#include <cstddef>

namespace StateFormat
{
// True when the bytes hold one complete tree in JUCE's binary ValueTree format.
// ValueTree::readFromData trusts the counts it reads, so garbage can make it reserve
// gigabytes or recurse without end; this walk checks every count against the bytes
// that are actually left before anything is decoded.
bool isWellFormedTree (const void* data, size_t numBytes);
} // namespace StateFormat
