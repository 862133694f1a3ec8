// The vector processing paths against the scalar one: the same curves to within the
// vector bound over a grid of settings, untouched samples when bypassed, switches
// read for every sample, and only paths that this CPU can run.

#include "helpers/ProcessorHarness.h"
#include "helpers/Reference.h"
#include "processor/SwitchReads.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

using ProcessingPath::Path;

namespace
{
const Path vectorPaths[] = {Path::sse2, Path::avx2, Path::avx512};

// Inputs a host may send: a sweep beyond -1..1, zeros, and denormals.
std::vector<float> awkwardInputs()
{
    std::vector<float> inputs {0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.4e-45f, 3.0f, -3.0f, 1.0f, -1.0f};
    for (int i = -175; i <= 175; ++i)
        inputs.push_back ((float) i / 100.0f);
    return inputs; // 360 samples: neither a multiple of 16 nor of 8
}

std::vector<float>
run (Path path, std::vector<float> samples, const ProcessingPath::Knobs& knobs, float algo, float bypass)
{
    const std::atomic<float> algoValue {algo}, bypassValue {bypass};
    juce::ScopedNoDenormals noDenormals; // as in processBlock
    ProcessingPath::processChannel (path, samples.data(), (int) samples.size(), knobs, bypassValue, algoValue);
    return samples;
}

// A switch that another thread throws after a given number of reads.
struct ScriptedSwitch
{
    float before, after;
    int readsBefore;
    mutable int reads = 0;
};

std::uint32_t bitsOf (const ScriptedSwitch& s)
{
    const float value = s.reads++ < s.readsBefore ? s.before : s.after;
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// Every pair of moments at which Bypass and Algo may be thrown while one vector of W
// reads them, for a whole vector and for the shorter one that ends a block: sample i
// must see each switch as its (i+1)th read found it, decided as the scalar path
// decides (processed only while Bypass is below 1, so not for a NaN; algorithm 2
// where Algo > 0).
template <int W> void checkSwitchesThrownWhileAVectorReadsThem()
{
    const std::pair<float, float> bypassThrows[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {NAN, 0.0f}, {0.0f, 0.0f}};
    const std::pair<float, float> algoThrows[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};

    for (const int count : {W, W - 3})
        for (const auto& [bypassBefore, bypassAfter] : bypassThrows)
            for (const auto& [algoBefore, algoAfter] : algoThrows)
                for (int bypassAt = 0; bypassAt <= count; ++bypassAt)
                    for (int algoAt = 0; algoAt <= count; ++algoAt)
                    {
                        const ScriptedSwitch bypass {bypassBefore, bypassAfter, bypassAt};
                        const ScriptedSwitch algo {algoBefore, algoAfter, algoAt};
                        const auto got = ProcessingPath::readSwitches<W> (bypass, algo, count);

                        std::uint32_t processed = 0, second = 0;
                        for (int i = 0; i < count; ++i)
                        {
                            const bool on = (i < bypassAt ? bypassBefore : bypassAfter) < 1.0f;
                            processed |= (std::uint32_t) on << i;
                            second |= (std::uint32_t) (on && (i < algoAt ? algoBefore : algoAfter) > 0.0f) << i;
                        }
                        ASSERT_EQ (got.processed, processed)
                            << W << " lanes, " << count << " samples, Bypass " << bypassBefore << " -> " << bypassAfter
                            << " at read " << bypassAt << ", Algo at read " << algoAt;
                        ASSERT_EQ (got.second, second)
                            << W << " lanes, " << count << " samples, Algo " << algoBefore << " -> " << algoAfter
                            << " at read " << algoAt << ", Bypass at read " << bypassAt;
                    }
}

struct ScopedEnvironment
{
    ScopedEnvironment (const char* value) { setenv ("PIVOR_PROCESSING", value, 1); }
    ~ScopedEnvironment() { setenv ("PIVOR_PROCESSING", previous.c_str(), 1); }
    std::string previous = std::getenv ("PIVOR_PROCESSING") != nullptr ? std::getenv ("PIVOR_PROCESSING") : "";
};
} // namespace

TEST (ProcessingPath, VectorPathsStayWithinTheBoundOfTheScalarPath)
{
    const auto inputs = awkwardInputs();
    int pathsRun = 0;

    for (auto path : vectorPaths)
    {
        if (!ProcessingPath::isAvailable (path))
            continue;
        ++pathsRun;
        float worst = 0.0f;

        for (float drive : {1.0f, 5.5f, 10.0f})
            for (float input : {0.0f, 0.88f, 1.75f})
                for (float output : {0.0f, 0.5f, 1.0f})
                    for (float fm : {1.0f, 9.0f, 18.0f})
                        for (float algo : {0.0f, 1.0f})
                        {
                            const ProcessingPath::Knobs knobs {drive, input, output, fm};
                            const auto scalar = run (Path::scalar, inputs, knobs, algo, 0.0f);
                            const auto vector = run (path, inputs, knobs, algo, 0.0f);
                            for (std::size_t n = 0; n < inputs.size(); ++n)
                            {
                                const float difference = std::abs (vector[n] - scalar[n]);
                                worst = std::max (worst, difference);
                                ASSERT_LE (difference, vectorTolerance)
                                    << ProcessingPath::name (path) << " drive " << drive << " input " << input
                                    << " output " << output << " fm " << fm << " algo " << algo << " x " << inputs[n];
                            }

                            // Bypassed, every sample stays as it was, bit for bit.
                            const auto bypassed = run (path, inputs, knobs, algo, 1.0f);
                            ASSERT_EQ (memcmp (bypassed.data(), inputs.data(), inputs.size() * sizeof (float)), 0)
                                << ProcessingPath::name (path);

                            // A NaN Bypass, which a host could send, is not below 1:
                            // it bypasses, on this path as on the scalar one.
                            for (auto each : {Path::scalar, path})
                            {
                                const auto notANumber = run (each, inputs, knobs, algo, std::nanf (""));
                                ASSERT_EQ (memcmp (notANumber.data(), inputs.data(), inputs.size() * sizeof (float)), 0)
                                    << ProcessingPath::name (each) << ": a NaN Bypass";
                            }
                        }
        RecordProperty (std::string ("worst_") + ProcessingPath::name (path), std::to_string (worst));
        std::printf ("%s: worst difference from the scalar path %.3g\n", ProcessingPath::name (path), (double) worst);
    }

    // Every x86-64 CPU has SSE2, so at least one vector path runs on the machines this
    // is built for.
#if defined(__x86_64__) && defined(__linux__)
    EXPECT_GE (pathsRun, 1);
#endif
}

TEST (ProcessingPath, SwitchesThrownBetweenTwoSamplesOfAVectorLandOnTheSecond)
{
    checkSwitchesThrownWhileAVectorReadsThem<4>();
    checkSwitchesThrownWhileAVectorReadsThem<8>();
    checkSwitchesThrownWhileAVectorReadsThem<16>();
}

TEST (ProcessingPath, OnlyPathsThisCpuRunsAreChosen)
{
    ASSERT_TRUE (ProcessingPath::isAvailable (Path::scalar));

    for (auto path : {Path::scalar, Path::sse2, Path::avx2, Path::avx512})
    {
        TonvakAudioProcessor processor;
        const auto before = processor.getProcessingPath();
        EXPECT_EQ (processor.useProcessingPath (path), ProcessingPath::isAvailable (path))
            << ProcessingPath::name (path);
        EXPECT_EQ (processor.getProcessingPath(), ProcessingPath::isAvailable (path) ? path : before);

        // The variable picks a path only where the CPU runs it.
        const ScopedEnvironment wanted (ProcessingPath::name (path));
        if (ProcessingPath::isAvailable (path))
        {
            EXPECT_EQ (ProcessingPath::chosen(), path);
        }
        else
        {
            EXPECT_TRUE (ProcessingPath::isAvailable (ProcessingPath::chosen()));
        }
    }

    // Without a wish the widest available path runs.
    const ScopedEnvironment none ("");
    const auto widest = ProcessingPath::chosen();
    for (auto path : vectorPaths)
    {
        if (ProcessingPath::isAvailable (path))
        {
            EXPECT_GE ((int) widest, (int) path);
        }
    }
}
