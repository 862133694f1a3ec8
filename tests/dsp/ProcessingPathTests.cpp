// The vector processing paths against the scalar one: the same curves to within the
// vector bound over a grid of settings, untouched samples when bypassed, switches
// read for every sample and honoured point by point, and only paths that this CPU
// can run.

#include "PipelineRun.h"
#include "helpers/Reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>

using ProcessingPath::Path;

namespace
{
const Path vectorPaths[] = {Path::sse2, Path::avx2, Path::avx512, Path::neon};

// Inputs a host may send: a sweep beyond -1..1, zeros, and denormals.
std::vector<float> awkwardInputs()
{
    std::vector<float> inputs {0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.4e-45f, 3.0f, -3.0f, 1.0f, -1.0f};
    for (int i = -175; i <= 175; ++i)
        inputs.push_back ((float) i / 100.0f);
    return inputs; // 360 samples: neither a multiple of 16 nor of 8
}

// One channel at the host's rate, as processBlock runs it.
std::vector<float> run (Path path, std::vector<float> samples, const Distortion::Knobs& knobs, float algo, float bypass)
{
    PipelineRun runner (1, path);
    runner.knobs = knobs;
    runner.algo = algo;
    runner.bypass = bypass;
    float* channels[] = {samples.data()};
    runner.pipeline->process (channels, 1, (int) samples.size(), knobs, runner.bypass, runner.algo);
    return samples;
}

// A switch that another thread throws after a given number of reads.
struct ScriptedSwitch
{
    float before, after;
    int readsBefore;
    mutable int reads = 0;
};

// What Switches::read finds for a scripted switch, as for a parameter's value cell.
std::uint32_t bitsOf (const ScriptedSwitch& s)
{
    const float value = s.reads++ < s.readsBefore ? s.before : s.after;
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// The reads after which a switch is thrown: every `every`th, and after the last.
std::vector<int> moments (int count, int every)
{
    std::vector<int> at;
    for (int i = 0; i < count; i += every)
        at.push_back (i);
    at.push_back (count);
    return at;
}

// Every pair of moments at which Bypass and Algo may be thrown while `count` samples
// read them: sample i must see each switch as its (i+1)th read found it, decided as
// the rule says (processed only while Bypass is below 1, so not for a NaN; algorithm
// 2 where Algo > 0, whatever Bypass says).
void checkSwitchesThrownWhileSamplesReadThem (int count, int every)
{
    const std::pair<float, float> bypassThrows[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {NAN, 0.0f}, {0.0f, 0.0f}};
    const std::pair<float, float> algoThrows[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};

    for (const auto& [bypassBefore, bypassAfter] : bypassThrows)
        for (const auto& [algoBefore, algoAfter] : algoThrows)
            for (int bypassAt : moments (count, every))
                for (int algoAt : moments (count, every))
                {
                    const ScriptedSwitch bypass {bypassBefore, bypassAfter, bypassAt};
                    const ScriptedSwitch algo {algoBefore, algoAfter, algoAt};
                    const auto got = Switches::read (bypass, algo, count);
                    ASSERT_EQ (bypass.reads, count);
                    ASSERT_EQ (algo.reads, count);

                    bool allProcessed = true;
                    for (int i = 0; i < count; ++i)
                    {
                        const bool processed = (i < bypassAt ? bypassBefore : bypassAfter) < 1.0f;
                        allProcessed = allProcessed && processed;
                        const bool second = (i < algoAt ? algoBefore : algoAfter) > 0.0f;
                        ASSERT_EQ (Switches::Bits::of (got.processed, i, 1) != 0, processed)
                            << count << " samples, Bypass " << bypassBefore << " -> " << bypassAfter << " at read "
                            << bypassAt << ", sample " << i;
                        ASSERT_EQ (Switches::Bits::of (got.second, i, 1) != 0, second)
                            << count << " samples, Algo " << algoBefore << " -> " << algoAfter << " at read " << algoAt
                            << ", sample " << i;
                    }
                    ASSERT_EQ (got.allProcessed (count), allProcessed)
                        << count << " samples, Bypass " << bypassBefore << " -> " << bypassAfter << " at read "
                        << bypassAt;
                }
}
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
                            const Distortion::Knobs knobs {drive, input, output, fm};
                            const auto scalar = run (Path::scalar, inputs, knobs, algo, 0.0f);
                            const auto vector = run (path, inputs, knobs, algo, 0.0f);
                            for (std::size_t n = 0; n < inputs.size(); ++n)
                            {
                                ASSERT_NEAR (scalar[n],
                                             reference (inputs[n], drive, input, output, fm, algo > 0.0f),
                                             scalarTolerance);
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
        std::printf ("%s: worst difference from the scalar path %.3g\n", ProcessingPath::name (path), (double) worst);
    }

    // Every x86-64 CPU has SSE2, so at least one vector path runs on the machines this
    // is built for.
#if defined(__x86_64__) && defined(__linux__)
    EXPECT_GE (pathsRun, 1);
#endif
}

TEST (ProcessingPath, SwitchesThrownBetweenTwoSamplesLandOnTheSecond)
{
    checkSwitchesThrownWhileSamplesReadThem (16, 1);
    checkSwitchesThrownWhileSamplesReadThem (13, 1);
    checkSwitchesThrownWhileSamplesReadThem (Switches::maxSamples, 3);
}

TEST (ProcessingPath, EveryPointTakesItsOwnSamplesSwitches)
{
    // Samples whose switches differ from their neighbours', at the host's rate (where a
    // vector holds several samples and bypassed ones stay as they are) and
    // oversampled (where a vector holds part of one sample, or a few, and every point
    // runs through the curves of its own sample's algorithm).
    std::mt19937 random (29);
    const Distortion::Knobs knobs {4.0f, 1.0f, 0.8f, 6.0f};
    for (auto path : availablePaths())
        for (int pointsPerSample : {1, 2, 4, 8, 16, 32, 64})
            for (int numSamples : {Switches::maxSamples, 37, 1})
            {
                Switches::Bits switches;
                for (int i = 0; i < numSamples; ++i)
                    switches.set (i, i + 1, random() % 3 != 0, random() % 2 != 0);

                std::vector<float> points ((std::size_t) (numSamples * pointsPerSample));
                for (auto& p : points)
                    p = std::uniform_real_distribution<float> (-1.5f, 1.5f) (random);
                auto got = points;
                const bool leaveBypassed = pointsPerSample == 1;
                Curves::apply (path, got.data(), numSamples, pointsPerSample, switches, leaveBypassed, knobs);

                for (std::size_t p = 0; p < points.size(); ++p)
                {
                    const int sample = (int) p / pointsPerSample;
                    const bool processed = Switches::Bits::of (switches.processed, sample, 1) != 0;
                    const bool second = Switches::Bits::of (switches.second, sample, 1) != 0;
                    if (leaveBypassed && !processed)
                    {
                        ASSERT_EQ (got[p], points[p]) << ProcessingPath::name (path) << ", point " << p;
                    }
                    else
                    {
                        ASSERT_NEAR (got[p],
                                     reference (points[p], knobs.drive, knobs.input, knobs.output, knobs.fm, second),
                                     vectorTolerance)
                            << ProcessingPath::name (path) << ", " << pointsPerSample << " points per sample, point "
                            << p;
                    }
                }
            }
}

TEST (ProcessingPath, OnlyPathsThisCpuRunsAreChosen)
{
    struct ScopedEnvironment
    {
        explicit ScopedEnvironment (const char* value) { setenv ("PIVOR_PROCESSING", value, 1); }
        ~ScopedEnvironment() { setenv ("PIVOR_PROCESSING", previous.c_str(), 1); }
        std::string previous = std::getenv ("PIVOR_PROCESSING") != nullptr ? std::getenv ("PIVOR_PROCESSING") : "";
    };

    ASSERT_TRUE (ProcessingPath::isAvailable (Path::scalar));
    for (auto path : ProcessingPath::all)
    {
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
