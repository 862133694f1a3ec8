#include "StateFormat.h"

namespace StateFormat
{
std::optional<std::pair<juce::ValueTree, SavedTree::Contents>> readTree (const void* data, size_t numBytes)
{
    auto contents = SavedTree::read (data, numBytes);
    if (!contents)
        return std::nullopt;

    return std::pair {juce::ValueTree::readFromData (data, numBytes), *contents};
}
} // namespace StateFormat
