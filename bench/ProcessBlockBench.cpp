// processBlock on each processing path (scalar, and the vector paths this CPU runs)
// against a bare scalar loop of the same curves over the same data: the scalar path
// against the bare loop shows the cost of the plug-in's own bookkeeping (parameter
// reads, smoothing, bypass and algo checks per sample), the vector paths what the C
// library's vector sinf and tanhf gain.
//
//   build/bench/PivorBenchmarks --benchmark_counters_tabular=true

#include "dsp/Distortion.h"
#include "processor/Parameters.h"
#include "processor/TonvakAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
enum Mode
{
    algorithm1,
    algorithm2,
    bypassed
};

constexpr float drive = 3.0f, input = 0.9f, output = 0.8f, fm = 4.0f;

void fill (juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (c, n, std::sin (0.01f * (float) (n + 100 * c)));
}

// Fresh copies of the input for the timed loop, so that only the processing is timed:
// a batch of copies is made with the clock paused, once per batch, since pausing the
// clock costs about as much as processing a block.
class FreshBlocks
{
public:
    explicit FreshBlocks (int frames)
        : source (2, frames),
          blocks (batch, juce::AudioBuffer<float> (2, frames))
    {
        fill (source);
        refill();
    }

    juce::AudioBuffer<float>& next (benchmark::State& state)
    {
        if (used == batch)
        {
            state.PauseTiming();
            refill();
            state.ResumeTiming();
        }
        return blocks[(std::size_t) used++];
    }

private:
    void refill()
    {
        for (auto& block : blocks)
            block.makeCopyOf (source, true);
        used = 0;
    }

    static constexpr int batch = 64;
    juce::AudioBuffer<float> source;
    std::vector<juce::AudioBuffer<float>> blocks;
    int used = 0;
};

void reportPerSample (benchmark::State& state, int samplesPerIteration)
{
    state.counters["per_sample"] = benchmark::Counter (
        (double) samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void processBlock (benchmark::State& state)
{
    const auto mode = (Mode) state.range (0);
    const int frames = (int) state.range (1);
    const auto path = (ProcessingPath::Path) state.range (2);

    TonvakAudioProcessor processor;
    if (!processor.useProcessingPath (path))
    {
        state.SkipWithError ("this CPU does not run that path");
        return;
    }
    state.SetLabel (ProcessingPath::name (path));
    auto set = [&processor] (const char* id, float value) { setPlainValue (processor.apvts, id, value); };
    set (ParameterIds::drive, drive);
    set (ParameterIds::input, input);
    set (ParameterIds::output, output);
    set (ParameterIds::fm, fm);
    set (ParameterIds::algo, mode == algorithm2 ? 1.0f : 0.0f);
    set (ParameterIds::bypass, mode == bypassed ? 1.0f : 0.0f);
    processor.prepareToPlay (48000.0, frames);

    FreshBlocks blocks (frames);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        auto& buffer = blocks.next (state);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerSample (state, 2 * frames);
}

void bareLoop (benchmark::State& state)
{
    const auto mode = (Mode) state.range (0);
    const int frames = (int) state.range (1);

    FreshBlocks blocks (frames);

    for (auto _ : state)
    {
        auto& buffer = blocks.next (state);
        for (int c = 0; c < 2; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            for (int n = 0; n < frames; ++n)
            {
                const float g = samples[n] * input;
                const float y =
                    mode == algorithm2 ? Distortion::algorithm2 (g, drive, fm) : Distortion::algorithm1 (g, drive, fm);
                samples[n] = y * output;
            }
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerSample (state, 2 * frames);
}

// The bare loop has nothing to do when bypassed.
void arguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"mode", "frames"});
    for (int mode : {algorithm1, algorithm2})
        for (int frames : {64, 512})
            b->Args ({mode, frames});
}

// Every path, whether or not this CPU runs it (those say so and are skipped).
void pathArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({"mode", "frames", "path"});
    for (auto each : ProcessingPath::all)
        if (const int path = (int) each; ProcessingPath::isAvailable (each))
            for (int mode : {algorithm1, algorithm2, bypassed})
                for (int frames : {64, 512})
                    b->Args ({mode, frames, path});
}
} // namespace

BENCHMARK (processBlock)->Apply (pathArguments);
BENCHMARK (bareLoop)->Apply (arguments);

BENCHMARK_MAIN();
