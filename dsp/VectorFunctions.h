#pragma once

#include "VectorMaths.h"

#include <cmath>

// sinf and tanhf four lanes at a time, for the NEON path: arm64's glibc 2.36 has no
// vector versions of them (libmvec's arrive with 2.38 and 2.40), so the curves would
// otherwise call the C library once a point. Written with the compiler's generic
// vectors, so the same code runs on x86 too, where a test holds it within 2 units in
// the last place of the C library's sinf and tanhf over the whole range of floats.
//
// Each works in double precision and rounds once to float at the end: the reductions
// and polynomials below are good to about 1e-12 relative, so every result is within
// half a unit in the last place of the exact value, plus a hair. Lanes the fast way
// cannot take (a sine's argument beyond a million, where the reduction would need more
// of pi, infinities and NaNs) go to the C library one by one, the rest of their vector
// staying as it is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
namespace VectorFunctions
{
using V4 = VectorMaths::V4;
using D2 = double __attribute__ ((vector_size (16)));
using I2 = long long __attribute__ ((vector_size (16)));
using F2 = float __attribute__ ((vector_size (8)));
using M4 = int __attribute__ ((vector_size (16)));

__attribute__ ((always_inline)) inline D2 lowHalf (const V4& x) noexcept
{
    return __builtin_convertvector(F2 {x[0], x[1]}, D2);
}

__attribute__ ((always_inline)) inline D2 highHalf (const V4& x) noexcept
{
    return __builtin_convertvector(F2 {x[2], x[3]}, D2);
}

__attribute__ ((always_inline)) inline V4 joined (const D2& low, const D2& high) noexcept
{
    const F2 l = __builtin_convertvector(low, F2), h = __builtin_convertvector(high, F2);
    return V4 {l[0], l[1], h[0], h[1]};
}

__attribute__ ((always_inline)) inline bool anyLane (const M4& mask) noexcept
{
    return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
}

// The nearest whole number, for |x| < 2^51: adding 1.5 x 2^52 leaves no fraction bits.
__attribute__ ((always_inline)) inline D2 nearestWhole (const D2& x) noexcept
{
    constexpr double shifter = 0x1.8p52;
    return (x + shifter) - shifter;
}

__attribute__ ((always_inline)) inline D2 magnitude (const D2& x) noexcept
{
    return (D2) ((I2) x & (I2) {0x7fffffffffffffffll, 0x7fffffffffffffffll});
}

// sin x for |x| < 1e6: x = k pi + r with |r| <= pi/2 (pi in three parts, the first two
// of 33 bits, so that k times either is exact for k < 2^20), sin r by its series to
// the 13th power, and the sign of (-1)^k.
__attribute__ ((always_inline)) inline D2 sinOfModerate (const D2& x) noexcept
{
    constexpr double invPi = 0x1.45f306dc9c883p-2, pi1 = 0x1.921fb544p+1, pi2 = 0x1.0b4611a6p-33,
                     pi3 = 0x1.3198a2e037073p-68;
    const D2 k = nearestWhole (x * invPi);
    const D2 r = ((x - k * pi1) - k * pi2) - k * pi3;
    const D2 r2 = r * r;
    const D2 series = r * (1.0 + r2 * (-0x1.5555555555555p-3 +
                                       r2 * (0x1.1111111111111p-7 +
                                             r2 * (-0x1.a01a01a01a01ap-13 +
                                                   r2 * (0x1.71de3a556c734p-19 + r2 * (-0x1.ae64567f544e4p-26 +
                                                                                       r2 * 0x1.6124613a86d09p-33))))));
    const I2 odd = __builtin_convertvector(k, I2) & 1;
    return (D2) ((I2) series ^ (odd << 63));
}

// tanh x: for |x| < 1/16 its series to the 13th power; above, 1 - 2 / (e^2|x| + 1) with
// the sign of x, |x| held at 20, where tanh is 1 to far more than a float's precision.
// e^y is 2^n e^r, y = n ln 2 + r, |r| <= ln 2 / 2, e^r by its series to the 11th power.
__attribute__ ((always_inline)) inline D2 tanhOfNumber (const D2& x) noexcept
{
    constexpr double log2e = 0x1.71547652b82fep+0, ln2a = 0x1.62e42feep-1, ln2b = 0x1.a39ef35793c76p-33;
    const D2 a = magnitude (x);
    const D2 y = 2.0 * (a < 20.0 ? a : (D2) {20.0, 20.0});
    const D2 n = nearestWhole (y * log2e);
    const D2 r = (y - n * ln2a) - n * ln2b;
    const D2 er =
        1.0 +
        r * (1.0 +
             r * (0.5 + r * (0x1.5555555555555p-3 +
                             r * (0x1.5555555555555p-5 +
                                  r * (0x1.1111111111111p-7 +
                                       r * (0x1.6c16c16c16c17p-10 +
                                            r * (0x1.a01a01a01a01ap-13 +
                                                 r * (0x1.a01a01a01a01ap-16 +
                                                      r * (0x1.71de3a556c734p-19 + r * 0x1.27e4fb7789f5cp-22)))))))));
    const D2 twoToN = (D2) ((__builtin_convertvector(n, I2) + 1023) << 52);
    const D2 large = 1.0 - 2.0 / (er * twoToN + 1.0);
    const D2 signedLarge =
        (D2) ((I2) large | ((I2) x & (I2) {(long long) 0x8000000000000000ull, (long long) 0x8000000000000000ull}));

    const D2 x2 = x * x;
    const D2 small = x * (1.0 + x2 * (-0x1.5555555555555p-2 +
                                      x2 * (0x1.1111111111111p-3 +
                                            x2 * (-0x1.ba1ba1ba1ba1cp-5 +
                                                  x2 * (0x1.664f4882c10fap-6 +
                                                        x2 * (-0x1.226e355e6c23dp-7 + x2 * 0x1.d6d3d0e157de0p-9))))));
    return a < 0.0625 ? small : signedLarge;
}

// The lanes in `bad` from the C library, one by one; the others keep the fast result,
// so that a lane's value never depends on its neighbours.
__attribute__ ((always_inline)) inline V4
withLanesFromTheLibrary (V4 fast, const V4& x, const M4& bad, float (*function) (float)) noexcept
{
    for (int i = 0; i < 4; ++i)
        if (bad[i] != 0)
            fast[i] = function (x[i]);
    return fast;
}

inline V4 sin (V4 x) noexcept
{
    const V4 a = (V4) ((M4) x & 0x7fffffff);
    const M4 bad = !(a < 1.0e6f);
    if (anyLane (bad))
    {
        const V4 moderate = (V4) ((M4) x & ~bad);
        return withLanesFromTheLibrary (
            joined (sinOfModerate (lowHalf (moderate)), sinOfModerate (highHalf (moderate))), x, bad, sinf);
    }
    return joined (sinOfModerate (lowHalf (x)), sinOfModerate (highHalf (x)));
}

inline V4 tanh (V4 x) noexcept
{
    const M4 bad = x != x;
    if (anyLane (bad))
    {
        const V4 numbers = (V4) ((M4) x & ~bad);
        return withLanesFromTheLibrary (
            joined (tanhOfNumber (lowHalf (numbers)), tanhOfNumber (highHalf (numbers))), x, bad, tanhf);
    }
    return joined (tanhOfNumber (lowHalf (x)), tanhOfNumber (highHalf (x)));
}
} // namespace VectorFunctions
#pragma GCC diagnostic pop
