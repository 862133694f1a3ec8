#include "ProcessingPath.h"

#include "Distortion.h"
#include "SwitchReads.h"
#include "VectorMaths.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ProcessingPath
{
namespace
{
void processScalar (float* samples,
                    int numSamples,
                    const Knobs& k,
                    const std::atomic<float>& bypass,
                    const std::atomic<float>& algo) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        // Only a value below 1 processes: a NaN, which a host could send, bypasses.
        if (!(bypass.load (std::memory_order_relaxed) < 1.0f))
            continue;

        const float g = samples[n] * k.input;
        const float y = algo.load (std::memory_order_relaxed) > 0.0f ? Distortion::algorithm2 (g, k.drive, k.fm)
                                                                     : Distortion::algorithm1 (g, k.drive, k.fm);
        samples[n] = y * k.output;
    }
}

// The points of oversampled samples: every point of sample i on the algorithm that
// second[i] names, as processScalar runs a sample.
void pointsScalar (
    float* points, int numSamples, int pointsPerSample, const std::uint8_t* second, const Knobs& k) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        for (float* p = points + i * pointsPerSample; p < points + (i + 1) * pointsPerSample; ++p)
        {
            const float g = *p * k.input;
            const float y =
                second[i] != 0 ? Distortion::algorithm2 (g, k.drive, k.fm) : Distortion::algorithm1 (g, k.drive, k.fm);
            *p = y * k.output;
        }
}

#if PIVOR_HAS_LIBMVEC
using VectorMaths::V16;
using VectorMaths::V4;
using VectorMaths::V8;

// GCC warns that the wide vectors' ABI depends on the instruction set; the templates
// below are only ever inlined into functions that carry the matching one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The two curves on a vector of gained samples; t and f are the sine's frequency and
// depth, worked out once per block. The vectors go by reference: a vector passed by
// value would be passed differently by each instruction set.
template <typename V, V (*vsin) (V), V (*vtanh) (V)>
__attribute__ ((always_inline)) inline void algorithm1 (const V& g, float t, const Knobs& k, V& y) noexcept
{
    y = vtanh (vsin (t * g) * k.drive) * k.output;
}

template <typename V, V (*vsin) (V), V (*vtanh) (V)>
__attribute__ ((always_inline)) inline void algorithm2 (const V& g, float f, const Knobs& k, V& y) noexcept
{
    y = vsin (f * vtanh (g * k.drive)) * k.output;
}

// One channel, W samples at a time. Inlined into each path's function, which carries
// that path's instruction set. Every product is a single-precision product in the
// curves' grouping (no sums, so nothing can be fused); only sin and tanh are the
// vector versions.
template <typename V, V (*vsin) (V), V (*vtanh) (V)>
__attribute__ ((always_inline)) inline void processLanes (float* samples,
                                                          int numSamples,
                                                          const Knobs& k,
                                                          const std::atomic<float>& bypass,
                                                          const std::atomic<float>& algo) noexcept
{
    constexpr int W = VectorMaths::lanes<V>;
    const float t = k.fm * Distortion::P;             // algorithm 1's sine frequency
    const float f = (k.fm * k.drive) / Distortion::P; // algorithm 2's sine depth

    constexpr std::uint32_t allLanes = (1u << W) - 1u;

    for (int start = 0; start < numSamples; start += W)
    {
        const int count = std::min (W, numSamples - start);
        float* const block = samples + start;

        const bool whole = count == W;
        const auto [processed, second] = readSwitches<W> (bypass, algo, count);
        if (processed == 0)
            continue;

        V x = {};
        if (whole)
            std::memcpy (&x, block, sizeof (V));
        else
            std::memcpy (&x, block, (std::size_t) count * sizeof (float));
        const V g = x * k.input;

        // The usual case, a whole vector of processed samples on one algorithm, is
        // stored at once; otherwise sample by sample, leaving bypassed ones untouched.
        if (whole && processed == allLanes && (second == 0 || second == allLanes))
        {
            V y;
            if (second == 0)
                algorithm1<V, vsin, vtanh> (g, t, k, y);
            else
                algorithm2<V, vsin, vtanh> (g, f, k, y);
            std::memcpy (block, &y, sizeof (V));
            continue;
        }
        V first = {}, other = {};
        if ((processed & ~second) != 0)
            algorithm1<V, vsin, vtanh> (g, t, k, first);
        if (second != 0)
            algorithm2<V, vsin, vtanh> (g, f, k, other);
        for (int i = 0; i < count; ++i)
            if ((processed >> i) & 1u)
                block[i] = ((second >> i) & 1u) != 0 ? other[i] : first[i];
    }
}
// The points of oversampled samples, W at a time. A vector holds the points of one
// sample or of several; where their samples' algorithms differ, each point takes its
// own sample's.
template <typename V, V (*vsin) (V), V (*vtanh) (V)>
__attribute__ ((always_inline)) inline void
pointsLanes (float* points, int numSamples, int pointsPerSample, const std::uint8_t* second, const Knobs& k) noexcept
{
    constexpr int W = VectorMaths::lanes<V>;
    const float t = k.fm * Distortion::P;
    const float f = (k.fm * k.drive) / Distortion::P;
    const int numPoints = numSamples * pointsPerSample;
    int shift = 0; // pointsPerSample is a power of two
    while ((1 << shift) < pointsPerSample)
        ++shift;

    for (int start = 0; start < numPoints; start += W)
    {
        const V g = VectorMaths::load<V> (points + start) * k.input;

        // The algorithm of each lane's sample. A vector holds the points of one sample,
        // or of a few whose algorithms nearly always agree; lane by lane only where
        // they do not.
        V lanesOnSecond = {};
        bool anyFirst = false, anySecond = false;
        const int first = start >> shift;
        const int last = std::min (first + std::max (W >> shift, 1), numSamples) - 1;
        for (int i = first; i <= last; ++i)
        {
            anySecond = anySecond || second[i] != 0;
            anyFirst = anyFirst || second[i] == 0;
        }
        if (anyFirst && anySecond)
            for (int i = 0; i < W; ++i)
                lanesOnSecond[i] = second[std::min ((start + i) >> shift, numSamples - 1)] != 0 ? 1.0f : 0.0f;

        V y = {}, other = {};
        if (anyFirst)
            algorithm1<V, vsin, vtanh> (g, t, k, y);
        if (anySecond)
        {
            algorithm2<V, vsin, vtanh> (g, f, k, other);
            y = anyFirst ? (lanesOnSecond != 0.0f ? other : y) : other;
        }
        VectorMaths::store (points + start, y);
    }
}
#pragma GCC diagnostic pop

