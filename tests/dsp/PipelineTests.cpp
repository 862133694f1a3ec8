// The one pipeline: Off is the curves at the host's rate bit for bit, blocks of any
// length give the same samples, the vector paths stay near the scalar one at every
// factor with both kinds of filters, nothing is allocated, and a change of factor while audio plays crossfades
// to a warmed-up chain instead of restarting from silence.

#include "PipelineRun.h"
#include "helpers/AllocationCounter.h"
#include "helpers/Reference.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const int oversampledFactors[] = {2, 4, 8, 16, 32, 64};

// A change of factor, and of filters, while audio plays.
struct Change
{
    int from, to;
    Oversampling::FilterKind fromFilters = Oversampling::FilterKind::linearPhase,
                             toFilters = Oversampling::FilterKind::linearPhase;
};

float largestStep (const std::vector<float>& x, std::size_t from, std::size_t to)
{
    float largest = 0.0f;
    for (std::size_t n = from + 1; n < to; ++n)
        largest = std::max (largest, std::abs (x[n] - x[n - 1]));
    return largest;
}
} // namespace

TEST (Pipeline, OffIsTheCurvesAtTheHostsRateBitForBit)
{
    // Another factor and back: the same samples as a pipeline that never had one.
    PipelineRun plain, switched;
    for (auto* run : {&plain, &switched})
        run->knobs = {4.0f, 0.88f, 1.0f, 6.0f};
    switched.pipeline->setFactor (8);
    switched.run (sine (4096, 440.0, 0.5f));
    switched.pipeline->setFactor (1);
    switched.run (sine (4096, 440.0, 0.5f));
    EXPECT_EQ (switched.pipeline->factorInUse(), 1);

    const auto input = sine (8192, 1319.0, 0.5f);
    const auto a = plain.run (input), b = switched.run (input);
    ASSERT_EQ (std::memcmp (a.data(), b.data(), a.size() * sizeof (float)), 0);
    for (std::size_t n = 0; n < input.size(); ++n)
        ASSERT_NEAR (a[n], reference (input[n], 4.0f, 0.88f, 1.0f, 6.0f, false), scalarTolerance) << n;
}

TEST (Pipeline, BlocksOfAnyLengthGiveTheSameSamples)
{
    // The filters carry their history across blocks and across the chunks a long block
    // is cut into: how the audio is cut makes no difference. The linear-phase filters
    // give the same samples bit for bit. The all-pass filters on a vector path run
    // whole vectors where a chunk allows and the rest sample by sample, which rounds
    // differently: there the samples agree to rounding, which the curves magnify as
    // they would any difference between paths.
    using Oversampling::FilterKind;
    const auto input = sine (20000, 3001.0, 0.6f);
    for (auto [kind, path] : {std::pair {FilterKind::linearPhase, ProcessingPath::Path::scalar},
                              std::pair {FilterKind::lowLatency, ProcessingPath::Path::scalar},
                              std::pair {FilterKind::lowLatency, ProcessingPath::chosen()}})
        for (int factor : oversampledFactors)
        {
            const auto label = std::to_string (factor) + "x, " + ProcessingPath::name (path) +
                               (kind == FilterKind::lowLatency ? ", low latency" : "");
            std::vector<std::vector<float>> outputs;
            for (const auto& sizes : std::vector<std::vector<int>> {{512}, {1, 37, 1000, 4096, 3}, {128}, {8192}})
            {
                PipelineRun run (factor, path);
                run.pipeline->setFilters (kind);
                run.pipeline->prepare (48000.0);
                run.knobs = {4.0f, 1.0f, 1.0f, 6.0f};
                outputs.push_back (run.run (input, sizes));
            }
            const bool exact = kind == FilterKind::linearPhase || path == ProcessingPath::Path::scalar;
            for (std::size_t i = 1; i < outputs.size(); ++i)
                if (exact)
                {
                    ASSERT_EQ (std::memcmp (outputs[0].data(), outputs[i].data(), input.size() * sizeof (float)), 0)
                        << label << ", cutting " << i;
                }
                else
                {
                    for (std::size_t n = 0; n < input.size(); ++n)
                        ASSERT_NEAR (outputs[0][n], outputs[i][n], 1.0e-4f)
                            << label << ", cutting " << i << ", sample " << n;
                }
        }
}

