// pivor-render: the Pivor distortion on audio files, for batches, sound design and
// headless checks. Run with --help for the options.

#include "Renderer.h"
#include "dsp/ProcessingPath.h"
#include "processor/Parameters.h"
#include "processor/Presets.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
// The hidden file a render writes into until it is complete. Stopped by Ctrl-C or a
// kill meanwhile, pivor-render removes it, then ends as the signal would have ended it.
// The path is complete before it counts, so the handler never sees half of one.
char partialPath[PATH_MAX + 1];
volatile std::sig_atomic_t partialExists = 0;

void notePartialFile (const juce::File& partial)
{
    partialExists = 0;
    const auto path = partial.getFullPathName();
    if (partial == juce::File() || (size_t) path.getNumBytesAsUTF8() > PATH_MAX)
        return;
    std::strcpy (partialPath, path.toRawUTF8());
    partialExists = 1;
}

void removePartialFileAndStop (int signal)
{
    if (partialExists != 0)
        ::unlink (partialPath);
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

void handleSignals()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal (signal, removePartialFileAndStop);
    // Beyond the file size limit (ulimit -f) a write should fail and be reported, not
    // end the program.
    std::signal (SIGXFSZ, SIG_IGN);
}

// The parameters' options are their display names in lower case: --drive, --fm, ...
juce::String optionFor (const ParameterRow& row) { return "--" + juce::String (row.name).toLowerCase(); }

juce::String usage()
{
    juce::String text = R"(usage: pivor-render [options] IN OUT

Runs the audio file IN (WAV, AIFF, FLAC or Ogg Vorbis, whatever its name) through
Pivor and writes OUT (the format chosen by OUT's extension: .wav, .aiff, .flac,
.ogg or .oga) with IN's sample rate and channels (mono or stereo).

Parameters, each in its own range and snapped to steps of 0.01 like the plug-in:
)";
    for (const auto& row : parameterTable)
    {
        const juce::String id (row.id);
        const auto note = id == ParameterIds::algo     ? "(above 0 selects algorithm 2)"
                          : id == ParameterIds::bypass ? "(1 passes the audio through untouched)"
                                                       : "(default " + juce::String (row.defaultValue) + ")";
        text << "  " << (optionFor (row) + " V").paddedRight (' ', 15)
             << (juce::String (row.minimum) + " to " + juce::String (row.maximum)).paddedRight (' ', 13) << note
             << "\n";
    }
    return text + R"(
  --state FILE       start from a state saved by the app's "Save current state..."
  --preset NAME      start from one of Pivor's factory presets (over a state)
  --list-presets     print the factory presets' names, one a line, and exit
  --save-state FILE  write the state that was used
                     Options given here win over a state or a preset, wherever
                     they stand on the command line.
  --oversample N     run the curves at N times the sample rate, which keeps what
                     they fold above half of it from folding back as inharmonic
                     tones: 1 (off, the default), 2, 4, 8, 16, 32 or 64. The
                     filters' delay is made up for: OUT lines up with IN. Without
                     it, a state's factor for rendering applies where it has one
                     (pivor-render renders offline), else its playback factor
  --filters KIND     the oversampling's filters: linear (linear phase, the
                     default) or low-latency
  --latency          print the latency in samples that these options give, and
                     exit (no files needed)
  --block N          processing block size, 1 to 65536 (default 512); the knobs
                     move one smoothing step per block
  --with-start-ramp  start the render as a freshly started plug-in starts: its knobs
                     ramp from 0 to their values over its first blocks (one step
                     a block, as many steps as 0.5 ms has samples: 0.25 s at 48
                     kHz with blocks of 512).
                     Without it the ramp runs over silence first, unheard, and the
                     first sample is processed at the values chosen
  --bits 16|24       sample format of WAV, AIFF or FLAC output (WAV defaults to
                     32-bit float, AIFF and FLAC to 24)
  --help
  --version          the version, and the processing path: the instruction set
                     the sound runs on here (avx512, avx2, sse2, neon or scalar;
                     PIVOR_PROCESSING=scalar, for one, chooses another)

