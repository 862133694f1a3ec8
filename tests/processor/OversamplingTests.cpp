// Oversampling as the processor offers it to hosts: the latency and the tail it
// reports, a host's own bypass held back like Pivor's, the host told when the choice
// changes, and the choice kept in the state. What the filters do to the sound is
// tested with the sound's own library (tests/dsp).

#include "helpers/ProcessorHarness.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr double sampleRate = 48000.0;

// Counts what a host hears through JUCE's listener: changes of state that no
// parameter shows, and changes of latency.
struct HostEars : juce::AudioProcessorListener
{
    int stateChanges = 0, latencyChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
        latencyChanges += details.latencyChanged ? 1 : 0;
    }
};
} // namespace

TEST (Oversampling, TheProcessorReportsEachFactorsLatencyAndTail)
{
    for (int factor : Oversampling::factors)
    {
        ProcessorHarness h;
        h.processor.setOversampling (factor);
        h.prepare (sampleRate, 512);
        EXPECT_EQ (h.processor.getLatencySamples(), Oversampling::latencyOf (factor)) << factor << "x";
        EXPECT_DOUBLE_EQ (h.processor.getTailLengthSeconds(), Oversampling::tailOf (factor) / sampleRate)
            << factor << "x";
        EXPECT_EQ (h.processor.latencyInUse(), Oversampling::latencyOf (factor)) << factor << "x";
    }
}

TEST (Oversampling, AHostsOwnBypassHoldsTheInputBackByTheLatency)
{
    // processBlockBypassed, as JUCE's VST3 wrapper calls it when the host bypasses: the
    // input comes out exactly as Pivor's own Bypass gives it, the latency later.
    for (int factor : Oversampling::factors)
    {
        ProcessorHarness h;
        h.set (ParameterIds::drive, 4.0f);
        h.processor.setOversampling (factor);
        h.prepare (sampleRate, 256);
        const int latency = h.processor.getLatencySamples();

        juce::AudioBuffer<float> buffer (2, 256);
        std::vector<float> in, out;
        for (int block = 0; block < 8; ++block)
        {
            for (int n = 0; n < 256; ++n)
            {
                const float x = 0.6f * std::sin (0.031f * (float) (block * 256 + n));
                buffer.setSample (0, n, x), buffer.setSample (1, n, -x);
                in.push_back (x);
            }
            h.processor.processBlockBypassed (buffer, h.midi);
            for (int n = 0; n < 256; ++n)
            {
                out.push_back (buffer.getSample (0, n));
                ASSERT_EQ (buffer.getSample (1, n), -out.back());
            }
        }
        for (std::size_t n = (std::size_t) latency; n < in.size(); ++n)
            ASSERT_EQ (out[n], in[n - (std::size_t) latency]) << factor << "x, sample " << n;
    }
}

TEST (Oversampling, TheHostHearsOfAChosenFactorButNotOfARestoredOne)
{
    ProcessorHarness h;
    HostEars ears;
    h.processor.addListener (&ears);

    h.processor.setOversampling (16);
    EXPECT_EQ (ears.stateChanges, 1);
    EXPECT_EQ (ears.latencyChanges, 1);
    h.processor.setOversampling (16); // no change, nothing to hear
    EXPECT_EQ (ears.stateChanges, 1);

    juce::MemoryBlock state;
    h.processor.getStateInformation (state);
    h.processor.setOversampling (1);
    EXPECT_EQ (ears.stateChanges, 2);

    // A restore is the host's own doing: only the latency is news.
    h.processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (h.processor.getOversampling(), 16);
    EXPECT_EQ (ears.stateChanges, 2);
    EXPECT_EQ (ears.latencyChanges, 3);
    h.processor.removeListener (&ears);
}

