// Oversampling: what each factor does to the aliasing, and what it costs.
//
// First a table, for each kind of filters, of the aliasing-to-signal ratio (ASR) and
// the total harmonic distortion (THD) of each setting and tone at each factor, from
// coherent sine tests (Aliasing.h); then Google Benchmark's timings of processBlock at
// each factor with each kind of filters on each processing path, beside a bare scalar
// loop of the curves at the host's rate and JUCE's own oversampling filters
// (dsp::Oversampling, IIR and FIR) alone; last, each one's cost as a multiple of the
// bare loop's in the same run.
//
//   build/bench/PivorOversamplingBenchmark --benchmark_counters_tabular=true
//   build/bench/PivorOversamplingBenchmark --spectra FOLDER   (only the pictures: the
//       spectra, and the low-latency filters' delay and phase by frequency)
//   build/bench/PivorOversamplingBenchmark --table            (only the table)
//   build/bench/PivorOversamplingBenchmark --timings          (only the timings)

#include "Aliasing.h"
#include "dsp/Distortion.h"
#include "processor/Parameters.h"
#include "processor/TonvakAudioProcessor.h"

#include <BinaryData.h>
#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace
{
using Oversampling::FilterKind;
constexpr std::pair<FilterKind, const char*> filterKinds[] = {{FilterKind::linearPhase, "linear phase"},
                                                              {FilterKind::lowLatency, "low latency"}};

void printTable (FilterKind kind, const char* kindName)
{
    std::printf ("Aliasing-to-signal ratio and THD (dB), sine of amplitude 0.5 at 48 kHz, %s filters\n", kindName);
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
                const auto r = Aliasing::measure (setting, tone, factor, kind);
                std::printf (" %6.1f/%6.1f", r.asrDb, r.thdDb);
            }
            std::printf ("\n");
            std::fflush (stdout);
        }
    std::printf ("(each cell: ASR/THD; latency");
    for (int factor : Oversampling::factors)
        std::printf (" %d", Oversampling::latencyOf (factor, kind));
    std::printf (" samples)\n\n");
}

// --- pictures -----------------------------------------------------------------------

juce::Font plotFont()
{
    const auto typeface =
        juce::Typeface::createSystemTypefaceFor (BinaryData::BAHNSCHRIFT_TTF, BinaryData::BAHNSCHRIFT_TTFSize);
    return juce::Font (typeface).withHeight (15.0f);
}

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
    g.setFont (plotFont());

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

// The delay and phase of a factor's filters, up and down with nothing between, by
// frequency: from their impulse response at the host's rate. The phase is given
// against a pure delay of the latency reported, so that 0 means in time with it.
struct Response
{
    static constexpr int length = 32768;
    std::vector<double> delay, phaseDegrees; // per bin up to half the sample rate
};

Response responseOf (int factor, FilterKind kind)
{
    constexpr int length = Response::length, chunk = Pipeline::chunkSamples;
    Oversampling::Filters filters {chunk};
    filters.reset (factor, kind);
    std::vector<float> impulse (length, 0.0f), out (length), points ((std::size_t) (chunk * factor));
    impulse[0] = 1.0f;
    for (int start = 0; start < length; start += chunk)
    {
        filters.up (ProcessingPath::chosen(), impulse.data() + start, chunk, points.data());
        filters.down (ProcessingPath::chosen(), points.data(), chunk, out.data() + start);
    }

    // The group delay without unwrapping: Re (FFT (n h) / FFT (h)).
    std::vector<std::complex<double>> h (out.begin(), out.end()), nh ((std::size_t) length);
    for (int n = 0; n < length; ++n)
        nh[(std::size_t) n] = (double) n * out[(std::size_t) n];
    Aliasing::fft (h);
    Aliasing::fft (nh);

    Response response;
    const int latency = Oversampling::latencyOf (factor, kind);
    double phase = 0.0, previous = 0.0;
    for (int b = 0; b <= length / 2; ++b)
    {
        const auto H = h[(std::size_t) b];
        response.delay.push_back ((nh[(std::size_t) b] / H).real());
        double step = std::arg (H) - previous;
        step -= 2.0 * M_PI * std::round (step / (2.0 * M_PI));
        phase += b == 0 ? std::arg (H) : step;
        previous = std::arg (H);
        response.phaseDegrees.push_back ((phase + 2.0 * M_PI * b * latency / length) * 180.0 / M_PI);
    }
    return response;
}

