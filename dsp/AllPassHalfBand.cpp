#include "AllPassHalfBand.h"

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
    for (int i = 0; i < count0; ++i)
        branch0[(std::size_t) i] = (float) design.branch0[(std::size_t) i];
    for (int i = 0; i < count1; ++i)
        branch1[(std::size_t) i] = (float) design.branch1[(std::size_t) i];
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

template <int N0, int N1>
void upWith (const Coefficients& c, Memory& m, const float* input, int n, float* output) noexcept
{
    Locals l (c, m);
    for (int i = 0; i < n; ++i)
    {
        const float x = input[i];
        output[2 * i] = throughBranch<N0> (x, l.a0, l.in0, l.out0);
        output[2 * i + 1] = throughBranch<N1> (x, l.a1, l.in1, l.out1);
    }
    l.storeInto (m);
}

template <int N0, int N1>
void downWith (const Coefficients& c, Memory& m, const float* input, int n, float* output) noexcept
{
    Locals l (c, m);
    float lastOdd = m.lastOdd;
    for (int i = 0; i < n; ++i)
    {
        const float even = throughBranch<N0> (input[2 * i], l.a0, l.in0, l.out0);
        const float odd = throughBranch<N1> (lastOdd, l.a1, l.in1, l.out1);
        lastOdd = input[2 * i + 1];
        output[i] = 0.5f * (even + odd);
    }
    m.lastOdd = lastOdd;
    l.storeInto (m);
}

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

std::size_t runnerFor (const Coefficients& c) { return (std::size_t) (c.count0 * (maxSections + 1) + c.count1); }
} // namespace

void up (const Coefficients& c, Memory& m, const float* input, int n, float* output) noexcept
{
    upRunners[runnerFor (c)](c, m, input, n, output);
}

void down (const Coefficients& c, Memory& m, const float* input, int n, float* output) noexcept
{
    downRunners[runnerFor (c)](c, m, input, n, output);
}
} // namespace AllPassHalfBand
