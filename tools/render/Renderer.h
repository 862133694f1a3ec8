#pragma once

#include "processor/TonvakAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <stdexcept>

// Runs audio files through the processor the way a host runs it: prepareToPlay at
// the file's rate and the block size, then processBlock block by block.
namespace Render
{
// A problem that stops a render. The status is the program's exit status: 2 for
// bad input or arguments (found before any audio is written), 1 for an I/O failure
// while processing.
struct Error : std::runtime_error
{
    Error (int exitStatus, const juce::String& message)
        : std::runtime_error (message.toStdString()),
          status (exitStatus)
    {
    }
    int status;
};

struct Options
{
    juce::File input, output;
    int blockSize = 512;
    int bits = 0; // 0: the output format's default (32-bit float for WAV)
    // The processor's knobs start from 0 and ramp to their values over its first blocks,
    // as in a host. A host has run the plug-in long before playback, so by default the
    // ramp runs over silence before the file's audio and the file's first sample is
    // processed at the values chosen; with this, the render starts with the ramp.
    bool withStartRamp = false;
    std::function<void (double fractionDone, double totalSeconds)> progress;
    // Told the hidden file the audio goes into until it is complete, before anything is
    // written to it, and an empty file once it has become the output (or is gone), so
    // that a program stopped meanwhile can remove it.
    std::function<void (const juce::File& partial)> writingTo;
};

struct Summary
{
    double seconds = 0.0, sampleRate = 0.0, wallSeconds = 0.0;
    int channels = 0;
    // The output's largest magnitude, and how many of its samples an integer format
    // clipped at full scale (a float format keeps them).
    float peak = 0.0f;
    juce::int64 clipped = 0;
    bool integerFormat = false;
    int bits = 0;
    // The oversampling the render ran at, and its filters.
    int oversampling = 1;
    Oversampling::FilterKind filters = Oversampling::FilterKind::linearPhase;
    // Input samples that are not finite numbers (NaN or infinite): how many, and where
    // the first one is (-1 when there is none). The processor's filters take them as
    // silence; where one passes through unprocessed (Bypass, or oversampling off, where
    // the curves make a NaN of it) the output sample would not be a number either, and
    // is written as 0: `nonFiniteOut` counts those.
    juce::int64 nonFiniteIn = 0, firstNonFiniteFrame = -1, nonFiniteOut = 0;
    int firstNonFiniteChannel = -1;
};

// The formats pivor-render reads and writes: WAV, AIFF, FLAC and Ogg Vorbis.
void registerFormats (juce::AudioFormatManager& formats);

// A reader for a file in any of those formats, found by what the file holds, not by
// its name (Debian's sound themes hold Ogg Vorbis in files named .oga); or null.
std::unique_ptr<juce::AudioFormatReader> readerFor (juce::AudioFormatManager& formats, const juce::File& file);

// The format an output's name asks for: by its extension, .oga being Ogg Vorbis too.
juce::AudioFormat* formatForOutput (juce::AudioFormatManager& formats, const juce::File& file);

// Whether two paths name one file, links resolved, whether or not it exists yet.
bool sameFile (const juce::File& a, const juce::File& b);

// Checks that a file can be written into its folder and is not `input` itself.
void checkWritableTarget (const juce::File& target, const juce::File& input, const char* what);

// Renders options.input into options.output. The output appears only when complete:
// it is written to a temporary file beside the target and renamed at the end.
Summary render (TonvakAudioProcessor& processor, const Options& options);
} // namespace Render
