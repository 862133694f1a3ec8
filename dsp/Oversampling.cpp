#include "Oversampling.h"

#include "VectorMaths.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Oversampling
{
namespace
{
// The band kept intact, as a fraction of the input's sample rate: 19.8 kHz at
// 44.1 kHz, 21.6 kHz at 48 kHz. Above it each stage may let some of what folds back
// through, which the next stage down (or, last, the input's own rate) lands above it.
constexpr double passband = 0.45;
// How far each stage pushes down everything that would fold back into the band. The
// curves leave most above the band just over the first two stages' rates, and that is
// what bounds the aliasing at 16x and up: there the first three stages do more, the
// second most. Higher still they would cost more than they pay.
constexpr double stopbandDb[maxStages] = {110.0, 125.0, 110.0, 100.0, 100.0, 100.0};

constexpr double pi = 3.14159265358979323846;

// Reads past the end of a buffer by up to one vector are harmless: every buffer has
// this many floats to spare, and what is computed from them is never used.
constexpr int slack = 32;

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// A Kaiser-window half-band filter of half-length m (odd), normalised to a gain of 1
// at 0 Hz, with its taps rounded to single precision as the kernels use them.
HalfBand kaiser (int m, double attenuationDb)
{
    const double beta = 0.1102 * (attenuationDb - 8.7);
    std::vector<double> taps ((std::size_t) m + 1);
    double sum = 0.0;
    for (int i = 0; i <= m; ++i)
    {
        const double n = 2.0 * i - m; // odd distances from the centre
        const double sinc = std::sin (pi * n / 2.0) / (pi * n);
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - (n / m) * (n / m)))) / besselI0 (beta);
        taps[(std::size_t) i] = sinc * window;
        sum += taps[(std::size_t) i];
    }
    HalfBand filter;
    filter.halfLength = m;
    // The odd taps of a half-band filter add up to one half: the gain at 0 Hz is 1.
    for (double t : taps)
        filter.taps.push_back ((float) (t * 0.5 / sum));
    return filter;
}

// The highest gain from `start` to half the rate, on a grid fine enough for filters of
// this length.
double worstStopbandGain (const HalfBand& filter, double start)
{
    const int points = 64 * (filter.halfLength + 1);
    double worst = 0.0;
    for (int i = 0; i <= points; ++i)
        worst = std::max (worst, std::abs (gainAt (filter, start + (0.5 - start) * i / points)));
    return worst;
}

// The half-band filter for stage s: it passes the band and stops what would land in
// it from the other side of the stage's lower rate, so its transition is wide for the
// stages far above the band. Kaiser's estimate of the length is a start, optimistic
// for short filters: the filter grows until its taps meet the stopband.
HalfBand design (int s)
{
    const double highRate = (double) (1 << s); // in multiples of the input's rate
    const double start = 0.5 - passband / highRate;
    const double transition = start - passband / highRate;
    const double attenuation = stopbandDb[s - 1];
    int m = (int) std::ceil ((attenuation - 7.95) / (14.357 * transition) / 2.0);
    m += (m % 2 == 0) ? 1 : 0; // odd, so that the outermost taps are not zero

    const double limit = std::pow (10.0, -attenuation / 20.0);
    HalfBand filter = kaiser (m, attenuation);
    while (worstStopbandGain (filter, start) > limit && m < 1024)
        filter = kaiser (m += 2, attenuation);
    filter.stopbandDb = attenuation;
    filter.stopbandStart = start;
    return filter;
}

const std::array<HalfBand, maxStages>& stages()
{
    static const auto designed = []
    {
        std::array<HalfBand, maxStages> all;
        for (int s = 1; s <= maxStages; ++s)
            all[(std::size_t) s - 1] = design (s);
        return all;
    }();
    return designed;
}

int stagesOf (int factor)
{
    int s = 0;
    while ((1 << s) < factor)
        ++s;
    return s;
}

