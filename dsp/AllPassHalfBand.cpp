#include "AllPassHalfBand.h"

#include "VectorMaths.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

namespace AllPassHalfBand
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The n coefficients of the order 2n + 1 filter whose passband ends at `passbandEnd`
// (cycles per sample at its high rate), as the elliptic functions place the poles:
// the selectivity k of the transition, the nome q of its modulus, and for each pole
// the series of the Jacobi functions at i/(2n + 1) of the quarter period.
std::vector<double> coefficients (int n, double passbandEnd)
{
    const double k = std::pow (std::tan (pi * passbandEnd), 2.0);
    const double rootOfComplement = std::sqrt (std::sqrt (1.0 - k * k));
    const double q0 = 0.5 * (1.0 - rootOfComplement) / (1.0 + rootOfComplement);
    const double q = q0 + 2.0 * std::pow (q0, 5.0) + 15.0 * std::pow (q0, 9.0) + 150.0 * std::pow (q0, 13.0);
    const int order = 2 * n + 1;

    std::vector<double> all;
    for (int i = 1; i <= n; ++i)
    {
        double numerator = 0.0, denominator = 1.0;
        for (int m = 0; m < 12; ++m)
        {
            const double sign = m % 2 == 0 ? 1.0 : -1.0;
            numerator += sign * std::pow (q, m * (m + 1.0)) * std::sin ((2 * m + 1) * pi * i / order);
            if (m > 0)
                denominator += 2.0 * sign * std::pow (q, (double) m * m) * std::cos (2.0 * m * pi * i / order);
        }
        const double w = 2.0 * std::pow (q, 0.25) * numerator / denominator;
        const double w2 = w * w;
        const double beta = std::sqrt ((1.0 - k * w2) * (1.0 - w2 / k)) / (1.0 + w2);
        all.push_back ((1.0 - beta) / (1.0 + beta));
    }
    std::sort (all.begin(), all.end());
    return all;
}

std::complex<double> branchAt (const std::vector<double>& branch, double omega)
{
    // Each section (a + z^-2) / (1 + a z^-2) on z = e^(j omega).
    const auto z2 = std::polar (1.0, -2.0 * omega);
    std::complex<double> product = 1.0;
    for (double a : branch)
        product *= (a + z2) / (1.0 + a * z2);
    return product;
}

std::complex<double> responseAt (const Design& design, double frequency)
{
    const double omega = 2.0 * pi * frequency;
    return 0.5 * (branchAt (design.branch0, omega) + std::polar (1.0, -omega) * branchAt (design.branch1, omega));
}

double worstStopbandGain (const Design& design)
{
    double worst = 0.0;
    const int points = 2000;
    for (int i = 0; i <= points; ++i)
        worst = std::max (worst, gainAt (design, design.stopbandStart + (0.5 - design.stopbandStart) * i / points));
    return worst;
}
} // namespace

Design design (double stopbandStart, double stopbandDb)
{
    Design result;
    result.stopbandStart = stopbandStart;
    result.stopbandDb = stopbandDb;
    const double limit = std::pow (10.0, -stopbandDb / 20.0);
    for (int n = 1; n <= 32; ++n)
    {
        const auto all = coefficients (n, 0.5 - stopbandStart);
        result.branch0.clear();
        result.branch1.clear();
        for (std::size_t i = 0; i < all.size(); ++i)
            (i % 2 == 0 ? result.branch0 : result.branch1).push_back (all[i]);
        if (worstStopbandGain (result) <= limit)
            break;
    }
    return result;
}

double gainAt (const Design& design, double frequency) { return std::abs (responseAt (design, frequency)); }

