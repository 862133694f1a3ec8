// Oversampling: what the filters must keep (the band, the timing, bypassed audio bit
// for bit, the setting in the state) and what they must remove (aliasing, to a
// bound somewhat looser than the benchmark's goals, so a broken filter fails here
// while the benchmark reports the exact figures).

#include "bench/Aliasing.h"
#include "helpers/AllocationCounter.h"
#include "helpers/ProcessorHarness.h"
#include "helpers/Reference.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr double sampleRate = 48000.0;
const int oversampledFactors[] = {2, 4, 8, 16, 32, 64};

// Runs `input` (both channels alike) through a settled processor in blocks of the
// given sizes, taken in turn, and returns the left channel.
std::vector<float>
runThrough (ProcessorHarness& h, const std::vector<float>& input, std::vector<int> blockSizes = {512})
{
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (2, 8192);
    std::size_t start = 0;
    for (std::size_t b = 0; start < input.size(); ++b)
    {
        const int n =
            (int) std::min<std::size_t> ((std::size_t) blockSizes[b % blockSizes.size()], input.size() - start);
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
            buffer.setSample (0, i, input[start + (std::size_t) i]),
                buffer.setSample (1, i, input[start + (std::size_t) i]);
        h.process (buffer);
        for (int i = 0; i < n; ++i)
            out[start + (std::size_t) i] = buffer.getSample (0, i);
        start += (std::size_t) n;
    }
    return out;
}

std::vector<float> sine (int length, double hz, float amplitude)
{
    std::vector<float> x ((std::size_t) length);
    for (int n = 0; n < length; ++n)
        x[(std::size_t) n] = amplitude * (float) std::sin (2.0 * M_PI * hz * n / sampleRate);
    return x;
}
} // namespace

TEST (Oversampling, OffIsTheCurvesAtTheHostsRateBitForBit)
{
    // Another factor and back: the same samples as a processor that never had one.
    ProcessorHarness plain, switched;
    for (auto* h : {&plain, &switched})
    {
        h->set (ParameterIds::drive, 4.0f);
        h->set (ParameterIds::fm, 6.0f);
        h->prepare (sampleRate, 512);
    }
    switched.processor.setOversampling (8);
    runThrough (switched, sine (4096, 440.0, 0.5f));
    switched.processor.setOversampling (1);
    EXPECT_EQ (switched.processor.getLatencySamples(), 0);
    plain.settle();
    switched.settle();

    const auto input = sine (8192, 1319.0, 0.5f);
    const auto a = runThrough (plain, input), b = runThrough (switched, input);
    ASSERT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
    for (std::size_t n = 0; n < input.size(); ++n)
        ASSERT_NEAR (a[n], reference (input[n], 4.0f, 0.88f, 1.0f, 6.0f, false), scalarTolerance) << n;
}

TEST (Oversampling, TheReportedLatencyIsTheDelayOfAnImpulseAndBypassIsHeldBackByIt)
{
    for (int factor : oversampledFactors)
    {
        ProcessorHarness h;
        h.processor.setOversampling (factor);
        const int latency = h.processor.getLatencySamples();
        EXPECT_EQ (latency, Oversampling::latencyOf (factor));
        EXPECT_GT (latency, 0);
        h.prepare (sampleRate, 512);
        h.settle();

        // At the defaults and a small level the curves are nearly a gain, so the
        // output's peak is where the impulse comes out, and the filters are linear in
        // phase: the response is symmetric about it.
        std::vector<float> impulse (2048, 0.0f);
        impulse[300] = 1.0e-3f;
        const auto out = runThrough (h, impulse);
        const auto peak =
            std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        const int at = (int) (peak - out.begin());
        EXPECT_EQ (at, 300 + latency) << factor << "x";
        for (int k = 1; k < 40; ++k)
            EXPECT_NEAR (out[(std::size_t) (at - k)], out[(std::size_t) (at + k)], 1.0e-3f * std::abs (*peak))
                << factor << "x, " << k << " samples either side of the peak";

        // Bypassed, the input comes out held back by the latency, bit for bit.
        h.set (ParameterIds::bypass, 1.0f);
        const auto input = sine (3000, 997.0, 0.7f);
        const auto held = runThrough (h, input, {64, 1, 333});
        for (std::size_t n = (std::size_t) latency; n < input.size(); ++n)
            ASSERT_EQ (held[n], input[n - (std::size_t) latency]) << factor << "x, sample " << n;
    }
}

