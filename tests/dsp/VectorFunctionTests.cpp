// The NEON path's sinf and tanhf (VectorFunctions.h), which are the compiler's generic
// vectors and so run here too, against the C library's and against the exact values,
// over the whole range of floats.

#include "dsp/VectorFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// How many floats lie between a and b (0 when equal, the two zeros and any two NaNs
// alike; a NaN against a number, as far as can be).
std::int64_t ulpsApart (float a, float b)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b) ? 0 : std::numeric_limits<std::int64_t>::max();
    const auto ordered = [] (float x)
    {
        std::int32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits < 0 ? (std::int64_t) std::numeric_limits<std::int32_t>::min() - bits : (std::int64_t) bits;
    };
    return std::abs (ordered (a) - ordered (b));
}

struct Worst
{
    std::int64_t ulps = 0;
    float at = 0.0f, got = 0.0f, expected = 0.0f;
    long compared = 0;

    void take (float x, float value, float reference)
    {
        ++compared;
        if (const auto d = ulpsApart (value, reference); d > ulps)
            *this = {d, x, value, reference, compared};
    }
};
} // namespace

TEST (VectorFunctions, SinAndTanhStayWithinTwoUnitsInTheLastPlaceOfTheCLibrarysOverEveryFloat)
{
    // Every 509th bit pattern of the four billion, which reaches every exponent and
    // both signs, and the values where the ways part: zeros, the smallest and largest
    // floats, infinities, NaNs, the sine's limit for the fast reduction, near multiples
    // of pi, tanh's switch between its series and its exponential, and its saturation.
    std::vector<float> inputs;
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 509)
    {
        float x;
        const auto narrow = (std::uint32_t) bits;
        std::memcpy (&x, &narrow, sizeof x);
        inputs.push_back (x);
    }
    for (float x : {0.0f,
                    1.0e-45f,
                    1.17549435e-38f,
                    1.0e-20f,
                    0.0625f,
                    0.5f,
                    1.0f,
                    3.14159265f,
                    9.0f,
                    9.1f,
                    20.0f,
                    999999.9f,
                    1.0e6f,
                    1.0000001e6f,
                    3.0e38f,
                    std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()})
        inputs.insert (inputs.end(), {x, -x, std::nextafter (x, 0.0f), std::nextafter (x, 1.0e38f)});
    for (int k = 1; k < 100000; k += 37)
    {
        const float nearMultiple = (float) (k * 3.14159265358979323846);
        inputs.insert (inputs.end(), {nearMultiple, std::nextafter (nearMultiple, 0.0f)});
    }
    while (inputs.size() % 4 != 0)
        inputs.push_back (0.0f);

    // Against the C library's float functions, and against the exact values (the double
    // functions', rounded to float), which they come within one unit of.
    Worst sine, tangent, exactSine, exactTangent;
    for (std::size_t i = 0; i < inputs.size(); i += 4)
    {
        const VectorFunctions::V4 x {inputs[i], inputs[i + 1], inputs[i + 2], inputs[i + 3]};
        const auto s = VectorFunctions::sin (x), t = VectorFunctions::tanh (x);
        for (int lane = 0; lane < 4; ++lane)
        {
            sine.take (x[lane], s[lane], sinf (x[lane]));
            tangent.take (x[lane], t[lane], tanhf (x[lane]));
            exactSine.take (x[lane], s[lane], (float) std::sin ((double) x[lane]));
            exactTangent.take (x[lane], t[lane], (float) std::tanh ((double) x[lane]));
        }
    }
    std::printf ("%ld inputs; sin within %lld ulp (worst at %.9g: %.9g, the C library %.9g), tanh within %lld ulp "
                 "(worst at %.9g: %.9g against %.9g)\n",
                 sine.compared,
                 (long long) sine.ulps,
                 (double) sine.at,
                 (double) sine.got,
                 (double) sine.expected,
                 (long long) tangent.ulps,
                 (double) tangent.at,
                 (double) tangent.got,
                 (double) tangent.expected);
    std::printf ("against the exact values: sin within %lld ulp, tanh within %lld ulp\n",
                 (long long) exactSine.ulps,
                 (long long) exactTangent.ulps);
    EXPECT_LE (sine.ulps, 2) << "at " << sine.at;
    EXPECT_LE (tangent.ulps, 2) << "at " << tangent.at;
    EXPECT_LE (exactSine.ulps, 1) << "at " << exactSine.at;
    EXPECT_LE (exactTangent.ulps, 1) << "at " << exactTangent.at;
}

TEST (VectorFunctions, ALanesValueDoesNotDependOnItsNeighbours)
{
    // A NaN or a huge sample beside ordinary ones (a host's glitch) must not change
    // their values by a unit: the pipeline's recovery is exact only so.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float x : {0.3f, -2.5f, 7.25f, 1.0e-3f, 0.05f, 19.0f, 999999.9f})
        for (float neighbour : {nan, inf, -inf, 1.0e7f})
            for (int lane = 0; lane < 4; ++lane)
            {
                VectorFunctions::V4 mixed {neighbour, neighbour, neighbour, neighbour};
                mixed[lane] = x;
                const VectorFunctions::V4 alone {x, x, x, x};
                const float sinMixed = VectorFunctions::sin (mixed)[lane],
                            sinAlone = VectorFunctions::sin (alone)[lane];
                const float tanhMixed = VectorFunctions::tanh (mixed)[lane],
                            tanhAlone = VectorFunctions::tanh (alone)[lane];
                EXPECT_EQ (std::memcmp (&sinMixed, &sinAlone, sizeof (float)), 0)
                    << "sin " << x << " beside " << neighbour << " in lane " << lane;
                EXPECT_EQ (std::memcmp (&tanhMixed, &tanhAlone, sizeof (float)), 0)
                    << "tanh " << x << " beside " << neighbour << " in lane " << lane;
            }
}
