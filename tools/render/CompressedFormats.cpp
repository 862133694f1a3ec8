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
namespace
{
// Counts the sample frames of a FLAC stream as libFLAC decodes them, frame by frame.
juce::int64 flacFramesIn (const juce::File& file)
{
    using namespace juce::FlacNamespace;
    juce::int64 frames = 0;
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return 0;

    const auto counted =
        [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const*, void* data)
    {
        *static_cast<juce::int64*> (data) += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto ignored = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};
    if (FLAC__stream_decoder_init_file (
            decoder, file.getFullPathName().toRawUTF8(), counted, nullptr, ignored, &frames) ==
        FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_delete (decoder); // finishes it too
    return frames;
}

// Counts the sample frames of an Ogg Vorbis stream as libvorbisfile decodes them.
juce::int64 oggFramesIn (const juce::File& file)
{
    using namespace juce::OggVorbisNamespace;
    OggVorbis_File ogg;
    if (ov_fopen (file.getFullPathName().toRawUTF8(), &ogg) != 0)
        return 0;

    juce::int64 frames = 0;
    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        const long got = ov_read_float (&ogg, &pcm, 4096, &section);
        if (got == OV_HOLE)
            continue; // a gap in the stream; decoding goes on after it
        if (got <= 0)
            break;
        frames += got;
    }
    ov_clear (&ogg);
    return frames;
}
} // namespace

void registerWith (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    formats.registerFormat (new juce::OggVorbisAudioFormat(), false);
}

std::optional<juce::int64> framesIn (const juce::File& file, const juce::AudioFormatReader& reader)
{
    if (reader.getFormatName() == juce::FlacAudioFormat().getFormatName())
        return flacFramesIn (file);
    if (reader.getFormatName() == juce::OggVorbisAudioFormat().getFormatName())
        return oggFramesIn (file);
    return std::nullopt;
}
} // namespace CompressedFormats