The summary line gives the output's peak. An integer format (--bits 16 or 24, AIFF,
FLAC) clips samples beyond full scale: pivor-render then warns on standard error;
lower --output. Input samples that are not numbers (NaN) or are infinite are
processed as silence, counted and warned of; no output sample is ever one: where
one would be, 0 is written.

Exit status: 0 done, 2 bad arguments or input, 1 I/O failure; in neither case, nor
when stopped (Ctrl-C), is anything left behind.
)";
}

double parseNumber (const juce::String& option, const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    if (utf8.empty() || end != utf8.c_str() + utf8.size() || !std::isfinite (value))
        throw Render::Error (2, option + " needs a number, not '" + text + "'");
    return value;
}

int parseInteger (const juce::String& option, const juce::String& text, int minimum, int maximum)
{
    const double value = parseNumber (option, text);
    if (value != std::floor (value) || value < minimum || value > maximum)
        throw Render::Error (2,
                             option + " must be a whole number from " + juce::String (minimum) + " to " +
                                 juce::String (maximum) + ", not '" + text + "'");
    return (int) value;
}

juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

void loadState (TonvakAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.existsAsFile() || !file.loadFileAsData (bytes))
        throw Render::Error (2, "cannot read state file '" + file.getFullPathName() + "'");
    if (!processor.restoreState (bytes.getData(), (int) bytes.getSize()))
        throw Render::Error (2, "'" + file.getFullPathName() + "' is not a Pivor state file");
}

// Checks that a parameter option's text is a number in the parameter's range.
void checkParameter (TonvakAudioProcessor& processor,
                     const juce::String& option,
                     const char* id,
                     const juce::String& text)
{
    auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (processor.apvts.getParameter (id));
    const double value = parseNumber (option, text);
    const auto& range = parameter->range;
    if (value < range.start || value > range.end)
        throw Render::Error (2,
                             option + " must be from " + juce::String (range.start) + " to " +
                                 juce::String (range.end) + ", not " + text);
}

void saveState (TonvakAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock bytes;
    processor.getStateInformation (bytes);
    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    if (!temporary.getFile().replaceWithData (bytes.getData(), bytes.getSize()) ||
        !temporary.overwriteTargetFileWithTemporary())
        throw Render::Error (1, "cannot write state file '" + file.getFullPathName() + "'");
}

// A bar on standard error, redrawn in place whenever the percentage moves.
void drawProgress (double fraction)
{
    static int lastPercent = -1;
    const int percent = (int) (fraction * 100.0);
    if (percent == lastPercent)
        return;
    lastPercent = percent;

    const int width = 40, filled = (int) (fraction * width);
    std::fprintf (stderr,
                  "\r[%s%s] %3d%%",
                  std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), ' ').c_str(),
                  percent);
    if (fraction >= 1.0)
        std::fprintf (stderr, "\n");
}

