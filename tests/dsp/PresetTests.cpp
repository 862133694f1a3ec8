// The factory presets as they play: distinct, and none takes a full-scale sine of any
// frequency, at the usual rates, past full scale, oversampled filters' peaks included.

#include "PipelineRun.h"
#include "processor/Presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>

// Both tests walk PresetList::factory. The first plays sines through a PipelineRun set up from
// each preset and judges the loudest sample; the second checks the stored values, without audio,
// and the lookup by name.
TEST (Presets, NoneTakesAFullScaleSinePastFullScale)
{
    for (const auto& preset : PresetList::factory)
    {
        // One peak gathers all rates and tones, so a preset gets a single verdict at its worst
        // case.
        float peak = 0.0f;
        for (double rate : {44100.0, 48000.0, 96000.0})
            for (int tone = 0; tone < 47; ++tone)
            {
                // 25 Hz to 19 kHz, on steps apart from the ones the Outputs were set on.
                const double hz = 25.0 * std::pow (760.0, tone / 46.0);
                // A fresh run for every tone keeps filter and smoothing state from leaking into
                // the next measurement.
                PipelineRun run (preset.oversampling, ProcessingPath::chosen(), rate);
                run.pipeline->setFilters (preset.filters);
                run.pipeline->prepare (rate);
                // Values 0 to 3 are the knobs and 4 is Algo; value 5, Bypass, is not passed on
                // here, and the other test holds it at 0.
                run.knobs = {preset.values[0], preset.values[1], preset.values[2], preset.values[3]};
                run.algo = preset.values[4];
                const auto out = run.run (sine (12000, hz, 1.0f, rate));
                // Leaves the start-up out; the 10000 samples kept still span over two periods of
                // 25 Hz at 96 kHz (3840 samples each).
                for (std::size_t n = 2000; n < out.size(); ++n)
                    peak = std::max (peak, std::abs (out[n]));
            }
        std::printf ("%-16s %3dx %-12s peak %.3f (%.2f dBFS)\n",
                     preset.name,
                     preset.oversampling,
                     preset.filters == Oversampling::FilterKind::lowLatency ? "low latency" : "linear phase",
                     (double) peak,
                     20.0 * std::log10 ((double) peak));
        EXPECT_LE (peak, 1.0f) << preset.name;
        // 0.25 is about -12 dBFS.
        EXPECT_GT (peak, 0.25f) << preset.name << " is far quieter than it need be";
    }
}

TEST (Presets, EachIsItsOwnAndWithinTheParametersRanges)
{
    std::set<std::string> names;
    // Only the values are compared, so presets differing just in oversampling or filters count as
    // duplicates.
    std::set<std::array<float, numParameters>> settings;
    for (const auto& preset : PresetList::factory)
    {
        EXPECT_TRUE (names.insert (preset.name).second) << preset.name;
        EXPECT_TRUE (settings.insert (preset.values).second) << preset.name;
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            EXPECT_GE (preset.values[i], parameterTable[i].minimum) << preset.name;
            EXPECT_LE (preset.values[i], parameterTable[i].maximum) << preset.name;
            // On the parameters' 0.01 grid, as a host would show it.
            EXPECT_NEAR (preset.values[i] * 100.0f, std::round (preset.values[i] * 100.0f), 1.0e-3f) << preset.name;
        }
        EXPECT_EQ (preset.values[5], 0.0f) << preset.name << ": a preset that bypasses";
        EXPECT_TRUE (Oversampling::isFactor (preset.oversampling)) << preset.name;
        // Compares addresses: the lookup must return the list's own element, not a copy.
        EXPECT_EQ (PresetList::named (preset.name), &preset);
    }
    EXPECT_GE (PresetList::factory.size(), 8u);
    EXPECT_EQ (PresetList::named ("hard fold"), PresetList::named ("Hard Fold"));
    EXPECT_EQ (PresetList::named ("Nonesuch"), nullptr);
}