double groupDelayAt (const Design& design, double frequency)
{
    // The phase's slope, from two points close on either side (the phase is smooth).
    constexpr double step = 1.0e-6;
    const double below = std::arg (responseAt (design, std::max (0.0, frequency - step)));
    const double above = std::arg (responseAt (design, frequency + step));
    double difference = above - below;
    while (difference > pi)
        difference -= 2.0 * pi;
    while (difference < -pi)
        difference += 2.0 * pi;
    return -difference / (2.0 * pi * (frequency + step - std::max (0.0, frequency - step)));
}
Coefficients::Coefficients (const Design& design)
    : count0 ((int) std::min<std::size_t> (design.branch0.size(), maxSections)),
      count1 ((int) std::min<std::size_t> (design.branch1.size(), maxSections))
{
    const auto take = [] (const std::vector<double>& from, int count, auto& coefficients, auto& powers)
    {
        for (int i = 0; i < count; ++i)
        {
            coefficients[(std::size_t) i] = (float) from[(std::size_t) i];
            double power = 1.0;
            for (auto& p : powers[(std::size_t) i])
                p = (float) (power *= -from[(std::size_t) i]);
        }
    };
    take (design.branch0, count0, branch0, powers0);
    take (design.branch1, count1, branch1, powers1);
}

namespace
{
// A branch's sections on one sample, in order, each y = a (x - y') + x' with its own
// last input x' and output y'. The section counts are compile-time numbers, so that the
// memories stay in registers across the loop over the samples.
template <int N>
__attribute__ ((always_inline)) inline float
throughBranch (float x, const float (&a)[maxSections], float (&in)[maxSections], float (&out)[maxSections]) noexcept
{
    for (int k = 0; k < N; ++k)
    {
        const float y = a[k] * (x - out[k]) + in[k];
        in[k] = x;
        out[k] = y;
        x = y;
    }
    return x;
}

// The memories and coefficients copied into locals for the loop, and back after it.
struct Locals
{
    float a0[maxSections], a1[maxSections], in0[maxSections], out0[maxSections], in1[maxSections], out1[maxSections];

    Locals (const Coefficients& c, const Memory& m)
    {
        for (int k = 0; k < maxSections; ++k)
        {
            a0[k] = c.branch0[(std::size_t) k], a1[k] = c.branch1[(std::size_t) k];
            in0[k] = m.in0[(std::size_t) k], out0[k] = m.out0[(std::size_t) k];
            in1[k] = m.in1[(std::size_t) k], out1[k] = m.out1[(std::size_t) k];
        }
    }

