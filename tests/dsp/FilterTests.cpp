// The oversampling filters: each stage's response worked out from its taps, the
// chain's delay and ring against an impulse, bypassed audio held back bit for bit,
// and the aliasing each factor leaves, to a bound somewhat looser than the
// benchmark's goals (so that a broken filter fails here while the benchmark reports
// the exact figures).

#include "PipelineRun.h"
#include "bench/Aliasing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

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

TEST (Filters, EveryLowLatencyStageMeetsItsStopbandFromItsCoefficients)
{
    // The half-band as its coefficients make it: half of branch 0 plus half of branch 1
    // a sample late, each branch a cascade of (a + z^-2) / (1 + a z^-2).
    const auto gainOf = [] (const AllPassHalfBand::Design& d, double f)
    {
        const auto z1 = std::polar (1.0, -2.0 * M_PI * f), z2 = z1 * z1;
        std::complex<double> branch0 = 1.0, branch1 = 1.0;
        for (double a : d.branch0)
            branch0 *= (a + z2) / (1.0 + a * z2);
        for (double a : d.branch1)
            branch1 *= (a + z2) / (1.0 + a * z2);
        return std::abs (0.5 * (branch0 + z1 * branch1));
    };
    for (int s = 1; s <= Oversampling::maxStages; ++s)
    {
        const auto& d = Oversampling::lowLatencyStage (s);
        const double passbandEdge = 0.45 / (1 << s), stopbandStart = 0.5 - passbandEdge;
        EXPECT_DOUBLE_EQ (d.stopbandStart, stopbandStart) << "stage " << s;
        EXPECT_GE (d.stopbandDb, 60.0) << "stage " << s;
        for (const auto& branch : {d.branch0, d.branch1})
        {
            EXPECT_LE (branch.size(), (std::size_t) AllPassHalfBand::maxSections) << "stage " << s;
            for (double a : branch)
                EXPECT_TRUE (a > 0.0 && a < 1.0) << "stage " << s << ": a coefficient of " << a;
        }

        double worstPass = 0.0, worstStop = 0.0;
        for (int i = 0; i <= 20000; ++i)
        {
            worstPass = std::max (worstPass, std::abs (gainOf (d, passbandEdge * i / 20000) - 1.0));
            worstStop = std::max (worstStop, gainOf (d, stopbandStart + (0.5 - stopbandStart) * i / 20000));
        }
        std::printf ("low-latency stage %d: %zu + %zu sections, stopband %.1f dB (design %.0f), passband within %.2g\n",
                     s,
                     d.branch0.size(),
                     d.branch1.size(),
                     20.0 * std::log10 (worstStop),
                     d.stopbandDb,
                     worstPass);
        EXPECT_LE (20.0 * std::log10 (worstStop), -d.stopbandDb) << "stage " << s;
        EXPECT_LE (worstPass, 1.0e-3) << "stage " << s;
    }
}

TEST (Filters, TheLatencyIsTheDelayOfAnImpulseTheTailItsRingAndBypassIsHeldBack)
{
    using Oversampling::FilterKind;
    for (auto kind : {FilterKind::linearPhase, FilterKind::lowLatency})
        for (int factor : oversampledFactors)
        {
            const auto label =
                std::to_string (factor) + "x, " + (kind == FilterKind::lowLatency ? "low latency" : "linear phase");
            const int latency = Oversampling::latencyOf (factor, kind), tail = Oversampling::tailOf (factor, kind);
            EXPECT_GT (latency, 0) << label;
            EXPECT_GT (tail, 0) << label;
            if (kind == FilterKind::lowLatency)
            {
                EXPECT_LE (latency, 4) << label;
            }

            // At the defaults and a small level the curves are nearly a gain and map 0 to
            // 0 exactly. The delay at low frequencies is the impulse response's centre of
            // mass; the linear-phase filters' response is symmetric about it and stops
            // dead past the ring, the IIRs' dies away within it.
            PipelineRun run (factor);
            run.pipeline->setFilters (kind);
            run.pipeline->prepare (48000.0);
            std::vector<float> impulse (4096, 0.0f);
            impulse[300] = 1.0e-3f;
            const auto out = run.run (impulse);
            double mass = 0.0, moment = 0.0;
            float peak = 0.0f;
            for (std::size_t n = 0; n < out.size(); ++n)
            {
                mass += out[n];
                moment += out[n] * ((double) n - 300.0);
                peak = std::max (peak, std::abs (out[n]));
            }
            EXPECT_EQ (std::lround (moment / mass), latency) << label << ": the delay is " << moment / mass;
            // The FIRs' response ends where it ends, exactly; the IIRs' is over once it is
            // 120 dB down.
            const float audible = kind == FilterKind::linearPhase ? 0.0f : peak * 1.0e-6f;
            int last = (int) out.size() - 1;
            while (last > 0 && std::abs (out[(std::size_t) last]) <= audible)
                --last;
            EXPECT_LE (last - 300 - latency, tail) << label << ": rings past its tail";
            if (kind == FilterKind::linearPhase)
            {
                const int at = 300 + latency;
                for (int k = 1; k < 40; ++k)
                    EXPECT_NEAR (out[(std::size_t) (at - k)], out[(std::size_t) (at + k)], 1.0e-3f * peak)
                        << label << ", " << k << " samples either side of the peak";
                EXPECT_GE (last - at, tail - 1) << label << ": the tail is longer than the ring";
            }

            // Bypassed, the input comes out held back by the latency, bit for bit.
            run.bypass = 1.0f;
            const auto input = sine (3000, 997.0, 0.7f);
            const auto held = run.run (input, {64, 1, 333});
            for (std::size_t n = (std::size_t) latency; n < input.size(); ++n)
                ASSERT_EQ (held[n], input[n - (std::size_t) latency]) << label << ", sample " << n;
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

    // The low-latency filters, against bounds a few dB looser than their goals (8x:
    // -70 and -30 dB for the two tones, 16x: -70 and -50 dB).
    const Bound lowLatencyBounds[] = {
        {Aliasing::moderate1, Aliasing::lowTone, 8, -67.0},
        {Aliasing::moderate1, Aliasing::highTone, 8, -27.0},
        {Aliasing::moderate2, Aliasing::lowTone, 8, -67.0},
        {Aliasing::moderate2, Aliasing::highTone, 8, -27.0},
        {Aliasing::moderate1, Aliasing::lowTone, 16, -67.0},
        {Aliasing::moderate1, Aliasing::highTone, 16, -47.0},
        {Aliasing::moderate2, Aliasing::lowTone, 16, -67.0},
        {Aliasing::moderate2, Aliasing::highTone, 16, -47.0},
    };
    for (const auto& b : lowLatencyBounds)
    {
        const auto measured = Aliasing::measure (b.setting, b.tone, b.factor, Oversampling::FilterKind::lowLatency);
        EXPECT_LE (measured.asrDb, b.asrDb)
            << "low latency, " << b.setting.name << ", " << Aliasing::hertzOf (b.tone) << " Hz, " << b.factor << "x";
    }
}
