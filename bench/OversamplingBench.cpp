// Oversampling: what each factor does to the aliasing, and what it costs.
//
// First a table of the aliasing-to-signal ratio (ASR) and the total harmonic
// distortion (THD) of each setting and tone at each factor, from coherent sine tests
// (Aliasing.h); then Google Benchmark's timings of processBlock at each factor on
// each processing path, beside a bare scalar loop of the curves at the host's rate
// and JUCE's own oversampling filters (dsp::Oversampling, IIR and FIR) alone; last,
// each factor's cost as a multiple of the bare loop's in the same run.
//
//   build/bench/PivorOversamplingBenchmark --benchmark_counters_tabular=true
//   build/bench/PivorOversamplingBenchmark --spectra FOLDER   (only the pictures)
//   build/bench/PivorOversamplingBenchmark --table            (only the table)
//   build/bench/PivorOversamplingBenchmark --timings          (only the timings)

#include "Aliasing.h"
#include "dsp/Distortion.h"
#include "processor/Parameters.h"
#include "processor/TonvakAudioProcessor.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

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

// --- pictures -----------------------------------------------------------------------

// The spectrum of one render as a musician would look at it: every bin up to half the
// sample rate, harmonics in white and everything else (what folded back) in orange,
// in dB below the strongest bin.
juce::Image drawSpectrum (const Aliasing::Result& result, int toneBin, const juce::String& title)
{
    constexpr int width = 720, height = 360, left = 46, right = 30, top = 34, bottom = 30;
    constexpr double floorDb = -140.0;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff1f1f1f));
    const auto typeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::BAHNSCHRIFT_TTF, BinaryData::BAHNSCHRIFT_TTFSize);
    g.setFont (juce::Font (typeface).withHeight (15.0f));

    const double strongest = *std::max_element (result.power.begin(), result.power.end());
    const auto plotWidth = width - left - right, plotHeight = height - top - bottom;
    const auto yOf = [&] (double db) { return top + (float) (plotHeight * (db / floorDb)); };

    g.setColour (juce::Colour (0xff4a4a4a));
    for (int db = 0; db >= (int) floorDb; db -= 20)
    {
        g.drawHorizontalLine ((int) yOf (db), (float) left, (float) (width - right));
        g.setColour (juce::Colours::lightgrey);
        g.drawText (juce::String (db), 0, (int) yOf (db) - 8, left - 6, 16, juce::Justification::centredRight);
        g.setColour (juce::Colour (0xff4a4a4a));
    }
    for (int khz = 0; khz <= 24; khz += 4)
    {
        const int x = left + plotWidth * khz / 24;
        g.drawVerticalLine (x, (float) top, (float) (height - bottom));
        g.setColour (juce::Colours::lightgrey);
        g.drawText (juce::String (khz) + (khz == 24 ? " kHz" : ""),
                    x - 30,
                    height - bottom + 4,
                    60,
                    16,
                    juce::Justification::centred);
        g.setColour (juce::Colour (0xff4a4a4a));
    }

    // Each column of pixels shows the loudest bin of each kind that falls in it.
    const auto bins = result.power.size();
    for (int x = 0; x < plotWidth; ++x)
    {
        const auto from = bins * (std::size_t) x / (std::size_t) plotWidth,
                   to = bins * (std::size_t) (x + 1) / (std::size_t) plotWidth;
        double harmonic = 0.0, other = 0.0;
        for (auto b = std::max<std::size_t> (from, 1); b < to; ++b)
            (b % (std::size_t) toneBin == 0 ? harmonic : other) =
                std::max (b % (std::size_t) toneBin == 0 ? harmonic : other, result.power[b]);
        for (const auto& [power, colour] :
             {std::pair {other, juce::Colour (0xffff8c1a)}, std::pair {harmonic, juce::Colours::white}})
        {
            if (power <= 0.0)
                continue;
            const double db = std::max (floorDb, 10.0 * std::log10 (power / strongest));
            g.setColour (colour);
            g.drawVerticalLine (left + x, yOf (db), (float) (height - bottom));
        }
    }

    g.setColour (juce::Colours::white);
    g.drawText (title, left, 6, plotWidth, 22, juce::Justification::centredLeft);
    return image;
}

void writeSpectra (const juce::File& folder)
{
    folder.createDirectory();
    const auto& setting = Aliasing::moderate1;
    for (int factor : {1, 16})
    {
        const auto result = Aliasing::measure (setting, Aliasing::highTone, factor);
        const auto title = juce::String ("4562 Hz, Drive 4, Input 1, FM 6, algorithm 1, oversampling ") +
                           (factor == 1 ? juce::String ("off") : juce::String (factor) + "x") + ": aliasing " +
                           juce::String (result.asrDb, 1) + " dB";
        const auto file =
            folder.getChildFile (factor == 1 ? "spectrum-off.png" : "spectrum-" + juce::String (factor) + "x.png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (drawSpectrum (result, Aliasing::highTone, title), stream);
        std::printf ("%s\n", file.getFullPathName().toRawUTF8());
    }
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
// The console's report, and beside it each run's time per sample, so that every
// factor's cost can be put against the bare scalar loop measured in the same run.
class CostReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.counters.count ("per_sample") != 0)
                perSample[run.benchmark_name()] = run.counters.at ("per_sample").value;
    }

    void printRatios() const
    {
        const auto bare = perSample.find ("bare scalar loop, 1x");
        if (bare == perSample.end())
            return;
        std::printf ("\nCost against the bare scalar loop of this run (%.2f ns per sample):\n", bare->second * 1.0e9);
        for (const auto& [name, seconds] : perSample)
            if (name != bare->first && name.rfind ("JUCE", 0) != 0)
                std::printf ("  %-32s %6.2f\n", name.c_str(), seconds / bare->second);
    }

private:
    std::map<std::string, double> perSample;
};
} // namespace

int main (int argc, char** argv)
{
    bool table = true, timings = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--table") == 0)
            timings = false;
        if (std::strcmp (argv[i], "--timings") == 0)
            table = false;
        if (std::strcmp (argv[i], "--spectra") == 0 && i + 1 < argc)
        {
            const juce::ScopedJuceInitialiser_GUI juce;
            writeSpectra (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]));
            return 0;
        }
    }

    if (table)
        printTable();
    if (!timings)
        return 0;

    registerBenchmarks();
    benchmark::Initialize (&argc, argv);
    CostReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