// The delay of up- and down-sampling through the first `numStages` stages, in samples
// at the highest rate: each stage's two filters delay by M samples at its high rate.
int chainDelayAtTopRate (int numStages)
{
    int delay = 0;
    for (int s = 1; s <= numStages; ++s)
        delay += 2 * stages()[(std::size_t) s - 1].halfLength << (numStages - s);
    return delay;
}

// The low-latency filters: all-pass half-bands with the same band as the FIRs, and
// stopbands that keep the aliasing of moderate settings at 8x and 16x below -70 dB
// for the lower tone, while the chain's delay stays under 4.5 samples at every
// factor. The first stage, steepest, takes three sections a branch and most of the
// delay; the others, with wide transitions, one or two in all.
constexpr double lowLatencyStopbandDb[maxStages] = {80.0, 65.0, 65.0, 60.0, 60.0, 60.0};

struct LowLatencyStage
{
    AllPassHalfBand::Design design;
    AllPassHalfBand::Coefficients coefficients;
};

const std::array<LowLatencyStage, maxStages>& lowLatencyStages()
{
    static const auto designed = []
    {
        std::array<LowLatencyStage, maxStages> all;
        for (int s = 1; s <= maxStages; ++s)
        {
            auto& stage = all[(std::size_t) s - 1];
            stage.design = AllPassHalfBand::design (0.5 - passband / (double) (1 << s), lowLatencyStopbandDb[s - 1]);
            stage.coefficients = AllPassHalfBand::Coefficients (stage.design);
        }
        return all;
    }();
    return designed;
}

// Each number of stages' latency and tail with the low-latency filters. The latency is
// the chain's delay at low frequencies (each stage's, up and down, at its high rate),
// rounded; the tail is measured: how long an impulse through the chain takes to fall
// 120 dB below its peak, past the latency.
struct Timing
{
    int latency = 0, tail = 0;
};

const std::array<Timing, maxStages + 1>& lowLatencyTimings()
{
    static const auto measured = []
    {
        std::array<Timing, maxStages + 1> all;
        for (int numStages = 1; numStages <= maxStages; ++numStages)
        {
            double delay = 0.0;
            for (int s = 1; s <= numStages; ++s)
                delay += 2.0 * AllPassHalfBand::groupDelayAt (lowLatencyStages()[(std::size_t) s - 1].design, 0.0) /
                         (double) (1 << s);
            all[(std::size_t) numStages].latency = (int) std::lround (delay);

            constexpr int length = 4096;
            std::vector<float> signal (length * (1 << numStages)), scratch (signal.size());
            signal[0] = 1.0f;
            // Up stage by stage, then down: only the filters, as linear as they are.
            std::vector<AllPassHalfBand::Memory> memories ((std::size_t) numStages * 2);
            int n = length;
            for (int s = 1; s <= numStages; ++s, n *= 2)
            {
                AllPassHalfBand::up (ProcessingPath::Path::scalar,
                                     lowLatencyStages()[(std::size_t) s - 1].coefficients,
                                     memories[(std::size_t) s - 1],
                                     signal.data(),
                                     n,
                                     scratch.data());
                std::swap (signal, scratch);
            }
            for (int s = numStages; s >= 1; --s)
            {
                n /= 2;
                AllPassHalfBand::down (ProcessingPath::Path::scalar,
                                       lowLatencyStages()[(std::size_t) s - 1].coefficients,
                                       memories[(std::size_t) (numStages + s - 1)],
                                       signal.data(),
                                       n,
                                       signal.data());
            }
            float peak = 0.0f;
            for (int i = 0; i < length; ++i)
                peak = std::max (peak, std::abs (signal[(std::size_t) i]));
            int last = length - 1;
            while (last > 0 && std::abs (signal[(std::size_t) last]) < peak * 1.0e-6f)
                --last;
            all[(std::size_t) numStages].tail = std::max (0, last - all[(std::size_t) numStages].latency);
        }
        return all;
    }();
    return measured;
}

