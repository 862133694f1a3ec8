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
    std::function<void (double fractionDone, double totalSeconds)> progress;
};

struct Summary
{
    double seconds = 0.0, sampleRate = 0.0, wallSeconds = 0.0;
    int channels = 0;
};

// The formats pivor-render reads and writes: WAV, AIFF, FLAC and Ogg Vorbis.
void registerFormats (juce::AudioFormatManager& formats);

// Checks that a file can be written into its folder and is not `input` itself.
void checkWritableTarget (const juce::File& target, const juce::File& input, const char* what);

// Renders options.input into options.output. The output appears only when complete:
// it is written to a temporary file beside the target and renamed at the end.
Summary render (TonvakAudioProcessor& processor, const Options& options);
} // namespace Render