TEST (Oversampling, ChoosingAFactorWhileASinePlaysDoesNotClick)
{
    // Through the processor, as the editor's menu changes it mid-stream: no step much
    // larger than in steady running, no stretch of near-silence while the new factor's
    // filters fill.
    struct Change
    {
        int from, to;
    };
    for (const auto& change : {Change {1, 8}, Change {8, 1}, Change {8, 16}, Change {32, 64}, Change {64, 2}})
    {
        ProcessorHarness h;
        h.set (ParameterIds::drive, 2.0f);
        h.set (ParameterIds::fm, 2.0f);
        h.processor.setOversampling (change.from);
        h.prepare (sampleRate, 256);
        h.settle();

        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, 256);
        for (int block = 0; block < 80; ++block)
        {
            if (block == 40)
                h.processor.setOversampling (change.to);
            for (int n = 0; n < 256; ++n)
            {
                const float x = 0.5f * (float) std::sin (2.0 * M_PI * 440.0 * (block * 256 + n) / sampleRate);
                buffer.setSample (0, n, x), buffer.setSample (1, n, x);
            }
            h.process (buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
        }

        const auto largestStep = [&] (std::size_t from, std::size_t to)
        {
            float largest = 0.0f;
            for (std::size_t n = from + 1; n < to; ++n)
                largest = std::max (largest, std::abs (out[n] - out[n - 1]));
            return largest;
        };
        const float before = largestStep (2560, 40 * 256), after = largestStep (60 * 256, out.size());
        const auto label = std::to_string (change.from) + "x -> " + std::to_string (change.to) + "x";
        EXPECT_LE (largestStep (40 * 256 - 1, 60 * 256), 1.5f * std::max (before, after)) << label;
        int quiet = 0, longestQuiet = 0;
        for (std::size_t n = 2560; n < out.size(); ++n)
        {
            quiet = std::abs (out[n]) < 1.0e-3f ? quiet + 1 : 0;
            longestQuiet = std::max (longestQuiet, quiet);
        }
        EXPECT_LE (longestQuiet, 2) << label << ": samples in a row below 1e-3";
        std::printf ("%s: largest step %.2f times the steady one, at most %d samples in a row below 1e-3\n",
                     label.c_str(),
                     (double) (largestStep (40 * 256 - 1, 60 * 256) / std::max (before, after)),
                     longestQuiet);
    }
}

TEST (Oversampling, TheSettingIsSavedWhenOnAndAnythingElseMeansOff)
{
    // Off adds nothing to the state: the bytes are those of a processor that never
    // offered a choice.
    ProcessorHarness h;
    juce::MemoryBlock off, on;
    h.processor.getStateInformation (off);
    EXPECT_FALSE (juce::ValueTree::readFromData (off.getData(), off.getSize()).hasProperty ("oversampling"));

    h.set (ParameterIds::drive, 6.5f);
    h.processor.setOversampling (8);
    h.processor.getStateInformation (on);
    const auto tree = juce::ValueTree::readFromData (on.getData(), on.getSize());
    EXPECT_EQ ((int) tree.getProperty ("oversampling"), 8);

    ProcessorHarness restored;
    restored.processor.setStateInformation (on.getData(), (int) on.getSize());
    EXPECT_EQ (restored.processor.getOversampling(), 8);
    EXPECT_EQ (restored.processor.getLatencySamples(), Oversampling::latencyOf (8));
    EXPECT_FLOAT_EQ (restored.get (ParameterIds::drive), 6.5f);

    // What a damaged or unknown value in a state means: off.
    const juce::var values[] = {
        juce::var(), 3, 128, 0, -8, 8.5, "8", true, std::numeric_limits<double>::quiet_NaN(), 1.0e300};
    for (const auto& value : values)
    {
        auto damaged = tree.createCopy();
        damaged.setProperty ("oversampling", value, nullptr);
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream stream (bytes, false);
        damaged.writeToStream (stream);
        stream.flush();
        ProcessorHarness p;
        p.processor.setOversampling (4);
        p.processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (p.processor.getOversampling(), 1) << value.toString();
        EXPECT_EQ (p.processor.getLatencySamples(), 0) << value.toString();
        EXPECT_FLOAT_EQ (p.get (ParameterIds::drive), 6.5f) << value.toString();
    }

    // A factor stored as a whole number in a double counts.
    auto asDouble = tree.createCopy();
    asDouble.setProperty ("oversampling", 16.0, nullptr);
    juce::MemoryBlock bytes;
    {
        juce::MemoryOutputStream stream (bytes, false);
        asDouble.writeToStream (stream);
    }
    ProcessorHarness p;
    p.processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_EQ (p.processor.getOversampling(), 16);
}