TEST (Pipeline, VectorPathsStayCloseToTheScalarPathAtEveryFactor)
{
    // The filters sum in another order on each path (the all-pass filters along whole
    // vectors at once), and the curves differ by the vector sine's and tanh's few units
    // in the last place.
    using Oversampling::FilterKind;
    const auto input = sine (6000, 1319.0, 0.5f);
    const auto runOn = [&] (ProcessingPath::Path path, int factor, FilterKind kind, bool algo2)
    {
        PipelineRun run (factor, path);
        run.pipeline->setFilters (kind);
        run.pipeline->prepare (48000.0);
        run.knobs = {4.0f, 1.0f, 1.0f, 6.0f};
        run.algo = algo2 ? 1.0f : 0.0f;
        return run.run (input, {512, 77});
    };
    for (auto path : availablePaths())
        for (auto kind : {FilterKind::linearPhase, FilterKind::lowLatency})
            for (int factor : oversampledFactors)
                for (bool algo2 : {false, true})
                {
                    const auto got = runOn (path, factor, kind, algo2),
                               want = runOn (ProcessingPath::Path::scalar, factor, kind, algo2);
                    for (std::size_t n = 0; n < input.size(); ++n)
                        ASSERT_NEAR (got[n], want[n], 1.0e-4f) << ProcessingPath::name (path) << ", " << factor << "x"
                                                               << (kind == FilterKind::lowLatency ? " low latency" : "")
                                                               << ", algorithm " << (algo2 ? 2 : 1) << ", sample " << n;
                }
}

TEST (Pipeline, ProcessingAndChangingFactorAllocateNothing)
{
    for (int factor : {1, 2, 4, 8, 16, 32, 64})
    {
        PipelineRun run (factor);
        run.pipeline->setFilters (factor % 4 == 0 ? Oversampling::FilterKind::lowLatency
                                                  : Oversampling::FilterKind::linearPhase);
        run.pipeline->prepare (48000.0);
        std::vector<float> left (4096, 0.25f), right (4096, -0.25f);
        float* channels[] = {left.data(), right.data()};
        ScopedAllocationCounter counter;
        run.pipeline->process (channels, 2, 4096, run.knobs, run.bypass, run.algo);
        // A change of factor, its crossfade, and one more change after it.
        run.pipeline->setFactor (factor == Oversampling::maxFactor ? 2 : factor * 2);
        run.pipeline->process (channels, 2, 64, run.knobs, run.bypass, run.algo);
        run.pipeline->process (channels, 2, 4096, run.knobs, run.bypass, run.algo);
        run.pipeline->setFactor (1);
        run.pipeline->process (channels, 2, 4096, run.knobs, run.bypass, run.algo);
        run.pipeline->setFilters (Oversampling::FilterKind::lowLatency);
        run.pipeline->setFactor (16);
        run.pipeline->process (channels, 2, 4096, run.knobs, run.bypass, run.algo);
        EXPECT_EQ (counter.count(), 0) << factor << "x";
    }
}