// The low-latency filters' delay (in samples at the host's rate) and phase against the
// latency reported, at every factor, from 20 Hz to 20 kHz on a logarithmic scale.
juce::Image drawDelays()
{
    constexpr int width = 720, panel = 270, left = 56, right = 110, top = 34, bottom = 30;
    constexpr double lowHz = 20.0, highHz = 20000.0;
    const juce::Colour colours[] = {juce::Colour (0xffffd166),
                                    juce::Colour (0xffff8c1a),
                                    juce::Colour (0xffef476f),
                                    juce::Colour (0xff06d6a0),
                                    juce::Colour (0xff4cc9f0),
                                    juce::Colours::white};
    juce::Image image (juce::Image::RGB, width, 2 * panel, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff1f1f1f));
    g.setFont (plotFont());

    std::vector<Response> responses;
    for (int s = 1; s <= Oversampling::maxStages; ++s)
        responses.push_back (responseOf (1 << s, FilterKind::lowLatency));
    const auto binOf = [] (double hz) { return hz * Response::length / Aliasing::sampleRate; };
    const int plotWidth = width - left - right, plotHeight = panel - top - bottom;
    const auto xOf = [&] (double hz)
    { return (float) left + (float) plotWidth * (float) (std::log (hz / lowHz) / std::log (highHz / lowHz)); };

    const auto drawPanel = [&] (int y0, const char* title, const char* unit, auto valueOf)
    {
        double lowest = 0.0, highest = 0.0;
        for (const auto& r : responses)
            for (int b = (int) std::ceil (binOf (lowHz)); b <= (int) binOf (highHz); ++b)
            {
                lowest = std::min (lowest, valueOf (r, b));
                highest = std::max (highest, valueOf (r, b));
            }
        const double step = std::pow (10.0, std::floor (std::log10 ((highest - lowest) / 2.0)));
        lowest = step * std::floor (lowest / step);
        highest = step * std::ceil (highest / step);
        const auto yOf = [&] (double v)
        { return (float) (y0 + top) + (float) plotHeight * (float) ((highest - v) / (highest - lowest)); };

        for (double v = lowest; v <= highest + step / 2; v += step)
        {
            g.setColour (juce::Colour (0xff4a4a4a));
            g.drawHorizontalLine ((int) yOf (v), (float) left, (float) (width - right));
            g.setColour (juce::Colours::lightgrey);
            g.drawText (juce::String (v, step < 1.0 ? 1 : 0),
                        0,
                        (int) yOf (v) - 8,
                        left - 6,
                        16,
                        juce::Justification::centredRight);
        }
        for (double hz : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0})
        {
            g.setColour (juce::Colour (0xff4a4a4a));
            g.drawVerticalLine ((int) xOf (hz), (float) (y0 + top), (float) (y0 + panel - bottom));
            g.setColour (juce::Colours::lightgrey);
            const auto label = hz < 1000.0 ? juce::String ((int) hz) : juce::String ((int) hz / 1000) + "k";
            g.drawText (label, (int) xOf (hz) - 30, y0 + panel - bottom + 4, 60, 16, juce::Justification::centred);
        }
        for (std::size_t i = 0; i < responses.size(); ++i)
        {
            juce::Path curve;
            for (int b = (int) std::ceil (binOf (lowHz)); b <= (int) binOf (highHz); ++b)
            {
                const auto point = juce::Point<float> (xOf (b * Aliasing::sampleRate / Response::length),
                                                       yOf (valueOf (responses[i], b)));
                if (b == (int) std::ceil (binOf (lowHz)))
                    curve.startNewSubPath (point);
                else
                    curve.lineTo (point);
            }
            g.setColour (colours[i]);
            g.strokePath (curve, juce::PathStrokeType (1.5f));
            const int factor = 2 << i;
            g.drawText (juce::String (factor) +
                            "x: " + juce::String (Oversampling::latencyOf (factor, FilterKind::lowLatency)),
                        width - right + 12,
                        y0 + top + 18 * (int) i,
                        right - 12,
                        16,
                        juce::Justification::centredLeft);
        }
        g.setColour (juce::Colours::white);
        g.drawText (
            juce::String (title) + " (" + unit + ")", left, y0 + 6, plotWidth, 22, juce::Justification::centredLeft);
    };
    drawPanel (0,
               "Low-latency filters: delay by frequency",
               "samples at 48 kHz; beside each factor its latency",
               [] (const Response& r, int b) { return r.delay[(std::size_t) b]; });
    drawPanel (panel,
               "Phase against a pure delay of the latency",
               "degrees",
               [] (const Response& r, int b) { return r.phaseDegrees[(std::size_t) b]; });
    return image;
}

