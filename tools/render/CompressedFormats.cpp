// JUCE's own FLAC and Ogg Vorbis codecs, compiled here against Debian's libFLAC and
// libvorbis. The plug-in's shared code leaves both formats out (the plug-in never
// reads or writes audio files, and Debian's JUCE ships without the codecs' sources);
// only pivor-render needs them.

#undef JUCE_USE_FLAC
#undef JUCE_USE_OGGVORBIS
#define JUCE_USE_FLAC 1
#define JUCE_USE_OGGVORBIS 1
#define JUCE_INCLUDE_FLAC_CODE 0
#define JUCE_INCLUDE_OGGVORBIS_CODE 0
#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1

#include <juce_audio_formats/juce_audio_formats.h>

#include <juce_audio_formats/codecs/juce_FlacAudioFormat.cpp>
#include <juce_audio_formats/codecs/juce_OggVorbisAudioFormat.cpp>

#include "CompressedFormats.h"

namespace CompressedFormats
{
void registerWith (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
}
} // namespace CompressedFormats
