// pivor-render's whole path on a 60-second stereo 48 kHz file: read, process, write
// 32-bit float WAV. Reported as a real-time factor (seconds of audio per second).

#include "Renderer.h"
#include "processor/Parameters.h"

#include <benchmark/benchmark.h>

namespace
{
juce::File makeInput()
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pivor-bench-60s.wav");
    juce::AudioBuffer<float> audio (2, 48000 * 60);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < audio.getNumSamples(); ++n)
            audio.setSample (c, n, 0.8f * std::sin (0.0157f * (float) n * (float) (c + 1)));

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 32, {}, 0));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

void render60sStereo48k (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto input = makeInput();
    const auto output = input.getSiblingFile ("pivor-bench-60s-out.wav");
    double audioSeconds = 0.0, wallSeconds = 0.0;

    for (auto _ : state)
    {
        TonvakAudioProcessor processor;
        setPlainValue (processor.apvts, ParameterIds::drive, 4.0f);
        Render::Options options;
        options.input = input;
        options.output = output;
        const auto summary = Render::render (processor, options);
        audioSeconds += summary.seconds;
        wallSeconds += summary.wallSeconds;
    }
    state.counters["realtime_factor"] = audioSeconds / wallSeconds;
    input.deleteFile();
    output.deleteFile();
}
} // namespace

BENCHMARK (render60sStereo48k)->Unit (benchmark::kMillisecond)->Iterations (3);