TEST (Pipeline, FactorChangesWhileAudioPlaysCrossfadeWithoutAClick)
{
    // A sine plays and the factor changes mid-stream, each way. The output keeps
    // going: no step between two samples much larger than the largest in steady
    // running at either factor, no stretch of near-silence, nothing but numbers.
    using Oversampling::FilterKind;
    const Change changes[] = {{1, 8},
                              {8, 1},
                              {8, 16},
                              {16, 8},
                              {32, 64},
                              {64, 2},
                              {2, 64},
                              {1, 64},
                              {8, 8, FilterKind::linearPhase, FilterKind::lowLatency},
                              {16, 16, FilterKind::lowLatency, FilterKind::linearPhase},
                              {1, 16, FilterKind::lowLatency, FilterKind::lowLatency},
                              {32, 1, FilterKind::lowLatency, FilterKind::lowLatency}};
    const auto input = sine (24000, 440.0, 0.5f);
    constexpr std::size_t switchAt = 12000;

    for (const auto& change : changes)
        for (int blockSize : {512, 64})
        {
            const auto steady = [&] (int factor, FilterKind filters)
            {
                PipelineRun run (factor);
                run.pipeline->setFilters (filters);
                run.pipeline->prepare (48000.0);
                run.knobs = {2.0f, 0.88f, 1.0f, 2.0f};
                const auto out = run.run (input, {blockSize});
                return largestStep (out, 4000, out.size());
            };
            const float steadyStep =
                std::max (steady (change.from, change.fromFilters), steady (change.to, change.toFilters));

            PipelineRun run (change.from);
            run.pipeline->setFilters (change.fromFilters);
            run.pipeline->prepare (48000.0);
            run.knobs = {2.0f, 0.88f, 1.0f, 2.0f};
            const auto out = run.run (input,
                                      {blockSize},
                                      [&] (std::size_t start)
                                      {
                                          if (start >= switchAt)
                                          {
                                              run.pipeline->setFactor (change.to);
                                              run.pipeline->setFilters (change.toFilters);
                                          }
                                      });
            EXPECT_EQ (run.pipeline->factorInUse(), change.to);
            EXPECT_EQ (run.pipeline->latencyInUse(), Oversampling::latencyOf (change.to, change.toFilters));

            const auto name = [] (int factor, FilterKind filters)
            { return std::to_string (factor) + "x" + (filters == FilterKind::lowLatency ? " low latency" : ""); };
            const auto label = name (change.from, change.fromFilters) + " -> " + name (change.to, change.toFilters) +
                               ", blocks of " + std::to_string (blockSize);
            EXPECT_LE (largestStep (out, 4000, out.size()), 1.5f * steadyStep) << label;
            int quiet = 0, longestQuiet = 0;
            for (std::size_t n = 4000; n < out.size(); ++n)
            {
                ASSERT_TRUE (std::isfinite (out[n])) << label << ", sample " << n;
                quiet = std::abs (out[n]) < 1.0e-3f ? quiet + 1 : 0;
                longestQuiet = std::max (longestQuiet, quiet);
            }
            EXPECT_LE (longestQuiet, 2) << label << ": samples in a row below 1e-3";
        }
}

TEST (Pipeline, AChangeDuringACrossfadeWaitsForItAndTheLatestWins)
{
    // 8x is chosen, then 4x and 16x while the fade to 8x runs: 8x finishes its fade,
    // then the output fades to 16x, and 4x never plays.
    PipelineRun run (1);
    std::vector<int> inUse {1};
    std::vector<std::size_t> changedAt;
    run.run (sine (4800, 440.0, 0.5f),
             {32},
             [&] (std::size_t start)
             {
                 if (run.pipeline->factorInUse() != inUse.back())
                     inUse.push_back (run.pipeline->factorInUse()), changedAt.push_back (start);
                 if (start == 64)
                     run.pipeline->setFactor (8);
                 if (start == 96)
                     run.pipeline->setFactor (4);
                 if (start == 128)
                     run.pipeline->setFactor (16);
             });
    ASSERT_EQ (inUse, (std::vector<int> {1, 8, 16}));
    // The second transition starts only once the first has warmed up and faded.
    EXPECT_GE (changedAt[1] - changedAt[0], (std::size_t) Pipeline::warmUpSamples + 240u);
}

