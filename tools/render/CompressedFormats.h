#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace CompressedFormats
{
// Adds FLAC and Ogg Vorbis to a format manager.
void registerWith (juce::AudioFormatManager& formats);

// For a FLAC or Ogg Vorbis file, how many sample frames it really holds, found by
// decoding it; nothing for other formats. A damaged or cut-off file may promise more
// than it holds, and the reader pads what is missing with silence.
std::optional<juce::int64> framesIn (const juce::File& file, const juce::AudioFormatReader& reader);
} // namespace CompressedFormats