void pointsSse2 (float* p, int n, int per, const std::uint8_t* s, const Knobs& k) noexcept
{
    pointsLanes<V4, _ZGVbN4v_sinf, _ZGVbN4v_tanhf> (p, n, per, s, k);
}

__attribute__ ((target ("avx2"))) void
pointsAvx2 (float* p, int n, int per, const std::uint8_t* s, const Knobs& k) noexcept
{
    pointsLanes<V8, _ZGVdN8v_sinf, _ZGVdN8v_tanhf> (p, n, per, s, k);
}

__attribute__ ((target ("avx512f"))) void
pointsAvx512 (float* p, int n, int per, const std::uint8_t* s, const Knobs& k) noexcept
{
    pointsLanes<V16, _ZGVeN16v_sinf, _ZGVeN16v_tanhf> (p, n, per, s, k);
}

void processSse2 (float* s, int n, const Knobs& k, const std::atomic<float>& b, const std::atomic<float>& a) noexcept
{
    processLanes<V4, _ZGVbN4v_sinf, _ZGVbN4v_tanhf> (s, n, k, b, a);
}

__attribute__ ((target ("avx2"))) void
processAvx2 (float* s, int n, const Knobs& k, const std::atomic<float>& b, const std::atomic<float>& a) noexcept
{
    processLanes<V8, _ZGVdN8v_sinf, _ZGVdN8v_tanhf> (s, n, k, b, a);
}

__attribute__ ((target ("avx512f"))) void
processAvx512 (float* s, int n, const Knobs& k, const std::atomic<float>& b, const std::atomic<float>& a) noexcept
{
    processLanes<V16, _ZGVeN16v_sinf, _ZGVeN16v_tanhf> (s, n, k, b, a);
}
#endif
} // namespace

const char* name (Path path)
{
    switch (path)
    {
        case Path::scalar: return "scalar";
        case Path::sse2: return "sse2";
        case Path::avx2: return "avx2";
        case Path::avx512: return "avx512";
    }
    return "?";
}

bool isAvailable (Path path)
{
#if PIVOR_HAS_LIBMVEC
    switch (path)
    {
        case Path::scalar:
        case Path::sse2: return true;
        case Path::avx2: return __builtin_cpu_supports ("avx2");
        case Path::avx512: return __builtin_cpu_supports ("avx512f");
    }
    return false;
#else
    return path == Path::scalar;
#endif
}

Path chosen()
{
    const Path widestFirst[] = {Path::avx512, Path::avx2, Path::sse2, Path::scalar};

    if (const char* wanted = std::getenv ("PIVOR_PROCESSING"))
        for (auto path : widestFirst)
            if (std::strcmp (wanted, name (path)) == 0 && isAvailable (path))
                return path;

    for (auto path : widestFirst)
        if (isAvailable (path))
            return path;
    return Path::scalar;
}

void processChannel (Path path,
                     float* samples,
                     int numSamples,
                     const Knobs& knobs,
                     const std::atomic<float>& bypass,
                     const std::atomic<float>& algo) noexcept
{
    switch (path)
    {
#if PIVOR_HAS_LIBMVEC
        case Path::sse2: return processSse2 (samples, numSamples, knobs, bypass, algo);
        case Path::avx2: return processAvx2 (samples, numSamples, knobs, bypass, algo);
        case Path::avx512: return processAvx512 (samples, numSamples, knobs, bypass, algo);
#endif
        default: return processScalar (samples, numSamples, knobs, bypass, algo);
    }
}

void processPoints (Path path,
                    float* points,
                    int numSamples,
                    int pointsPerSample,
                    const std::uint8_t* second,
                    const Knobs& knobs) noexcept
{
    switch (path)
    {
#if PIVOR_HAS_LIBMVEC
        case Path::sse2: return pointsSse2 (points, numSamples, pointsPerSample, second, knobs);
        case Path::avx2: return pointsAvx2 (points, numSamples, pointsPerSample, second, knobs);
        case Path::avx512: return pointsAvx512 (points, numSamples, pointsPerSample, second, knobs);
#endif
        default: return pointsScalar (points, numSamples, pointsPerSample, second, knobs);
    }
}
} // namespace ProcessingPath