    void storeInto (Memory& m) const
    {
        for (int k = 0; k < maxSections; ++k)
        {
            m.in0[(std::size_t) k] = in0[k], m.out0[(std::size_t) k] = out0[k];
            m.in1[(std::size_t) k] = in1[k], m.out1[(std::size_t) k] = out1[k];
        }
    }
};

// Samples i = from .. n - 1 sample by sample, up and down: the whole of a run on the
// scalar path, and what is left after the last whole vector on the others.
template <int N0, int N1>
__attribute__ ((always_inline)) inline void
upSamples (Locals& l, const float* input, int from, int n, float* output) noexcept
{
    for (int i = from; i < n; ++i)
    {
        const float x = input[i];
        output[2 * i] = throughBranch<N0> (x, l.a0, l.in0, l.out0);
        output[2 * i + 1] = throughBranch<N1> (x, l.a1, l.in1, l.out1);
    }
}

template <int N0, int N1>
__attribute__ ((always_inline)) inline void
downSamples (Locals& l, float& lastOdd, const float* input, int from, int n, float* output) noexcept
{
    for (int i = from; i < n; ++i)
    {
        const float even = throughBranch<N0> (input[2 * i], l.a0, l.in0, l.out0);
        const float odd = throughBranch<N1> (lastOdd, l.a1, l.in1, l.out1);
        lastOdd = input[2 * i + 1];
        output[i] = 0.5f * (even + odd);
    }
}

template <int N0, int N1>
void upWith (const Coefficients& c, Memory& m, const float* input, int n, float* output) noexcept
{
    Locals l (c, m);
    upSamples<N0, N1> (l, input, 0, n, output);
    l.storeInto (m);
}

template <int N0, int N1>
void downWith (const Coefficients& c, Memory& m, const float* input, int n, float* output) noexcept
{
    Locals l (c, m);
    downSamples<N0, N1> (l, m.lastOdd, input, 0, n, output);
    l.storeInto (m);
}

// GCC warns that the wide vectors' ABI depends on the instruction set; these are only
// ever inlined into functions that carry the matching one. (It warns at the end of the
// file, so the warning stays off to the end.)
#pragma GCC diagnostic ignored "-Wpsabi"

#if PIVOR_HAS_LIBMVEC || PIVOR_HAS_NEON
// --- The vector paths ---------------------------------------------------------------
using VectorMaths::lanes;

// The lanes of v moved S places on, the first S taken from the last S of `fill`: the
// two side by side and a window taken, which compilers make of two cheap shuffles
// (on AVX2 a 128-bit permute and a byte align) rather than a full permute and a blend.
template <int S, typename V, std::size_t... I>
__attribute__ ((always_inline)) inline V movedOn (V v, V fill, std::index_sequence<I...>) noexcept
{
    return __builtin_shufflevector (v, fill, ((int) I < S ? 2 * lanes<V> - S + (int) I : (int) I - S)...);
}
template <int S, typename V> __attribute__ ((always_inline)) inline V movedOn (V v, V fill) noexcept
{
    return movedOn<S> (v, fill, std::make_index_sequence<(std::size_t) lanes<V>>());
}

template <typename V> __attribute__ ((always_inline)) inline V broadcast (float x) noexcept { return V {} + x; }

// Lanes picked from a and b (b's numbered on from a's): from + step * i for lane i.
template <int From, int Step, typename V, std::size_t... I>
__attribute__ ((always_inline)) inline V picked (V a, V b, std::index_sequence<I...>) noexcept
{
    return __builtin_shufflevector (a, b, (From + Step * (int) I)...);
}

// a and b's lanes interleaved, a first, from lane `from` of each.
template <int From, typename V, std::size_t... I>
__attribute__ ((always_inline)) inline V interleaved (V a, V b, std::index_sequence<I...>) noexcept
{
    return __builtin_shufflevector (a, b, (From + (int) I / 2 + ((int) I % 2) * lanes<V>) ...);
}

// x's lanes one place on, the first taken from the last lane of `before`.
template <typename V, std::size_t... I>
__attribute__ ((always_inline)) inline V after (V x, V before, std::index_sequence<I...>) noexcept
{
    return __builtin_shufflevector (x, before, ((int) I == 0 ? 2 * lanes<V> - 1 : (int) I - 1)...);
}

// The last lane of v in every lane.
template <typename V, std::size_t... I>
__attribute__ ((always_inline)) inline V lastLane (V v, std::index_sequence<I...>) noexcept
{
    return __builtin_shufflevector (v, v, ((int) I * 0 + lanes<V> - 1)...);
}

// A branch's sections on vectors of consecutive samples. Each section remembers the
// vectors of inputs and outputs before, of which the last lanes are its last input x'
// and output y'; on a vector x its outputs are y[j] = a x[j] + x[j-1] - a y[j-1]. The
// direct part u[j] = a x[j] + x[j-1] is summed along the vector with the feedback's
// powers c, c^2, c^4, ... (c = -a), a prefix scan, then y' comes in through c^(j+1):
// only that last step waits on the vector before.
template <typename V, int N> struct VectorBranch
{
    static constexpr int w = lanes<V>;
    static constexpr auto all = std::make_index_sequence<(std::size_t) w>();
    static constexpr int n = N > 0 ? N : 1;
    V inputs[n], outputs[n];
    // Each section's coefficient and the feedback's powers the scan uses, in every
    // lane, made once for the whole run rather than on every vector; and the powers 1
    // to w, lane by lane, which bring the last output in.
    V a[n], c1[n], c2[n], c4[n], c8[n], lastOutputWeights[n];

    __attribute__ ((always_inline)) VectorBranch (const std::array<float, maxSections>& coefficients,
                                                  const std::array<std::array<float, maxLanes>, maxSections>& powers,
                                                  const float (&in)[maxSections],
                                                  const float (&out)[maxSections]) noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            const auto& p = powers[(std::size_t) k];
            inputs[k] = broadcast<V> (in[k]), outputs[k] = broadcast<V> (out[k]);
            a[k] = broadcast<V> (coefficients[(std::size_t) k]);
            c1[k] = broadcast<V> (p[0]), c2[k] = broadcast<V> (p[1]);
            c4[k] = broadcast<V> (p[3]), c8[k] = broadcast<V> (p[7]);
            lastOutputWeights[k] = VectorMaths::load<V> (p.data());
        }
    }

    __attribute__ ((always_inline)) void storeInto (float (&in)[maxSections], float (&out)[maxSections]) const noexcept
    {
        for (int k = 0; k < N; ++k)
            in[k] = inputs[k][w - 1], out[k] = outputs[k][w - 1];
    }

    __attribute__ ((always_inline)) V run (V x) noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            V u = a[k] * x + after (x, inputs[k], all);
            u += c1[k] * movedOn<1> (u, V {});
            u += c2[k] * movedOn<2> (u, V {});
            if constexpr (w > 4)
                u += c4[k] * movedOn<4> (u, V {});
            if constexpr (w > 8)
                u += c8[k] * movedOn<8> (u, V {});
            inputs[k] = x;
            x = u + lastOutputWeights[k] * lastLane (outputs[k], all);
            outputs[k] = x;
        }
        return x;
    }
};