TEST (Oversampling, BlocksOfAnyLengthGiveTheSameSamples)
{
    // The filters carry their history across blocks and across the chunks a long
    // block is cut into; with the knobs settled, how the audio is cut makes no
    // difference.
    const auto input = sine (20000, 3001.0, 0.6f);
    for (int factor : oversampledFactors)
    {
        std::vector<std::vector<float>> outputs;
        for (const auto& sizes : std::vector<std::vector<int>> {{512}, {1, 37, 1000, 4096, 3}, {128}, {8192}})
        {
            ProcessorHarness h;
            h.set (ParameterIds::drive, 4.0f);
            h.set (ParameterIds::fm, 6.0f);
            h.processor.setOversampling (factor);
            h.prepare (sampleRate, 512);
            h.settle();
            outputs.push_back (runThrough (h, input, sizes));
        }
        for (std::size_t i = 1; i < outputs.size(); ++i)
            ASSERT_EQ (std::memcmp (outputs[0].data(), outputs[i].data(), input.size() * sizeof (float)), 0)
                << factor << "x, cutting " << i;
    }
}

TEST (Oversampling, EachFactorKeepsTheAliasingUnderItsBound)
{
    // Bounds a few dB looser than the goals the benchmark reports against.
    struct Bound
    {
        const Aliasing::Setting& setting;
        int tone, factor;
        double asrDb;
    };
    const Bound bounds[] = {
        {Aliasing::moderate1, Aliasing::lowTone, 2, -25.0},
        {Aliasing::moderate1, Aliasing::lowTone, 4, -50.0},
        {Aliasing::moderate1, Aliasing::lowTone, 8, -65.0},
        {Aliasing::moderate1, Aliasing::highTone, 8, -25.0},
        {Aliasing::moderate2, Aliasing::lowTone, 8, -65.0},
        {Aliasing::moderate2, Aliasing::highTone, 8, -25.0},
        {Aliasing::moderate1, Aliasing::lowTone, 16, -65.0},
        {Aliasing::moderate1, Aliasing::highTone, 16, -45.0},
        {Aliasing::moderate2, Aliasing::lowTone, 16, -65.0},
        {Aliasing::moderate2, Aliasing::highTone, 16, -45.0},
        {Aliasing::extreme2, Aliasing::lowTone, 16, -35.0},
        {Aliasing::extreme1, Aliasing::lowTone, 32, -45.0},
        {Aliasing::extreme1, Aliasing::lowTone, 64, -70.0},
        {Aliasing::extreme1, Aliasing::highTone, 64, -30.0},
    };
    for (const auto& b : bounds)
    {
        const auto measured = Aliasing::measure (b.setting, b.tone, b.factor);
        EXPECT_LE (measured.asrDb, b.asrDb)
            << b.setting.name << ", " << Aliasing::hertzOf (b.tone) << " Hz, " << b.factor << "x";
    }
}

TEST (Oversampling, VectorPathsStayCloseToTheScalarPath)
{
    // The filters sum in another order on each path, and the curves differ by the
    // vector sine's and tanh's few units in the last place.
    const auto input = sine (6000, 1319.0, 0.5f);
    const auto runOn = [&] (ProcessingPath::Path path, int factor, bool algo2)
    {
        ProcessorHarness h;
        h.processor.useProcessingPath (path);
        h.set (ParameterIds::drive, 4.0f);
        h.set (ParameterIds::fm, 6.0f);
        h.set (ParameterIds::algo, algo2 ? 1.0f : 0.0f);
        h.processor.setOversampling (factor);
        h.prepare (sampleRate, 512);
        h.settle();
        return runThrough (h, input, {512, 77});
    };
    for (auto path : {ProcessingPath::Path::sse2, ProcessingPath::Path::avx2, ProcessingPath::Path::avx512})
    {
        if (!ProcessingPath::isAvailable (path))
            continue;
        for (int factor : oversampledFactors)
            for (bool algo2 : {false, true})
            {
                const auto got = runOn (path, factor, algo2),
                           want = runOn (ProcessingPath::Path::scalar, factor, algo2);
                for (std::size_t n = 0; n < input.size(); ++n)
                    ASSERT_NEAR (got[n], want[n], 1.0e-4f) << ProcessingPath::name (path) << ", " << factor
                                                           << "x, algorithm " << (algo2 ? 2 : 1) << ", sample " << n;
            }
    }
}

TEST (Oversampling, ProcessingAllocatesNothing)
{
    for (int factor : oversampledFactors)
    {
        ProcessorHarness h;
        h.processor.setOversampling (factor);
        h.prepare (sampleRate, 4096);
        juce::AudioBuffer<float> buffer (2, 4096);
        buffer.clear();
        ScopedAllocationCounter counter;
        h.process (buffer);
        h.processor.setOversampling (factor == Oversampling::maxFactor ? 2 : factor * 2); // a change of factor too
        h.process (buffer);
        EXPECT_EQ (counter.count(), 0) << factor << "x";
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