// --- The filters' inner loops, for a plain float and for each vector type --------
// GCC warns that the wide vectors' ABI depends on the instruction set; these templates
// are only ever inlined into functions that carry the matching one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The branch of a half-band filter: sum of taps[i] x[m - i] for i = 0 .. M, for every
// output m < n, each vector of them handed to `emit` with its index. The taps are
// symmetric, so each pair shares a multiplication. Four vectors of outputs at a time,
// each with its own sum, so that the additions of one do not wait for another's, and
// each tap is fetched once for all four.
template <typename V, typename Emit>
__attribute__ ((always_inline)) inline void branch (const float* x, int n, const HalfBand& h, Emit&& emit)
{
    using VectorMaths::load;
    constexpr int W = VectorMaths::lanes<V>, together = 4;
    const int m = h.halfLength, pairs = (h.halfLength + 1) / 2;
    const float* taps = h.taps.data();
    int k = 0;
    for (; k + together * W <= n; k += together * W)
    {
        V sums[together] = {};
        for (int i = 0; i < pairs; ++i)
        {
            const float tap = taps[i];
            for (int j = 0; j < together; ++j)
                sums[j] += tap * (load<V> (x + k + j * W - i) + load<V> (x + k + j * W - m + i));
        }
        for (int j = 0; j < together; ++j)
            emit (k + j * W, sums[j]);
    }
    for (; k < n; k += W)
    {
        V sum = {};
        for (int i = 0; i < pairs; ++i)
            sum += taps[i] * (load<V> (x + k - i) + load<V> (x + k - m + i));
        emit (k, sum);
    }
}

// out[2m] = a[m], out[2m + 1] = b[m], for the W lanes of each.
template <typename V, std::size_t... I>
__attribute__ ((always_inline)) inline void zip (const V& a, const V& b, float* out, std::index_sequence<I...>)
{
    constexpr std::size_t W = sizeof...(I);
    if constexpr (W == 1)
    {
        out[0] = a, out[1] = b;
    }
    else
    {
        VectorMaths::store (out, (V) __builtin_shufflevector (a, b, (I % 2 == 0 ? I / 2 : W + I / 2)...));
        VectorMaths::store (out + W,
                            (V) __builtin_shufflevector (a, b, (I % 2 == 0 ? W / 2 + I / 2 : W + W / 2 + I / 2)...));
    }
}

// even[m] = in[2m], odd[m] = in[2m + 1].
template <typename V, std::size_t... I>
__attribute__ ((always_inline)) inline void unzip (const float* in, float* even, float* odd, std::index_sequence<I...>)
{
    constexpr std::size_t W = sizeof...(I);
    const auto a = VectorMaths::load<V> (in), b = VectorMaths::load<V> (in + W);
    VectorMaths::store (even, (V) __builtin_shufflevector (a, b, (2 * I)...));
    VectorMaths::store (odd, (V) __builtin_shufflevector (a, b, (2 * I + 1)...));
}

template <typename V>
__attribute__ ((always_inline)) inline void deinterleave (const float* in, int n, float* even, float* odd)
{
    constexpr int W = VectorMaths::lanes<V>;
    if constexpr (W == 1)
    {
        for (int m = 0; m < n; ++m)
            even[m] = in[2 * m], odd[m] = in[2 * m + 1];
    }
    else
    {
        for (int m = 0; m < n; m += W)
            unzip<V> (in + 2 * m, even + m, odd + m, std::make_index_sequence<W>());
    }
}

