// libFuzzer target: pivor-render's reading path, on whatever a file handed to it may
// hold, and the pipeline on whatever samples a host may hand it.
//
// The file: WAV, AIFF, FLAC and Ogg Vorbis files seed it; every format is tried on
// every input, as pivor-render tries them all when a file's extension does not fit. The
// input's last byte also picks the render's settings (the oversampling factor and its
// filters), so that both kinds of filters at every factor meet what files hold. A
// render either succeeds, with an output that is the processor's curves applied to
// every sample of the input (with oversampling: as long as the input, lined up with it,
// every sample finite and within what the filters can ring to), or fails with status 2
// and a one-line message and leaves no file behind. A crash, a hang or a partial output
// is a finding.
//
// The pipeline: the same bytes taken as stereo samples (NaNs, infinities, huge and
// tiny values among them), run on a processing path the first bytes pick among those
// this CPU has, through a change of factor and filters mid-stream, the host's bypass
// switched on and off, and Bypass and Algo thrown between samples within a chunk. No
// output sample may be anything but a number unless a bad input sample has just
// passed through (bypassed, or at Off, where the curves make a NaN of it), none later
// than the longest latency after it. So finite input gives finite output, and a bad
// sample is forgotten as soon as it has passed. Bad here is what no signal holds: not
// a number, infinite, or beyond the 1e30 the filters hold samples to (Off keeps the
// curves' own arithmetic, in which a sample beyond about 3e36 overflows the sine's
// argument).

#include "../render/ExpectedRender.h"
#include "FuzzCheck.h"
#include "Renderer.h"
#include "dsp/Oversampling.h"
#include "dsp/Pipeline.h"
#include "helpers/ProcessingPaths.h"
#include "helpers/Tolerance.h"
#include "helpers/WavFiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace
{
constexpr int blockSize = 100; // not a divisor of the usual lengths, so the last block is short

juce::File folder;

// pivor-render writes 0 where the curves make a sample that is not a number.
bool sameSample (float expected, float actual, float tolerance)
{
    if (!std::isfinite (expected))
        return actual == 0.0f;
    return std::abs (expected - actual) <= tolerance;
}

juce::StringArray filesLeft()
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

// The settings an input's last byte picks: the oversampling factor, and the filters.
int factorOf (const uint8_t* data, size_t size)
{
    return size == 0 ? 1 : Oversampling::factors[(std::size_t) data[size - 1] % Oversampling::factors.size()];
}

Oversampling::FilterKind filtersOf (const uint8_t* data, size_t size)
{
    return size != 0 && (data[size - 1] / Oversampling::factors.size()) % 2 == 1
               ? Oversampling::FilterKind::lowLatency
               : Oversampling::FilterKind::linearPhase;
}

// The most the filters of a factor can make of points within -1..1: the down-sampling
// chain's impulse response, summed in magnitude over every point it reads, measured
// (for the all-pass filters, until they have rung down by far more than a float's
// rounding).
float ringBound (int factor, Oversampling::FilterKind kind)
{
    constexpr int chunk = Pipeline::chunkSamples;
    const int chunks = (Oversampling::latencyOf (factor, kind) + Oversampling::tailOf (factor, kind)) / chunk + 2;
    Oversampling::Filters filters {chunk};
    std::vector<float> points ((std::size_t) (chunk * factor)), output ((std::size_t) chunk);
    double sum = 0.0;
    for (int phase = 0; phase < factor; ++phase)
    {
        filters.reset (factor, kind);
        for (int c = 0; c < chunks; ++c)
        {
            std::fill (points.begin(), points.end(), 0.0f);
            if (c == 0)
                points[(std::size_t) phase] = 1.0f;
            filters.down (ProcessingPath::chosen(), points.data(), chunk, output.data());
            for (float y : output)
                sum += std::abs ((double) y);
        }
    }
    return (float) (sum * 1.01);
}

void checkOutput (const juce::File& input, const juce::File& output, int factor, Oversampling::FilterKind kind)
{
    // The input read as pivor-render reads it: its format known by its content.
    juce::AudioFormatManager formats;
    Render::registerFormats (formats);
    double inputRate = 0.0, outputRate = 0.0;
    juce::AudioBuffer<float> in;
    if (const auto reader = Render::readerFor (formats, input))
    {
        in.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&in, 0, in.getNumSamples(), 0, true, true);
        inputRate = reader->sampleRate;
    }
    const auto out = readAudioFile (output, &outputRate);

    fuzzCheck (out.getNumChannels() == in.getNumChannels() && out.getNumSamples() == in.getNumSamples(),
               "the output has %d channels of %d samples, the input %d of %d",
               out.getNumChannels(),
               out.getNumSamples(),
               in.getNumChannels(),
               in.getNumSamples());
    fuzzCheck (outputRate == inputRate, "the output runs at %g Hz, the input at %g Hz", outputRate, inputRate);

    if (factor != 1)
    {
        // The curves keep every point within -1..1 (Output at its default, 1), whatever
        // they are given: the filters take a sample that is not a number as 0, and hold
        // a huge one where they cannot overflow. So every output sample is within what
        // the filters can ring to, whatever the input holds.
        const float bound = ringBound (factor, kind);
        for (int c = 0; c < in.getNumChannels(); ++c)
            for (int n = 0; n < in.getNumSamples(); ++n)
                fuzzCheck (std::isfinite (out.getSample (c, n)) && std::abs (out.getSample (c, n)) <= bound,
                           "at %dx sample %d of channel %d is %g, beyond the filters' reach of %g",
                           factor,
                           n,
                           c,
                           (double) out.getSample (c, n),
                           (double) bound);
        return;
    }

    const auto expected = expectedRender (in, {}, blockSize, inputRate, false);
    const float tolerance = toleranceOfChosenPath();
    for (int c = 0; c < in.getNumChannels(); ++c)
        for (int n = 0; n < in.getNumSamples(); ++n)
            fuzzCheck (sameSample (expected.getSample (c, n), out.getSample (c, n), tolerance),
                       "sample %d of channel %d is %g, expected %g (input %g)",
                       n,
                       c,
                       (double) out.getSample (c, n),
                       (double) expected.getSample (c, n),
                       (double) in.getSample (c, n));
}
} // namespace