int run (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce; // the parameter tree runs a timer
    TonvakAudioProcessor processor;
    Render::Options options;
    juce::StringArray files;
    juce::File saveStateTo, stateFrom;
    bool latencyOnly = false;

    // What the command line asks, gathered first and applied after in one order, so
    // that an option given on the command line wins over a state or a preset wherever
    // it stands: the state, then the preset, then each option.
    const Preset* preset = nullptr;
    std::vector<std::pair<const ParameterRow*, juce::String>> parameterOptions;
    std::optional<int> oversample;
    std::optional<Oversampling::FilterKind> filters;

    for (int i = 1; i < argc; ++i)
    {
        juce::String option (argv[i]), value;
        const bool hasInlineValue = option.startsWith ("--") && option.contains ("=");
        if (hasInlineValue)
        {
            value = option.fromFirstOccurrenceOf ("=", false, false);
            option = option.upToFirstOccurrenceOf ("=", false, false);
        }
        auto takeValue = [&]() -> juce::String
        {
            if (hasInlineValue)
                return value;
            if (i + 1 >= argc)
                throw Render::Error (2, option + " needs a value");
            return argv[++i];
        };

        if (option == "--help" || option == "-h")
        {
            std::fputs (usage().toRawUTF8(), stdout);
            return 0;
        }
        if (option == "--version")
        {
            // The version, and the instruction set the sound runs on here.
            std::printf ("pivor-render %s\nprocessing path: %s\n",
                         JucePlugin_VersionString,
                         ProcessingPath::name (ProcessingPath::chosen()));
            return 0;
        }
        if (option == "--list-presets")
        {
            for (const auto& each : PresetList::factory)
                std::printf ("%s\n", each.name);
            return 0;
        }

        if (!option.startsWith ("-") || option == "-")
        {
            files.add (option);
            continue;
        }

        const auto row = std::find_if (parameterTable.begin(),
                                       parameterTable.end(),
                                       [&option] (const ParameterRow& r) { return option == optionFor (r); });
        if (row != parameterTable.end())
        {
            const auto text = takeValue();
            checkParameter (processor, option, row->id, text);
            parameterOptions.emplace_back (&*row, text);
        }
        else if (option == "--state")
            stateFrom = fileArgument (takeValue());
        else if (option == "--preset")
        {
            const auto name = takeValue();
            preset = PresetList::named (name.toStdString());
            if (preset == nullptr)
                throw Render::Error (2, "no preset is named '" + name + "' (see --list-presets)");
        }
        else if (option == "--save-state")
            saveStateTo = fileArgument (takeValue());
        else if (option == "--oversample")
        {
            const int factor = parseInteger (option, takeValue(), 1, Oversampling::maxFactor);
            if (!Oversampling::isFactor (factor))
                throw Render::Error (2, "--oversample must be 1, 2, 4, 8, 16, 32 or 64, not " + juce::String (factor));
            oversample = factor;
        }
        else if (option == "--filters")
        {
            const auto kind = takeValue();
            if (kind != "linear" && kind != "low-latency")
                throw Render::Error (2, "--filters must be linear or low-latency, not '" + kind + "'");
            filters = kind == "linear" ? Oversampling::FilterKind::linearPhase : Oversampling::FilterKind::lowLatency;
        }
        else if (option == "--latency")
            latencyOnly = true;
        else if (option == "--block")
            options.blockSize = parseInteger (option, takeValue(), 1, 65536);
        else if (option == "--with-start-ramp")
            options.withStartRamp = true;
        else if (option == "--bits")
        {
            const auto text = takeValue();
            if (text.trim() != "16" && text.trim() != "24")
                throw Render::Error (2, "--bits must be 16 or 24, not '" + text + "'");
            options.bits = text.trim().getIntValue();
        }
        else
            throw Render::Error (2, "unknown option " + option + " (see --help)");
    }

    if (stateFrom != juce::File())
        loadState (processor, stateFrom);
    if (preset != nullptr)
        processor.applyPreset (*preset);
    for (const auto& [row, text] : parameterOptions)
        setPlainValue (*processor.apvts.getParameter (row->id), (float) parseNumber (optionFor (*row), text));
    if (oversample)
        processor.setOversampling (*oversample);
    if (filters)
        processor.setOversamplingFilters (*filters);
    const bool oversampleGiven = oversample.has_value();

    // A render is offline: a state's factor for rendering applies, unless the factor
    // was given here.
    if (!oversampleGiven)
    {
        processor.setNonRealtime (true);
        processor.updateLatency();
    }
    if (latencyOnly)
    {
        std::printf ("%d\n", processor.getLatencySamples());
        return 0;
    }

    if (files.size() != 2)
        throw Render::Error (2, "expected an input and an output file (see --help)");
    options.input = fileArgument (files[0]);
    options.output = fileArgument (files[1]);
    // No two of the files may be one, links and all: writing one would destroy another
    // before or while it is read.
    for (const auto& [state, what] : {std::pair {saveStateTo, "--save-state"}, std::pair {stateFrom, "--state"}})
        if (state != juce::File())
            for (const auto& [other, which] :
                 {std::pair {options.input, "input"}, std::pair {options.output, "output"}})
                if (Render::sameFile (state, other))
                    throw Render::Error (2,
                                         juce::String (what) + " '" + state.getFullPathName() + "' is the " + which +
                                             " file; it would be overwritten");
    if (saveStateTo != juce::File())
        Render::checkWritableTarget (saveStateTo, options.input, "state file");

    // The bar only for a person watching a long render.
    if (::isatty (STDERR_FILENO))
        options.progress = [] (double fraction, double totalSeconds)
        {
            if (totalSeconds > 5.0)
                drawProgress (fraction);
        };

    options.writingTo = notePartialFile;
    const auto summary = Render::render (processor, options);
    if (saveStateTo != juce::File())
        saveState (processor, saveStateTo);

    // In tenths of a dB, so that a peak a hair below full scale reads 0.0, not -0.0.
    const double peakDb =
        summary.peak > 0.0f ? std::round (200.0 * std::log10 ((double) summary.peak)) / 10.0 + 0.0 : -INFINITY;
    // "1 input sample is not a number", "3 input samples are not numbers".
    const auto notNumbers = [] (juce::int64 count, const char* where, bool withVerb)
    {
        return juce::String (count) + " " + where + (count == 1 ? " sample " : " samples ") +
               (withVerb ? (count == 1 ? "is " : "are ") : "") + (count == 1 ? "not a number" : "not numbers");
    };
    const auto peak =
        juce::String (summary.peak, 3) + " (" + (peakDb > 0.0 ? "+" : "") + juce::String (peakDb, 1) + " dBFS" +
        (summary.peak > 1.0f && !summary.integerFormat ? ", above full scale" : "") +
        (summary.nonFiniteIn > 0 ? "; " + notNumbers (summary.nonFiniteIn, "input", false) : juce::String()) + ")";
    const auto oversampling =
        summary.oversampling == 1
            ? juce::String ("oversampling off")
            : juce::String (summary.oversampling) + "x oversampling with " +
                  (summary.filters == Oversampling::FilterKind::lowLatency ? "low-latency" : "linear-phase") +
                  " filters";
    std::printf ("%s: %.2f s of %s %.0f Hz audio in %.2f s (%.1fx real time) -> %s, %s, peak %s\n",
                 files[0].toRawUTF8(),
                 summary.seconds,
                 summary.channels == 1 ? "mono" : "stereo",
                 summary.sampleRate,
                 summary.wallSeconds,
                 summary.wallSeconds > 0.0 ? summary.seconds / summary.wallSeconds : 0.0,
                 files[1].toRawUTF8(),
                 oversampling.toRawUTF8(),
                 peak.toRawUTF8());
    if (summary.nonFiniteIn > 0)
    {
        const auto written =
            summary.nonFiniteOut == 0 ? juce::String()
            : summary.nonFiniteOut == 1
                ? juce::String (", and 0 was written for the 1 output sample that would not have been a number")
                : ", and 0 was written for the " + juce::String (summary.nonFiniteOut) +
                      " output samples that would not have been numbers";
        std::fprintf (stderr,
                      "pivor-render: warning: %s (NaN or infinite), the first in channel %d at frame %lld (%.3f s). "
                      "Pivor's filters took %s as silence%s\n",
                      notNumbers (summary.nonFiniteIn, "input", true).toRawUTF8(),
                      summary.firstNonFiniteChannel + 1,
                      (long long) summary.firstNonFiniteFrame,
                      (double) summary.firstNonFiniteFrame / summary.sampleRate,
                      summary.nonFiniteIn == 1 ? "it" : "them",
                      written.toRawUTF8());
    }
    if (summary.clipped > 0)
        std::fprintf (stderr,
                      "pivor-render: warning: the output peaks at %s; %lld samples were clipped at full scale in the "
                      "%d-bit file. Lower --output, or write 32-bit float WAV\n",
                      peak.toRawUTF8(),
                      (long long) summary.clipped,
                      summary.bits);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    handleSignals();
    try
    {
        return run (argc, argv);
    }
    catch (const Render::Error& error)
    {
        std::fprintf (stderr, "pivor-render: %s\n", error.what());
        return error.status;
    }
}
