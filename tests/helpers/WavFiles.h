#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// 32-bit float WAV files for feeding real hosts and reading back what they wrote.
inline bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

// Reads with JUCE's basic formats, or with the formats a given manager knows.
inline juce::AudioBuffer<float>
readAudioFile (const juce::File& file, double* sampleRate = nullptr, juce::AudioFormatManager* knownFormats = nullptr)
{
    juce::AudioFormatManager basicFormats;
    basicFormats.registerBasicFormats();
    auto& formats = knownFormats != nullptr ? *knownFormats : basicFormats;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return audio;
}

// A test signal: a slow sweep through -1..1 on the left, its negation on the right.
inline juce::AudioBuffer<float> testSignal (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);
    for (int n = 0; n < numSamples; ++n)
    {
        const float x = 0.95f * std::sin (0.0031f * (float) n) * std::cos (0.00017f * (float) n);
        for (int c = 0; c < numChannels; ++c)
            audio.setSample (c, n, c == 0 ? x : -x);
    }
    return audio;
}
