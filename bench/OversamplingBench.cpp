// Oversampling: what each factor does to the aliasing, and what it costs.
//
// First a table of the aliasing-to-signal ratio (ASR) and the total harmonic
// distortion (THD) of each setting and tone at each factor, from coherent sine tests
// (Aliasing.h); then Google Benchmark's timings of processBlock at each factor on
// each processing path, beside a bare scalar loop of the curves at the host's rate
// and JUCE's own oversampling filters (dsp::Oversampling, IIR and FIR) alone.
//
//   build/bench/PivorOversamplingBenchmark --benchmark_counters_tabular=true
//   build/bench/PivorOversamplingBenchmark --spectra FOLDER   (only the pictures)
//   build/bench/PivorOversamplingBenchmark --table            (only the table)

#include "Aliasing.h"
#include "processor/Distortion.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <cstring>

namespace
{
void printTable()
{
    std::printf ("Aliasing-to-signal ratio and THD (dB), sine of amplitude 0.5 at 48 kHz\n");
    std::printf ("%-24s %-8s", "setting", "tone");
    for (int factor : Oversampling::factors)
        std::printf (" %13s", factor == 1 ? "off" : (std::to_string (factor) + "x").c_str());
    std::printf ("\n");
    for (const auto& setting : Aliasing::settings)
        for (int tone : {Aliasing::lowTone, Aliasing::highTone})
        {
            std::printf ("%-24s %5.0f Hz", setting.name, Aliasing::hertzOf (tone));
            for (int factor : Oversampling::factors)
            {
                const auto r = Aliasing::measure (setting, tone, factor);
                std::printf (" %6.1f/%6.1f", r.asrDb, r.thdDb);
            }
            std::printf ("\n");
            std::fflush (stdout);
        }
    std::printf ("(each cell: ASR/THD)\n\n");
}

// --- timings ------------------------------------------------------------------------

constexpr int frames = 512;

void fill (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (c, n, 0.5f * std::sin (0.05f * (float) (n + 100 * c)));
}

void perSample (benchmark::State& state, int samplesPerIteration)
{
    state.counters["per_sample"] = benchmark::Counter (
        (double) samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// processBlock, stereo blocks of 512 frames, at a factor on a path. Moderate settings.
void processBlockAt (benchmark::State& state, ProcessingPath::Path path, int factor, bool algo2)
{
    TonvakAudioProcessor processor;
    if (!processor.useProcessingPath (path))
    {
        state.SkipWithError ("this CPU lacks the path");
        return;
    }
    setPlainValue (processor.apvts, ParameterIds::drive, 4.0f);
    setPlainValue (processor.apvts, ParameterIds::fm, 6.0f);
    setPlainValue (processor.apvts, ParameterIds::algo, algo2 ? 1.0f : 0.0f);
    processor.setOversampling (factor);
    processor.setRateAndBufferSizeDetails (48000.0, frames);
    processor.prepareToPlay (48000.0, frames);

    juce::AudioBuffer<float> source (2, frames), buffer (2, frames);
    fill (source);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // The copy costs little beside the processing at any factor, and keeps the
        // curves on a signal rather than on their own output.
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    perSample (state, 2 * frames);
}

// The curve of algorithm 1 in a bare loop at the host's rate: the yardstick.
void bareScalarLoop (benchmark::State& state)
{
    juce::AudioBuffer<float> source (2, frames), buffer (2, frames);
    fill (source);
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        for (int c = 0; c < 2; ++c)
        {
            float* x = buffer.getWritePointer (c);
            for (int n = 0; n < frames; ++n)
                x[n] = Distortion::algorithm1 (x[n] * 1.0f, 4.0f, 6.0f) * 1.0f;
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    perSample (state, 2 * frames);
}

// JUCE's oversampling filters alone, up and down, without any curve.
void juceOversampling (benchmark::State& state, int stages, bool fir)
{
    using Filter = juce::dsp::Oversampling<float>;
    Filter oversampling (2,
                         (size_t) stages,
                         fir ? Filter::filterHalfBandFIREquiripple : Filter::filterHalfBandPolyphaseIIR,
                         true,
                         false);
    oversampling.initProcessing (frames);
    juce::AudioBuffer<float> source (2, frames), buffer (2, frames);
    fill (source);
    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = oversampling.processSamplesUp (block);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampling.processSamplesDown (block);
    }
    state.counters["latency"] = oversampling.getLatencyInSamples();
    perSample (state, 2 * frames);
}

void registerBenchmarks()
{
    using ProcessingPath::Path;
    benchmark::RegisterBenchmark ("bare scalar loop, 1x", bareScalarLoop);
    for (auto path : {Path::scalar, Path::sse2, Path::avx2, Path::avx512})
    {
        if (!ProcessingPath::isAvailable (path))
            continue;
        for (int factor : Oversampling::factors)
            for (bool algo2 : {false, true})
                benchmark::RegisterBenchmark ((std::string (ProcessingPath::name (path)) + ", " +
                                               std::to_string (factor) + "x, algorithm " + (algo2 ? "2" : "1"))
                                                  .c_str(),
                                              processBlockAt,
                                              path,
                                              factor,
                                              algo2);
    }
    for (int stages = 1; stages <= Oversampling::maxStages; ++stages)
        for (bool fir : {false, true})
            benchmark::RegisterBenchmark ((std::string ("JUCE dsp::Oversampling ") + (fir ? "FIR " : "IIR ") +
                                           std::to_string (1 << stages) + "x, filters only")
                                              .c_str(),
                                          juceOversampling,
                                          stages,
                                          fir);
}
} // namespace

int main (int argc, char** argv)
{
    bool table = true, timings = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--table") == 0)
            timings = false;
    }

    if (table)
        printTable();
    if (!timings)
        return 0;

    registerBenchmarks();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