template <typename V, int N0, int N1>
__attribute__ ((always_inline)) inline void
upVectors (const Coefficients& c, Memory& m, const float* input, int n, float* output) noexcept
{
    constexpr int w = lanes<V>;
    constexpr auto all = std::make_index_sequence<(std::size_t) w>();
    Locals l (c, m);
    int i = 0;
    if (n >= w)
    {
        VectorBranch<V, N0> branch0 (c.branch0, c.powers0, l.in0, l.out0);
        VectorBranch<V, N1> branch1 (c.branch1, c.powers1, l.in1, l.out1);
        for (; i + w <= n; i += w)
        {
            const V x = VectorMaths::load<V> (input + i);
            const V even = branch0.run (x), odd = branch1.run (x);
            VectorMaths::store (output + 2 * i, interleaved<0> (even, odd, all));
            VectorMaths::store (output + 2 * i + w, interleaved<w / 2> (even, odd, all));
        }
        branch0.storeInto (l.in0, l.out0);
        branch1.storeInto (l.in1, l.out1);
    }
    upSamples<N0, N1> (l, input, i, n, output);
    l.storeInto (m);
}

template <typename V, int N0, int N1>
__attribute__ ((always_inline)) inline void
downVectors (const Coefficients& c, Memory& m, const float* input, int n, float* output) noexcept
{
    constexpr int w = lanes<V>;
    constexpr auto all = std::make_index_sequence<(std::size_t) w>();
    Locals l (c, m);
    float lastOdd = m.lastOdd;
    int i = 0;
    if (n >= w)
    {
        VectorBranch<V, N0> branch0 (c.branch0, c.powers0, l.in0, l.out0);
        VectorBranch<V, N1> branch1 (c.branch1, c.powers1, l.in1, l.out1);
        V oddBefore = broadcast<V> (lastOdd);
        for (; i + w <= n; i += w)
        {
            const V first = VectorMaths::load<V> (input + 2 * i), second = VectorMaths::load<V> (input + 2 * i + w);
            const V evenPoints = picked<0, 2> (first, second, all), oddPoints = picked<1, 2> (first, second, all);
            const V even = branch0.run (evenPoints);
            const V odd = branch1.run (after (oddPoints, oddBefore, all));
            oddBefore = oddPoints;
            VectorMaths::store (output + i, 0.5f * (even + odd));
        }
        lastOdd = oddBefore[w - 1];
        branch0.storeInto (l.in0, l.out0);
        branch1.storeInto (l.in1, l.out1);
    }
    downSamples<N0, N1> (l, lastOdd, input, i, n, output);
    m.lastOdd = lastOdd;
    l.storeInto (m);
}

// The designs split their sections between the branches in turn, the first branch
// taking the odd one: a filter of t sections has (t + 1) / 2 and t / 2.
template <int T> struct Split
{
    static constexpr int n0 = (T + 1) / 2, n1 = T / 2;
};

// A filter of T sections, up or down, on vectors of type V.
template <typename V, int T, bool Up>
__attribute__ ((always_inline)) inline void
vectors (const Coefficients& c, Memory& m, const float* x, int n, float* out) noexcept
{
    if constexpr (Up)
        upVectors<V, Split<T>::n0, Split<T>::n1> (c, m, x, n, out);
    else
        downVectors<V, Split<T>::n0, Split<T>::n1> (c, m, x, n, out);
}