TEST (Pipeline, WhileTheHostRendersTheRenderingFactorRuns)
{
    // A factor chosen for rendering plays only while the host renders faster than real
    // time; the move each way is a transition like any other.
    PipelineRun run (8);
    run.pipeline->setRenderingFactor (32);
    EXPECT_EQ (run.pipeline->factorToRunAt(), 8);
    const auto input = sine (12000, 440.0, 0.5f);
    run.run (input, {512}, [&] (std::size_t start) { run.pipeline->setRendering (start >= 2048 && start < 8192); });
    EXPECT_EQ (run.pipeline->factorInUse(), 8);

    std::vector<int> inUse;
    run.run (input,
             {512},
             [&] (std::size_t start)
             {
                 run.pipeline->setRendering (start >= 2048);
                 if (inUse.empty() || inUse.back() != run.pipeline->factorInUse())
                     inUse.push_back (run.pipeline->factorInUse());
             });
    EXPECT_EQ (inUse, (std::vector<int> {8, 32}));
    EXPECT_EQ (run.pipeline->latencyInUse(), Oversampling::latencyOf (32));

    // "Same as playback" (1) renders at the playback factor.
    run.pipeline->setRenderingFactor (1);
    EXPECT_EQ (run.pipeline->factorToRunAt(), 8);
}

TEST (Pipeline, AConstantInputStaysConstantThroughEveryChange)
{
    // Every chain, warmed up, makes a constant input the same constant output, to the
    // filters' rounding. So any dip or bump while the factor or the filters change is
    // the transition's own: a chain heard before it has warmed up, or crossfade gains
    // that do not add up to one. A very low level shows the same as a loud one.
    using Oversampling::FilterKind;
    const Change changes[] = {{1, 8},
                              {8, 1},
                              {8, 16},
                              {2, 64},
                              {8, 8, FilterKind::linearPhase, FilterKind::lowLatency},
                              {16, 1, FilterKind::lowLatency, FilterKind::lowLatency},
                              {1, 32, FilterKind::lowLatency, FilterKind::lowLatency}};
    constexpr std::size_t length = 12000, switchAt = 4096;
    for (const auto& change : changes)
        for (float level : {0.3f, 1.0e-3f})
        {
            PipelineRun run (change.from, ProcessingPath::chosen());
            run.pipeline->setFilters (change.fromFilters);
            run.pipeline->prepare (48000.0);
            run.knobs = {2.0f, 0.88f, 1.0f, 2.0f};
            const auto out = run.run (std::vector<float> (length, level),
                                      {256},
                                      [&] (std::size_t start)
                                      {
                                          if (start == switchAt)
                                          {
                                              run.pipeline->setFactor (change.to);
                                              run.pipeline->setFilters (change.toFilters);
                                          }
                                      });
            ASSERT_EQ (run.pipeline->factorInUse(), change.to);
            const float steady = out[switchAt - 1];
            ASSERT_NEAR (out.back(), steady, 1.0e-4f * std::abs (steady));
            for (std::size_t n = switchAt; n < length; ++n)
                ASSERT_NEAR (out[n], steady, 1.0e-4f * std::abs (steady))
                    << change.from << "x -> " << change.to << "x at level " << level << ", sample " << n;
        }
}