// One up-sampling stage: n samples at its low rate, from the end of `history` (which
// holds the M before them), to 2n at its high rate. The new points (the even ones,
// between the input's) are the branch's, doubled to make up for the points that
// zero-stuffing would add; those on the input's (the odd ones) are the input, delayed
// to line up with them. Both are written in their places as they come.
template <typename V>
__attribute__ ((always_inline)) inline void upStage (const HalfBand& h, const float* x, int n, float* out)
{
    constexpr int W = VectorMaths::lanes<V>;
    const float* onInput = x - (h.halfLength - 1) / 2;
    branch<V> (x,
               n,
               h,
               [&] (int k, const V& sum)
               {
                   V on;
                   std::memcpy (&on, onInput + k, sizeof on);
                   zip<V> (sum * 2.0f, on, out + 2 * k, std::make_index_sequence<W>());
               });
}

// One down-sampling stage: 2n points at its high rate to n samples at its low rate.
// The points are parted into the even and odd ones (`even`, `odd`: where this
// chunk's go, after the earlier ones); the filter reads them from `evenIn` and
// `oddIn`, which for the top stage are those points delayed by the pad, so that the
// pad costs no copying: a delay by an odd number of points swaps even and odd. The
// branch runs on the even points, the centre tap (one half) on the odd ones.
template <typename V>
__attribute__ ((always_inline)) inline void downStage (const HalfBand& h,
                                                       const float* points,
                                                       int n,
                                                       float* even,
                                                       float* odd,
                                                       const float* evenIn,
                                                       const float* oddIn,
                                                       float* out)
{
    deinterleave<V> (points, n, even, odd);
    const float* centre = oddIn - (h.halfLength + 1) / 2;
    branch<V> (evenIn,
               n,
               h,
               [&] (int k, const V& sum)
               { VectorMaths::store (out + k, sum + 0.5f * VectorMaths::load<V> (centre + k)); });
}

// The functions each path runs: a kernel per instruction set.
struct Kernels
{
    void (*up) (const HalfBand&, const float*, int, float*);
    void (*down) (const HalfBand&, const float*, int, float*, float*, const float*, const float*, float*);
};

const Kernels scalarKernels {upStage<float>, downStage<float>};

#if PIVOR_HAS_LIBMVEC
void upSse2 (const HalfBand& h, const float* x, int n, float* out) { upStage<VectorMaths::V4> (h, x, n, out); }
void downSse2 (
    const HalfBand& h, const float* p, int n, float* e, float* o, const float* ei, const float* oi, float* out)
{
    downStage<VectorMaths::V4> (h, p, n, e, o, ei, oi, out);
}
__attribute__ ((target ("avx2,fma"))) void upAvx2 (const HalfBand& h, const float* x, int n, float* out)
{
    upStage<VectorMaths::V8> (h, x, n, out);
}
__attribute__ ((target ("avx2,fma"))) void
downAvx2 (const HalfBand& h, const float* p, int n, float* e, float* o, const float* ei, const float* oi, float* out)
{
    downStage<VectorMaths::V8> (h, p, n, e, o, ei, oi, out);
}
__attribute__ ((target ("avx512f"))) void upAvx512 (const HalfBand& h, const float* x, int n, float* out)
{
    upStage<VectorMaths::V16> (h, x, n, out);
}
__attribute__ ((target ("avx512f"))) void
downAvx512 (const HalfBand& h, const float* p, int n, float* e, float* o, const float* ei, const float* oi, float* out)
{
    downStage<VectorMaths::V16> (h, p, n, e, o, ei, oi, out);
}

const Kernels sse2Kernels {upSse2, downSse2};
const Kernels avx2Kernels {upAvx2, downAvx2};
const Kernels avx512Kernels {upAvx512, downAvx512};
#endif
#if PIVOR_HAS_NEON
void upNeon (const HalfBand& h, const float* x, int n, float* out) { upStage<VectorMaths::V4> (h, x, n, out); }
void downNeon (
    const HalfBand& h, const float* p, int n, float* e, float* o, const float* ei, const float* oi, float* out)
{
    downStage<VectorMaths::V4> (h, p, n, e, o, ei, oi, out);
}
const Kernels neonKernels {upNeon, downNeon};
#endif
#pragma GCC diagnostic pop

