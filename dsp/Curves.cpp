#include "Curves.h"

#include "VectorFunctions.h"
#include "VectorMaths.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Curves
{
namespace
{
using ProcessingPath::Path;

// GCC warns that the wide vectors' ABI depends on the instruction set; the templates
// below are only ever inlined into functions that carry the matching one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Lane i of a vector; a plain float is a vector of one.
template <typename V> __attribute__ ((always_inline)) inline float lane (const V& v, int i) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return (void) i, v;
    else
        return v[i];
}

// The two curves on N vectors of gained samples, times Output; t and f are the sine's
// frequency and depth, worked out once per block.
template <typename V, V (*vsin) (V), V (*vtanh) (V), int N = 1>
__attribute__ ((always_inline)) inline void algorithm1 (const V* g, float t, const Distortion::Knobs& k, V* y) noexcept
{
    Distortion::algorithm1<V, vsin, vtanh, N> (g, t, k.drive, y);
    for (int j = 0; j < N; ++j)
        y[j] *= k.output;
}

template <typename V, V (*vsin) (V), V (*vtanh) (V), int N = 1>
__attribute__ ((always_inline)) inline void algorithm2 (const V* g, float f, const Distortion::Knobs& k, V* y) noexcept
{
    Distortion::algorithm2<V, vsin, vtanh, N> (g, f, k.drive, y);
    for (int j = 0; j < N; ++j)
        y[j] *= k.output;
}

template <typename V, V (*vsin) (V), V (*vtanh) (V), bool second, int N = 1>
__attribute__ ((always_inline)) inline void
either (const V* g, float t, float f, const Distortion::Knobs& k, V* y) noexcept
{
    if constexpr (second)
        algorithm2<V, vsin, vtanh, N> (g, f, k, y);
    else
        algorithm1<V, vsin, vtanh, N> (g, t, k, y);
}

// Every point on one algorithm, W at a time and four vectors together: the usual
// case, with no switch thrown and nothing bypassed.
template <typename V, V (*vsin) (V), V (*vtanh) (V), bool second>
__attribute__ ((always_inline)) inline void
oneAlgorithm (float* points, int numPoints, float t, float f, const Distortion::Knobs& k) noexcept
{
    constexpr int W = VectorMaths::lanes<V>, together = 4;
    int start = 0;
    for (; start + together * W <= numPoints; start += together * W)
    {
        V g[together], y[together];
        for (int j = 0; j < together; ++j)
            g[j] = VectorMaths::load<V> (points + start + j * W) * k.input;
        either<V, vsin, vtanh, second, together> (g, t, f, k, y);
        for (int j = 0; j < together; ++j)
            VectorMaths::store (points + start + j * W, y[j]);
    }
    for (; start + W <= numPoints; start += W)
    {
        const V g = VectorMaths::load<V> (points + start) * k.input;
        V y;
        either<V, vsin, vtanh, second> (&g, t, f, k, &y);
        VectorMaths::store (points + start, y);
    }
    if (const int count = numPoints - start; count > 0)
    {
        V x = {}, y;
        std::memcpy (&x, points + start, (std::size_t) count * sizeof (float));
        const V g = x * k.input;
        either<V, vsin, vtanh, second> (&g, t, f, k, &y);
        std::memcpy (points + start, &y, (std::size_t) count * sizeof (float));
    }
}

// One vector of `count` points (W, or fewer at the end), on the samples whose bits
// are given from the lowest: a whole vector on one algorithm with nothing to leave
// alone is stored at once, any other lane by lane, each point taking its own
// sample's algorithm and the points of samples not processed left as they are.
template <typename V, V (*vsin) (V), V (*vtanh) (V)>
__attribute__ ((always_inline)) inline void oneVector (float* p,
                                                       int count,
                                                       int shift,
                                                       std::uint32_t processed,
                                                       std::uint32_t second,
                                                       std::uint32_t all,
                                                       float t,
                                                       float f,
                                                       const Distortion::Knobs& k) noexcept
{
    constexpr int W = VectorMaths::lanes<V>;
    if (processed == 0)
        return;
    V x = {};
    if (count == W)
        x = VectorMaths::load<V> (p);
    else
        std::memcpy (&x, p, (std::size_t) count * sizeof (float));
    const V g = x * k.input;

    if (count == W && processed == all && (second == 0 || second == all))
    {
        V y;
        if (second == 0)
            algorithm1<V, vsin, vtanh> (&g, t, k, &y);
        else
            algorithm2<V, vsin, vtanh> (&g, f, k, &y);
        VectorMaths::store (p, y);
        return;
    }
    V one = {}, two = {};
    if ((processed & ~second) != 0)
        algorithm1<V, vsin, vtanh> (&g, t, k, &one);
    if ((processed & second) != 0)
        algorithm2<V, vsin, vtanh> (&g, f, k, &two);
    for (int i = 0; i < count; ++i)
        if (const int s = i >> shift; (processed >> s) & 1u)
            p[i] = ((second >> s) & 1u) != 0 ? lane (two, i) : lane (one, i);
}

// The curves W points at a time, inlined into each path's function, which carries that
// path's instruction set. Where every sample is processed on one algorithm, one plain
// loop runs them all; otherwise vector by vector, where a vector holds the points of
// several samples (at the host's rate, W of them), of one, or of part of one.
template <typename V, V (*vsin) (V), V (*vtanh) (V)>
__attribute__ ((always_inline)) inline void curveLanes (float* points,
                                                        int numSamples,
                                                        int shift,
                                                        const Switches::Bits& switches,
                                                        bool leaveBypassed,
                                                        const Distortion::Knobs& k) noexcept
{
    constexpr int W = VectorMaths::lanes<V>;
    const float t = Distortion::frequencyOf (k), f = Distortion::depthOf (k);
    const int numPoints = numSamples << shift;

    if (leaveBypassed && Switches::Bits::all (switches.processed, numSamples, false))
        return;
    if (!leaveBypassed || Switches::Bits::all (switches.processed, numSamples, true))
    {
        if (Switches::Bits::all (switches.second, numSamples, false))
            return oneAlgorithm<V, vsin, vtanh, false> (points, numPoints, t, f, k);
        if (Switches::Bits::all (switches.second, numSamples, true))
            return oneAlgorithm<V, vsin, vtanh, true> (points, numPoints, t, f, k);
    }

    const int samplesPerVector = std::max (W >> shift, 1);
    for (int start = 0; start < numPoints; start += W)
    {
        const int first = start >> shift;
        const int spanned = std::min (samplesPerVector, numSamples - first);
        const std::uint32_t all = (std::uint32_t) ((1ull << spanned) - 1u);
        oneVector<V, vsin, vtanh> (points + start,
                                   std::min (W, numPoints - start),
                                   shift,
                                   leaveBypassed ? Switches::Bits::of (switches.processed, first, spanned) : all,
                                   Switches::Bits::of (switches.second, first, spanned),
                                   all,
                                   t,
                                   f,
                                   k);
    }
}

// What a path's kernel is asked to do: the curves over points whose switches were read.
struct Job
{
    float* points;
    int numSamples, shift;
    const Switches::Bits& switches;
    bool leaveBypassed;
    const Distortion::Knobs& knobs;
};

template <typename V, V (*vsin) (V), V (*vtanh) (V)> __attribute__ ((always_inline)) inline void run (const Job& job)
{
    curveLanes<V, vsin, vtanh> (job.points, job.numSamples, job.shift, job.switches, job.leaveBypassed, job.knobs);
}

void runScalar (const Job& job) noexcept { run<float, Distortion::sine, Distortion::hyperbolicTangent> (job); }

#if PIVOR_HAS_LIBMVEC
void runSse2 (const Job& job) noexcept { run<VectorMaths::V4, _ZGVbN4v_sinf, _ZGVbN4v_tanhf> (job); }

__attribute__ ((target ("avx2"))) void runAvx2 (const Job& job) noexcept
{
    run<VectorMaths::V8, _ZGVdN8v_sinf, _ZGVdN8v_tanhf> (job);
}

__attribute__ ((target ("avx512f"))) void runAvx512 (const Job& job) noexcept
{
    run<VectorMaths::V16, _ZGVeN16v_sinf, _ZGVeN16v_tanhf> (job);
}
#endif
#if PIVOR_HAS_NEON
void runNeon (const Job& job) noexcept { run<VectorMaths::V4, VectorFunctions::sin, VectorFunctions::tanh> (job); }
#endif
#pragma GCC diagnostic pop

void run (Path path, const Job& job) noexcept
{
    switch (path)
    {
#if PIVOR_HAS_LIBMVEC
        case Path::sse2: return runSse2 (job);
        case Path::avx2: return runAvx2 (job);
        case Path::avx512: return runAvx512 (job);
#endif
#if PIVOR_HAS_NEON
        case Path::neon: return runNeon (job);
#endif
        default: return runScalar (job);
    }
}
} // namespace

void apply (Path path,
            float* points,
            int numSamples,
            int pointsPerSample,
            const Switches::Bits& switches,
            bool leaveBypassed,
            const Distortion::Knobs& knobs) noexcept
{
    int shift = 0;
    while ((1 << shift) < pointsPerSample)
        ++shift;
    run (path, {points, numSamples, shift, switches, leaveBypassed, knobs});
}
} // namespace Curves
