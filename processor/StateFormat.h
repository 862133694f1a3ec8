#pragma once

#include "SavedTree.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <optional>
#include <utility>

// The processor's state as JUCE's parameter tree keeps it: SavedTree's names as JUCE
// identifiers, and the decoding of saved bytes into a tree.
namespace StateFormat
{
// The type of Pivor's state tree.
inline const juce::Identifier stateType {SavedTree::stateType};

// The properties of each parameter's child, as JUCE's parameter tree writes them.
inline const juce::Identifier idProperty {SavedTree::idProperty};
inline const juce::Identifier valueProperty {SavedTree::valueProperty};

// The root's properties for the oversampling (see SavedTree).
inline const juce::Identifier oversamplingProperty {SavedTree::oversamplingProperty};
inline const juce::Identifier filtersProperty {SavedTree::filtersProperty};
inline const juce::Identifier renderingProperty {SavedTree::renderingProperty};
inline const juce::String lowLatencyFilters {SavedTree::lowLatencyFilters};

// Decodes a saved state: any bytes that SavedTree::read takes as a state, as the tree
// they hold and what Pivor reads from it; nothing for any other bytes.
std::optional<std::pair<juce::ValueTree, SavedTree::Contents>> readTree (const void* data, size_t numBytes);
} // namespace StateFormat