const Kernels& kernelsFor (ProcessingPath::Path path)
{
    switch (path)
    {
#if PIVOR_HAS_LIBMVEC
        case ProcessingPath::Path::sse2: return sse2Kernels;
        case ProcessingPath::Path::avx2: return avx2Kernels;
        case ProcessingPath::Path::avx512: return avx512Kernels;
#endif
#if PIVOR_HAS_NEON
        case ProcessingPath::Path::neon: return neonKernels;
#endif
        default: return scalarKernels;
    }
}

} // namespace

bool isFactor (int factor) { return std::find (factors.begin(), factors.end(), factor) != factors.end(); }

bool isRenderingFactor (int factor)
{
    return factor == 1 ||
           std::find (renderingFactors.begin(), renderingFactors.end(), factor) != renderingFactors.end();
}

const HalfBand& stage (int s) { return stages()[(std::size_t) s - 1]; }

const AllPassHalfBand::Design& lowLatencyStage (int s) { return lowLatencyStages()[(std::size_t) s - 1].design; }

int latencyOf (int factor, FilterKind kind)
{
    const int s = stagesOf (factor);
    if (kind == FilterKind::lowLatency)
        return lowLatencyTimings()[(std::size_t) s].latency;
    return (chainDelayAtTopRate (s) + (1 << s) - 1) >> s;
}

int tailOf (int factor, FilterKind kind)
{
    const int s = stagesOf (factor);
    if (kind == FilterKind::lowLatency)
        return lowLatencyTimings()[(std::size_t) s].tail;
    // The chain's response is symmetric about its centre, which the pad moves to the
    // latency; it reaches as far past it, at the top rate, as the chain's delay.
    return chainDelayAtTopRate (s) >> s;
}

int longestLatency()
{
    int longest = 0;
    for (int factor : factors)
        for (auto kind : {FilterKind::linearPhase, FilterKind::lowLatency})
            longest = std::max (longest, latencyOf (factor, kind));
    return longest;
}

double gainAt (const HalfBand& filter, double frequency)
{
    // The centre tap (one half) and each pair of taps at the odd distances +-n.
    const int m = filter.halfLength;
    double gain = 0.5;
    for (int i = 0; i < (m + 1) / 2; ++i)
        gain += 2.0 * filter.taps[(std::size_t) i] * std::cos (2.0 * pi * frequency * (m - 2 * i));
    return gain;
}

// What each down-sampling stage keeps of its even and of its odd points: enough for
// its filter and for the pad's delay, which is under one input sample.
const int downHistory = stages().front().halfLength + maxFactor / 2 + 1;

Filters::Filters (int maxSamples)
{
    for (int s = 1; s <= maxStages; ++s)
    {
        const int m = stage (s).halfLength, lowRate = maxSamples << (s - 1);
        upFilters[(std::size_t) s - 1].history.assign ((std::size_t) (m + lowRate + slack), 0.0f);
        downFilters[(std::size_t) s - 1].history.assign ((std::size_t) (downHistory + lowRate + slack), 0.0f);
        downFilters[(std::size_t) s - 1].odd.assign ((std::size_t) (downHistory + lowRate + slack), 0.0f);
    }
    stageOutput.assign ((std::size_t) (maxSamples * maxFactor / 2 + slack), 0.0f);
    dryHistory.assign ((std::size_t) (longestLatency() + maxSamples + slack), 0.0f);
    reset (1);
}

void Filters::reset (int factor, FilterKind kind) noexcept
{
    currentFactor = isFactor (factor) ? factor : 1;
    currentKind = kind;
    stages = stagesOf (currentFactor);
    latency = latencyOf (currentFactor, kind);
    pad = kind == FilterKind::linearPhase ? (latency << stages) - chainDelayAtTopRate (stages) : 0;
    upMemories = {};
    downMemories = {};

    for (auto* filters : {&upFilters, &downFilters})
        for (auto& filter : *filters)
        {
            std::fill (filter.history.begin(), filter.history.end(), 0.0f);
            std::fill (filter.odd.begin(), filter.odd.end(), 0.0f);
        }
    std::fill (dryHistory.begin(), dryHistory.end(), 0.0f);
}