void writeImage (const juce::File& file, const juce::Image& image)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    std::printf ("%s\n", file.getFullPathName().toRawUTF8());
}

void writeSpectra (const juce::File& folder)
{
    folder.createDirectory();
    const auto& setting = Aliasing::moderate1;
    for (const auto& [factor, kind] : {std::pair {1, FilterKind::linearPhase},
                                       std::pair {16, FilterKind::linearPhase},
                                       std::pair {16, FilterKind::lowLatency}})
    {
        const auto result = Aliasing::measure (setting, Aliasing::highTone, factor, kind);
        const bool lowLatency = kind == FilterKind::lowLatency;
        const auto title = juce::String ("4562 Hz, Drive 4, FM 6, algorithm 1, oversampling ") +
                           (factor == 1 ? juce::String ("off") : juce::String (factor) + "x") +
                           (lowLatency ? " low latency" : "") + ": aliasing " + juce::String (result.asrDb, 1) + " dB";
        const auto name = factor == 1
                              ? juce::String ("spectrum-off.png")
                              : "spectrum-" + juce::String (factor) + "x" + (lowLatency ? "-low-latency" : "") + ".png";
        writeImage (folder.getChildFile (name), drawSpectrum (result, Aliasing::highTone, title));
    }
    writeImage (folder.getChildFile ("low-latency-delay.png"), drawDelays());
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

// processBlock, stereo blocks of 512 frames, at a factor with its filters on a path.
// Moderate settings.
void processBlockAt (benchmark::State& state, ProcessingPath::Path path, int factor, FilterKind kind, bool algo2)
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
    processor.setOversamplingFilters (kind);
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
    for (auto path : ProcessingPath::all)
    {
        if (!ProcessingPath::isAvailable (path))
            continue;
        for (const auto& [kind, kindName] : filterKinds)
            for (int factor : Oversampling::factors)
                for (bool algo2 : {false, true})
                {
                    // Off has no filters: it is timed once.
                    if (factor == 1 && kind != FilterKind::linearPhase)
                        continue;
                    const auto filters =
                        factor == 1 || kind == FilterKind::linearPhase ? std::string() : std::string (" ") + kindName;
                    benchmark::RegisterBenchmark ((std::string (ProcessingPath::name (path)) + ", " +
                                                   std::to_string (factor) + "x" + filters + ", algorithm " +
                                                   (algo2 ? "2" : "1"))
                                                      .c_str(),
                                                  processBlockAt,
                                                  path,
                                                  factor,
                                                  kind,
                                                  algo2);
                }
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
                perSample.emplace_back (run.benchmark_name(), run.counters.at ("per_sample").value);
    }

    void printRatios() const
    {
        const auto bare = std::find_if (
            perSample.begin(), perSample.end(), [] (const auto& run) { return run.first == "bare scalar loop, 1x"; });
        if (bare == perSample.end())
            return;
        std::printf ("\nCost against the bare scalar loop of this run (%.2f ns per sample):\n", bare->second * 1.0e9);
        for (const auto& [name, seconds] : perSample)
            if (name != bare->first && name.rfind ("JUCE", 0) != 0)
                std::printf ("  %-44s %6.2f\n", name.c_str(), seconds / bare->second);
    }

private:
    std::vector<std::pair<std::string, double>> perSample; // in the order run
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
        for (const auto& [kind, kindName] : filterKinds)
            printTable (kind, kindName);
    if (!timings)
        return 0;

    // The ratios go with the console's report; another format (--benchmark_format=json)
    // is left as it is, for programs to read.
    bool console = true;
    for (int i = 1; i < argc; ++i)
        console = console && std::strncmp (argv[i], "--benchmark_format", 18) != 0;
    registerBenchmarks();
    benchmark::Initialize (&argc, argv);
    if (!console)
    {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    CostReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
