// libFuzzer target: pivor-render's reading path, on whatever a file handed to it may
// hold. WAV, AIFF, FLAC and Ogg Vorbis files seed it; every format is tried on every
// input, as pivor-render tries them all when a file's extension does not fit. The
// input's last byte also picks the render's settings (the oversampling factor and its
// filters), so that both kinds of filters at every factor meet what files hold. A
// render either succeeds, with an output that is the processor's curves applied to
// every sample of the input (with oversampling: as long as the input, lined up with it,
// every sample finite and within what the filters can ring to), or fails with status 2
// and a one-line message and leaves no file behind. A crash, a hang or a partial output
// is a finding.

#include "../render/ExpectedRender.h"
#include "FuzzCheck.h"
#include "Renderer.h"
#include "dsp/Oversampling.h"
#include "helpers/Tolerance.h"
#include "helpers/WavFiles.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace
{
constexpr int blockSize = 100; // not a divisor of the usual lengths, so the last block is short

juce::File folder;

bool sameSample (float expected, float actual, float tolerance)
{
    if (std::isnan (expected) || std::isnan (actual))
        return std::isnan (expected) && std::isnan (actual);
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
    constexpr int chunk = Oversampling::chunkSamples;
    const int chunks = (Oversampling::latencyOf (factor, kind) + Oversampling::tailOf (factor, kind)) / chunk + 2;
    Oversampling::Filters filters;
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
    juce::AudioFormatManager formats;
    Render::registerFormats (formats);
    double inputRate = 0.0, outputRate = 0.0;
    const auto in = readAudioFile (input, &inputRate, &formats);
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
        // finite sample they are given; a sample that is not a number (or one so large
        // that the filters overflow) spreads over the filters' span instead.
        bool ordinary = true;
        for (int c = 0; c < in.getNumChannels(); ++c)
            for (int n = 0; n < in.getNumSamples(); ++n)
                ordinary = ordinary && std::abs (in.getSample (c, n)) <= 1.0e30f;
        if (!ordinary)
            return;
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