// Each path's runner, compiled for its instruction set.
#if PIVOR_HAS_NEON
template <int T, bool Up> void neon (const Coefficients& c, Memory& m, const float* x, int n, float* out) noexcept
{
    vectors<VectorMaths::V4, T, Up> (c, m, x, n, out);
}
#else
template <int T, bool Up> void sse2 (const Coefficients& c, Memory& m, const float* x, int n, float* out) noexcept
{
    vectors<VectorMaths::V4, T, Up> (c, m, x, n, out);
}
template <int T, bool Up>
__attribute__ ((target ("avx2,fma"))) void
avx2 (const Coefficients& c, Memory& m, const float* x, int n, float* out) noexcept
{
    vectors<VectorMaths::V8, T, Up> (c, m, x, n, out);
}
template <int T, bool Up>
__attribute__ ((target ("avx512f"))) void
avx512 (const Coefficients& c, Memory& m, const float* x, int n, float* out) noexcept
{
    vectors<VectorMaths::V16, T, Up> (c, m, x, n, out);
}
#endif
#endif

using Runner = void (*) (const Coefficients&, Memory&, const float*, int, float*) noexcept;

// The runners for every pair of section counts, by count0 * (maxSections + 1) + count1.
template <template <int, int> class Pick, std::size_t... I>
constexpr std::array<Runner, sizeof...(I)> table (std::index_sequence<I...>)
{
    return {Pick<(int) (I / (maxSections + 1)), (int) (I % (maxSections + 1))>::run...};
}

template <int N0, int N1> struct PickUp
{
    static constexpr Runner run = upWith<N0, N1>;
};
template <int N0, int N1> struct PickDown
{
    static constexpr Runner run = downWith<N0, N1>;
};

constexpr auto pairs = std::make_index_sequence<(maxSections + 1) * (maxSections + 1)>();
constexpr auto upRunners = table<PickUp> (pairs);
constexpr auto downRunners = table<PickDown> (pairs);

std::size_t pairOf (const Coefficients& c) { return (std::size_t) (c.count0 * (maxSections + 1) + c.count1); }

#if PIVOR_HAS_LIBMVEC || PIVOR_HAS_NEON
// The vector paths' runners, by path (sse2, avx2, avx512 on x86-64; neon on arm64) and
// total count of sections.
struct VectorRunners
{
    ProcessingPath::Path path;
    std::array<Runner, 2 * maxSections + 1> up, down;
};

#if PIVOR_HAS_LIBMVEC
template <std::size_t... T> constexpr std::array<VectorRunners, 3> vectorTable (std::index_sequence<T...>)
{
    using ProcessingPath::Path;
    return {{{Path::sse2, {sse2<(int) T, true>...}, {sse2<(int) T, false>...}},
             {Path::avx2, {avx2<(int) T, true>...}, {avx2<(int) T, false>...}},
             {Path::avx512, {avx512<(int) T, true>...}, {avx512<(int) T, false>...}}}};
}
#else
template <std::size_t... T> constexpr std::array<VectorRunners, 1> vectorTable (std::index_sequence<T...>)
{
    return {{{ProcessingPath::Path::neon, {neon<(int) T, true>...}, {neon<(int) T, false>...}}}};
}
#endif

constexpr auto vectorRunners = vectorTable (std::make_index_sequence<2 * maxSections + 1>());
#endif

Runner runnerFor (ProcessingPath::Path path, const Coefficients& c, bool upward) noexcept
{
#if PIVOR_HAS_LIBMVEC || PIVOR_HAS_NEON
    const int total = c.count0 + c.count1;
    if (c.count0 == (total + 1) / 2 && c.count1 == total / 2)
        for (const auto& runners : vectorRunners)
            if (runners.path == path)
                return (upward ? runners.up : runners.down)[(std::size_t) total];
#else
    (void) path;
#endif
    return (upward ? upRunners : downRunners)[pairOf (c)];
}
} // namespace

void up (ProcessingPath::Path path, const Coefficients& c, Memory& m, const float* input, int n, float* output) noexcept
{
    runnerFor (path, c, true) (c, m, input, n, output);
}

void down (
    ProcessingPath::Path path, const Coefficients& c, Memory& m, const float* input, int n, float* output) noexcept
{
    runnerFor (path, c, false) (c, m, input, n, output);
}
} // namespace AllPassHalfBand