void Filters::up (ProcessingPath::Path path, const float* input, int numSamples, float* points) noexcept
{
    if (stages == 0)
    {
        std::copy_n (input, numSamples, points);
        return;
    }

    if (currentKind == FilterKind::lowLatency)
    {
        // Stage by stage, the last into the points, the others in turn into the points
        // and the stage output buffer, so that no stage writes where it reads.
        const float* in = input;
        for (int s = 1; s <= stages; ++s)
        {
            float* const out = (stages - s) % 2 == 0 ? points : stageOutput.data();
            AllPassHalfBand::up (path,
                                 lowLatencyStages()[(std::size_t) s - 1].coefficients,
                                 upMemories[(std::size_t) s - 1],
                                 in,
                                 numSamples << (s - 1),
                                 out);
            in = out;
        }
        return;
    }

    // Each stage reads its input behind the M samples it keeps from earlier chunks,
    // and writes its output straight behind the next stage's; the last writes the
    // points.
    const auto& kernels = kernelsFor (path);
    std::copy_n (input, numSamples, upFilters[0].history.data() + stage (1).halfLength);
    for (int s = 1; s <= stages; ++s)
    {
        const auto& h = stage (s);
        auto& history = upFilters[(std::size_t) s - 1].history;
        const int n = numSamples << (s - 1);
        float* const out = s == stages ? points : upFilters[(std::size_t) s].history.data() + stage (s + 1).halfLength;
        kernels.up (h, history.data() + h.halfLength, n, out);
        std::copy_n (history.data() + n, h.halfLength, history.data());
    }
}

void Filters::down (ProcessingPath::Path path, float* points, int numSamples, float* output) noexcept
{
    if (stages == 0)
    {
        std::copy_n (points, numSamples, output);
        return;
    }

    if (currentKind == FilterKind::lowLatency)
    {
        // Each stage writes its samples over the points it has read.
        for (int s = stages; s >= 1; --s)
            AllPassHalfBand::down (path,
                                   lowLatencyStages()[(std::size_t) s - 1].coefficients,
                                   downMemories[(std::size_t) s - 1],
                                   points,
                                   numSamples << (s - 1),
                                   s == 1 ? output : points);
        return;
    }

    const auto& kernels = kernelsFor (path);
    for (int s = stages; s >= 1; --s)
    {
        const auto& h = stage (s);
        auto& filter = downFilters[(std::size_t) s - 1];
        const int n = numSamples << (s - 1);
        float* even = filter.history.data() + downHistory;
        float* odd = filter.odd.data() + downHistory;

        // The top stage's input is delayed by the pad, which makes the whole chain's
        // delay a whole number of input samples.
        const int delayed = s == stages ? pad : 0;
        const float* evenIn = delayed % 2 == 0 ? even - delayed / 2 : odd - (delayed + 1) / 2;
        const float* oddIn = delayed % 2 == 0 ? odd - delayed / 2 : even - (delayed - 1) / 2;

        kernels.down (h, points, n, even, odd, evenIn, oddIn, s == 1 ? output : points);
        std::copy_n (filter.history.data() + n, downHistory, filter.history.data());
        std::copy_n (filter.odd.data() + n, downHistory, filter.odd.data());
    }
}

void Filters::delayDry (const float* input, int numSamples, float* output) noexcept
{
    // The new samples go in behind the `latency` held back, and as many come out of
    // the front.
    std::copy_n (input, numSamples, dryHistory.data() + latency);
    std::copy_n (dryHistory.data(), numSamples, output);
    std::copy_n (dryHistory.data() + numSamples, latency, dryHistory.data());
}
} // namespace Oversampling
