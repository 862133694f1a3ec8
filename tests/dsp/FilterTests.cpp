// The oversampling filters: each stage's response worked out from its taps, the
// chain's delay and ring against an impulse, bypassed audio held back bit for bit,
// and the aliasing each factor leaves, to a bound somewhat looser than the
// benchmark's goals (so that a broken filter fails here while the benchmark reports
// the exact figures).

#include "PipelineRun.h"
#include "bench/Aliasing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const int oversampledFactors[] = {2, 4, 8, 16, 32, 64};

// A stage's gain at `f` cycles per sample of its high rate, from its whole impulse
// response: one half at the centre, the branch's taps at the odd distances.
double responseAt (const Oversampling::HalfBand& filter, double f)
{
    const int m = filter.halfLength;
    std::complex<double> sum = 0.5;
    for (int i = 0; i <= m; ++i)
        sum += (double) filter.taps[(std::size_t) i] * std::polar (1.0, -2.0 * M_PI * f * (2 * i - m));
    return std::abs (sum);
}
} // namespace

TEST (Filters, EveryStageMeetsItsStopbandFromItsTaps)
{
    for (int s = 1; s <= Oversampling::maxStages; ++s)
    {
        const auto& filter = Oversampling::stage (s);
        const double highRate = 1 << s; // in multiples of the host's rate
        // The band up to 0.45 of the host's rate passes; whatever would fold into it
        // at the stage's low rate (half its high one) is stopped.
        const double passbandEdge = 0.45 / highRate, stopbandStart = 0.5 - passbandEdge;
        EXPECT_DOUBLE_EQ (filter.stopbandStart, stopbandStart) << "stage " << s;
        EXPECT_GE (filter.stopbandDb, 100.0) << "stage " << s;
        EXPECT_EQ (filter.halfLength % 2, 1) << "stage " << s;

        double worstPass = 0.0, worstStop = 0.0;
        const int points = 20000;
        for (int i = 0; i <= points; ++i)
        {
            worstPass = std::max (worstPass, std::abs (responseAt (filter, passbandEdge * i / points) - 1.0));
            worstStop = std::max (worstStop, responseAt (filter, stopbandStart + (0.5 - stopbandStart) * i / points));
        }
        const double stopDb = 20.0 * std::log10 (worstStop);
        std::printf ("stage %d: %d taps, stopband %.1f dB (design %.0f), passband within %.2g\n",
                     s,
                     2 * filter.halfLength + 1,
                     stopDb,
                     filter.stopbandDb,
                     worstPass);
        EXPECT_LE (stopDb, -filter.stopbandDb) << "stage " << s;
        EXPECT_LE (worstPass, 1.0e-4) << "stage " << s;
    }
}

TEST (Filters, TheLatencyIsTheDelayOfAnImpulseTheTailItsRingAndBypassIsHeldBack)
{
    for (int factor : oversampledFactors)
    {
        const int latency = Oversampling::latencyOf (factor), tail = Oversampling::tailOf (factor);
        EXPECT_GT (latency, 0);
        EXPECT_GT (tail, 0);

        // At the defaults and a small level the curves are nearly a gain and map 0 to 0
        // exactly: the peak is where the impulse comes out, the filters being linear
        // in phase the response is symmetric about it, and past the ring it is silence.
        PipelineRun run (factor);
        std::vector<float> impulse (2048, 0.0f);
        impulse[300] = 1.0e-3f;
        const auto out = run.run (impulse);
        const auto peak =
            std::max_element (out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        const int at = (int) (peak - out.begin());
        EXPECT_EQ (at, 300 + latency) << factor << "x";
        for (int k = 1; k < 40; ++k)
            EXPECT_NEAR (out[(std::size_t) (at - k)], out[(std::size_t) (at + k)], 1.0e-3f * std::abs (*peak))
                << factor << "x, " << k << " samples either side of the peak";
        int last = (int) out.size() - 1;
        while (last > 0 && out[(std::size_t) last] == 0.0f)
            --last;
        EXPECT_LE (last - at, tail) << factor << "x: rings past its tail";
        EXPECT_GE (last - at, tail - 1) << factor << "x: the tail is longer than the ring";

        // Bypassed, the input comes out held back by the latency, bit for bit.
        run.bypass = 1.0f;
        const auto input = sine (3000, 997.0, 0.7f);
        const auto held = run.run (input, {64, 1, 333});
        for (std::size_t n = (std::size_t) latency; n < input.size(); ++n)
            ASSERT_EQ (held[n], input[n - (std::size_t) latency]) << factor << "x, sample " << n;
    }
    EXPECT_EQ (Oversampling::latencyOf (1), 0);
    EXPECT_EQ (Oversampling::tailOf (1), 0);
}

TEST (Filters, EachFactorKeepsTheAliasingUnderItsBound)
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