// A switch that is thrown every `period` reads, between two values.
struct ScriptedSwitch
{
    float first, second;
    int period;
    mutable int reads = 0;
};

// Switches::read finds a scripted switch's value as it would a parameter's.
std::uint32_t bitsOf (const ScriptedSwitch& s)
{
    const float value = (s.reads++ / s.period) % 2 == 0 ? s.first : s.second;
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

namespace
{
void fuzzPipeline (const uint8_t* data, size_t size)
{
    // The first bytes say what happens; the rest are the samples, repeated to at least
    // 1024 frames so that changes have room to warm up and fade.
    constexpr size_t control = 12;
    uint8_t c[control] = {};
    std::memcpy (c, data, std::min (size, control));
    if (size < control + 2 * sizeof (float))
        return;
    const auto* samples = data + control;
    const size_t frames = (size - control) / (2 * sizeof (float));
    const int length = (int) std::max<size_t> (frames, 1024);

    const auto paths = availablePaths();
    const auto factorFrom = [] (uint8_t b) { return Oversampling::factors[b % Oversampling::factors.size()]; };
    const auto kindFrom = [] (uint8_t b)
    {
        return (b / Oversampling::factors.size()) % 2 == 1 ? Oversampling::FilterKind::lowLatency
                                                           : Oversampling::FilterKind::linearPhase;
    };

    Pipeline pipeline;
    pipeline.setPath (paths[c[0] % paths.size()]);
    pipeline.setFactor (factorFrom (c[1]));
    pipeline.setFilters (kindFrom (c[1]));
    pipeline.prepare (48000.0);
    const int blockLength = 1 + c[2] * 4;
    const int changeAt = (c[3] % 16) * blockLength, hostBypassAt = (c[7] % 16) * blockLength;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ScriptedSwitch bypass {0.0f, (c[5] & 0x80) != 0 ? nan : 1.0f, 1 + c[5] % 61};
    const ScriptedSwitch algo {0.0f, 1.0f, 1 + c[6] % 67};
    const Distortion::Knobs knobs {1.0f + (float) (c[8] % 10),
                                   (float) (c[9] % 176) / 100.0f,
                                   (float) (c[10] % 101) / 100.0f,
                                   1.0f + (float) (c[11] % 18)};

    std::vector<float> in[2], out[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        in[ch].resize ((size_t) length);
        for (int n = 0; n < length; ++n)
            std::memcpy (&in[ch][(size_t) n],
                         samples + ((size_t) n % frames * 2 + (size_t) ch) * sizeof (float),
                         sizeof (float));
        out[ch] = in[ch];
    }
    for (int start = 0; start < length; start += blockLength)
    {
        if (start >= changeAt)
        {
            pipeline.setFactor (factorFrom (c[4]));
            pipeline.setFilters (kindFrom (c[4]));
        }
        const bool hostBypassed = start >= hostBypassAt && start < hostBypassAt + 4 * blockLength;
        float* channels[] = {out[0].data() + start, out[1].data() + start};
        pipeline.process (
            channels, 2, std::min (blockLength, length - start), knobs, Switches::Reader (bypass, algo), hostBypassed);
    }

    const int longest = Oversampling::longestLatency();
    for (int ch = 0; ch < 2; ++ch)
    {
        int lastBad = -1 - longest;
        for (int n = 0; n < length; ++n)
        {
            if (!(std::abs (in[ch][(size_t) n]) <= Pipeline::largestFiltered))
                lastBad = n;
            fuzzCheck (std::isfinite (out[ch][(size_t) n]) || n - lastBad <= longest,
                       "%s, %dx -> %dx, blocks of %d: channel %d sample %d is %g, and no input sample up to %d "
                       "before it was beyond 1e30 or not a number",
                       ProcessingPath::name (pipeline.path()),
                       factorFrom (c[1]),
                       factorFrom (c[4]),
                       blockLength,
                       ch,
                       n,
                       (double) out[ch][(size_t) n],
                       longest);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The parameter tree runs a timer. JUCE stays up until the process ends: libFuzzer
    // ends it with exit(), where JUCE's own statics go before a static initialiser
    // would shut JUCE down, which would then free their storage a second time.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
    folder = juce::File::createTempFile ("pivor-render-fuzz");
    folder.createDirectory();
    std::atexit ([] { folder.deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzzPipeline (data, size);

    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        file.deleteRecursively();

    const auto input = folder.getChildFile ("input.wav");
    const auto output = folder.getChildFile ("output.wav");
    // (replaceWithData deletes the file for no bytes; an empty file is an input too.)
    fuzzCheck (size == 0 ? input.create().wasOk() : input.replaceWithData (data, size), "cannot write the input file");

    Render::Options options;
    options.input = input;
    options.output = output;
    options.blockSize = blockSize;

    TonvakAudioProcessor processor;
    const int factor = factorOf (data, size);
    const auto kind = filtersOf (data, size);
    processor.setOversampling (factor);
    processor.setOversamplingFilters (kind);
    int status = 0;
    juce::String message;
    try
    {
        Render::render (processor, options);
    }
    catch (const Render::Error& error)
    {
        status = error.status;
        message = error.what();
    }

    if (status == 0)
    {
        fuzzCheck (filesLeft() == juce::StringArray ({"input.wav", "output.wav"}),
                   "after a render the folder holds: %s",
                   filesLeft().joinIntoString (" ").toRawUTF8());
        checkOutput (input, output, factor, kind);
    }
    else
    {
        fuzzCheck (status == 2, "status %d: %s", status, message.toRawUTF8());
        fuzzCheck (message.isNotEmpty() && !message.containsAnyOf ("\r\n"),
                   "the message is not one line: '%s'",
                   message.toRawUTF8());
        fuzzCheck (filesLeft() == juce::StringArray ({"input.wav"}),
                   "status 2 left files behind: %s",
                   filesLeft().joinIntoString (" ").toRawUTF8());
    }
    return 0;
}