TEST (Oversampling, FiltersAndTheRenderingFactorAreSavedWhenNotTheDefault)
{
    using Oversampling::FilterKind;
    ProcessorHarness h;
    HostEars ears;
    h.processor.addListener (&ears);
    h.processor.setOversampling (8);
    h.processor.setOversamplingFilters (FilterKind::lowLatency);
    h.processor.setRenderingOversampling (32);
    h.processor.setRenderingOversampling (12); // not on offer: the playback factor
    EXPECT_EQ (h.processor.getRenderingOversampling(), 1);
    h.processor.setRenderingOversampling (32);
    EXPECT_EQ (ears.stateChanges, 5) << "each choice that changed something is news to the host";
    EXPECT_EQ (h.processor.getLatencySamples(), Oversampling::latencyOf (8, FilterKind::lowLatency));
    h.processor.removeListener (&ears);

    juce::MemoryBlock bytes;
    h.processor.getStateInformation (bytes);
    const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    EXPECT_EQ (tree.getProperty ("oversamplingFilters").toString(), "low latency");
    EXPECT_EQ ((int) tree.getProperty ("renderingOversampling"), 32);

    ProcessorHarness restored;
    restored.processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_EQ (restored.processor.getOversamplingFilters(), FilterKind::lowLatency);
    EXPECT_EQ (restored.processor.getRenderingOversampling(), 32);
    EXPECT_EQ (restored.processor.getLatencySamples(), Oversampling::latencyOf (8, FilterKind::lowLatency));

    // Back to the defaults, nothing of them is saved.
    restored.processor.setOversamplingFilters (FilterKind::linearPhase);
    restored.processor.setRenderingOversampling (1);
    juce::MemoryBlock plain;
    restored.processor.getStateInformation (plain);
    const auto plainTree = juce::ValueTree::readFromData (plain.getData(), plain.getSize());
    EXPECT_FALSE (plainTree.hasProperty ("oversamplingFilters"));
    EXPECT_FALSE (plainTree.hasProperty ("renderingOversampling"));

    // A damaged or unknown value means the default.
    const std::pair<const char*, juce::var> damaged[] = {{"oversamplingFilters", "minimum phase"},
                                                         {"oversamplingFilters", 1},
                                                         {"oversamplingFilters", juce::var()},
                                                         {"renderingOversampling", 8},
                                                         {"renderingOversampling", "32"},
                                                         {"renderingOversampling", 128},
                                                         {"renderingOversampling", -32}};
    for (const auto& [property, value] : damaged)
    {
        auto copy = tree.createCopy();
        copy.setProperty (property, value, nullptr);
        juce::MemoryBlock damagedBytes;
        {
            juce::MemoryOutputStream stream (damagedBytes, false);
            copy.writeToStream (stream);
        }
        ProcessorHarness p;
        p.processor.setStateInformation (damagedBytes.getData(), (int) damagedBytes.getSize());
        if (juce::String (property) == "oversamplingFilters")
        {
            EXPECT_EQ (p.processor.getOversamplingFilters(), FilterKind::linearPhase) << value.toString();
            EXPECT_EQ (p.processor.getRenderingOversampling(), 32);
        }
        else
        {
            EXPECT_EQ (p.processor.getRenderingOversampling(), 1) << value.toString();
            EXPECT_EQ (p.processor.getOversamplingFilters(), FilterKind::lowLatency);
        }
        EXPECT_EQ (p.processor.getOversampling(), 8) << property;
    }
}

TEST (Oversampling, WhileTheHostRendersOfflineTheRenderingFactorPlaysAndIsReported)
{
    ProcessorHarness h;
    h.processor.setOversampling (8);
    h.processor.setRenderingOversampling (32);
    h.prepare (sampleRate, 256);
    EXPECT_EQ (h.processor.getLatencySamples(), Oversampling::latencyOf (8));

    // A host's wrapper says so from the audio thread; the next block takes the factor
    // up, and the message thread reports its latency.
    h.processor.setNonRealtime (true);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    h.process (buffer);
    EXPECT_EQ (h.processor.latencyInUse(), Oversampling::latencyOf (32));
    EXPECT_DOUBLE_EQ (h.processor.getTailLengthSeconds(), Oversampling::tailOf (32) / sampleRate);
    h.processor.updateLatency();
    EXPECT_EQ (h.processor.getLatencySamples(), Oversampling::latencyOf (32));

    h.processor.setNonRealtime (false);
    h.process (buffer);
    h.processor.updateLatency();
    EXPECT_EQ (h.processor.getLatencySamples(), Oversampling::latencyOf (8));
}
