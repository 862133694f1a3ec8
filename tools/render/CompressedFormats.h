#pragma once

namespace juce
{
class AudioFormatManager;
}

namespace CompressedFormats
{
// Adds FLAC and Ogg Vorbis to a format manager.
void registerWith (juce::AudioFormatManager& formats);
} // namespace CompressedFormats