TEST (Pipeline, NothingAHostSendsSilencesAChannel)
{
    // A sample that is not a number, or infinite, alone or in a run, on the left
    // channel, processed or bypassed (and Bypass let go later). The filters take it as
    // a zero: every output sample but the bad ones' own is what zeros in their place
    // give, bit for bit, and finite. The bad samples' own come out as Off's curves or
    // a bypass make them: a NaN passed on, not a NaN kept.
    using Oversampling::FilterKind;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Bad
    {
        const char* what;
        float value;
        std::size_t length;
    };
    const Bad bads[] = {{"a NaN", nan, 1}, {"+Inf", inf, 1}, {"-Inf", -inf, 1}, {"200 NaNs", nan, 200}};
    constexpr std::size_t length = 16384, badAt = 3001, bypassFrom = 2816, bypassTo = 6144;
    const auto input = sine ((int) length, 440.0, 0.5f);

    for (int factor : Oversampling::factors)
        for (auto kind : {FilterKind::linearPhase, FilterKind::lowLatency})
            for (const auto& bad : bads)
                for (bool bypassed : {false, true})
                {
                    if (factor == 1 && kind == FilterKind::lowLatency)
                        continue;
                    const auto label = std::to_string (factor) + "x" +
                                       (kind == FilterKind::lowLatency ? " low latency, " : ", ") + bad.what +
                                       (bypassed ? ", bypassed" : "");
                    const auto render = [&] (float value)
                    {
                        auto x = input;
                        std::fill_n (x.begin() + badAt, bad.length, value);
                        PipelineRun run (factor, ProcessingPath::chosen());
                        run.pipeline->setFilters (kind);
                        run.pipeline->prepare (48000.0);
                        run.knobs = {4.0f, 0.88f, 1.0f, 6.0f};
                        return run.run (x,
                                        {256},
                                        [&] (std::size_t start) {
                                            run.bypass =
                                                bypassed && start >= bypassFrom && start < bypassTo ? 1.0f : 0.0f;
                                        });
                    };
                    const auto got = render (bad.value), want = render (0.0f);
                    const auto latency = (std::size_t) Oversampling::latencyOf (factor, kind);
                    // Where the bad samples come out as themselves (bypassed) or as the
                    // curves make them (Off).
                    const bool passedOn = bypassed || factor == 1;
                    for (std::size_t n = 0; n < length; ++n)
                    {
                        if (passedOn && n >= badAt + latency && n < badAt + latency + bad.length)
                            continue;
                        ASSERT_TRUE (std::isfinite (got[n])) << label << ", sample " << n;
                        ASSERT_EQ (std::memcmp (&got[n], &want[n], sizeof (float)), 0)
                            << label << ", sample " << n << ": " << got[n] << " where zeros give " << want[n];
                    }
                }
}

TEST (Pipeline, TheHostsBypassCrossfadesBothWaysAndHoldsTheInputBitForBit)
{
    // A gentle sine; the host bypasses at a block's start and lets go later. Both ways
    // the output moves over a crossfade, no step much larger than steady running's;
    // once the fade is over it is the input, held back by the latency, bit for bit.
    using Oversampling::FilterKind;
    constexpr std::size_t length = 36864, on = 12288, off = 24576;
    const auto input = sine ((int) length, 220.0, 0.4f);
    for (const auto& setting : {std::pair {1, FilterKind::linearPhase},
                                std::pair {8, FilterKind::linearPhase},
                                std::pair {8, FilterKind::lowLatency},
                                std::pair {64, FilterKind::lowLatency}})
        for (int blockSize : {512, 64})
        {
            const int factor = setting.first;
            const auto kind = setting.second;
            const auto label = std::to_string (factor) + "x" + (kind == FilterKind::lowLatency ? " low latency" : "") +
                               ", blocks of " + std::to_string (blockSize);
            const auto render = [&] (bool toggles)
            {
                PipelineRun run (factor, ProcessingPath::chosen());
                run.pipeline->setFilters (kind);
                run.pipeline->prepare (48000.0);
                run.knobs = {3.0f, 0.88f, 1.0f, 3.0f};
                return run.run (input,
                                {blockSize},
                                [&] (std::size_t start) { run.hostBypassed = toggles && start >= on && start < off; });
            };
            const auto out = render (true), processed = render (false);
            const auto latency = (std::size_t) Oversampling::latencyOf (factor, kind);
            const float steadyStep = std::max (largestStep (processed, 4000, length), largestStep (input, 0, length));
            EXPECT_LE (largestStep (out, on - 64, on + 512), 1.5f * steadyStep) << label << ", bypassing";
            EXPECT_LE (largestStep (out, off - 64, off + 512), 1.5f * steadyStep) << label << ", letting go";

            const std::size_t fade = 240; // 5 ms at 48 kHz
            for (std::size_t n = on + fade; n < off; ++n)
                ASSERT_EQ (out[n], input[n - latency]) << label << ", sample " << n;
            for (std::size_t n = off + fade; n < length; ++n)
                ASSERT_EQ (out[n], processed[n]) << label << ", sample " << n;
        }
}
