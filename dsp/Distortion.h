#pragma once

#include <cmath>

// The two waveshaping curves, in single precision. P is the rounded constant the
// curves were tuned with, deliberately not pi.
//
// They are written once, for one value or for a vector of them: V is float or one of
// the vector types, and sin and tanh are the sine and tanh for V (the C library's sinf
// and tanhf for a float, a vector version for a vector). Every product is a
// single-precision product in the curves' grouping and there are no sums, so nothing
// can be fused: only sin and tanh differ from one processing path to another.
namespace Distortion
{
inline constexpr float P = 3.14159f;

// The four knobs' values for one block: a sample x becomes algorithm(x * input,
// drive, fm) * output.
struct Knobs
{
    float drive, input, output, fm;
};

// The sine's frequency for algorithm 1 and its depth for algorithm 2, worked out once
// per block.
inline float frequencyOf (const Knobs& k) noexcept { return k.fm * P; }
inline float depthOf (const Knobs& k) noexcept { return (k.fm * k.drive) / P; }

// The vectors go by reference, in and out: a vector passed by value would be passed
// differently by each instruction set. These are always inlined into functions that
// carry the matching one; GCC warns of the ABI all the same.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// Each on N vectors at once (g[0..N), y[0..N)): their N sines, and then their N tanhs,
// are independent of one another, so the CPU runs them side by side rather than each
// one waiting for the one before; the numbers are the same as one by one.

// Fold through a sine whose frequency t grows with FM, then saturate with Drive.
template <typename V, V (*sin) (V), V (*tanh) (V), int N = 1>
__attribute__ ((always_inline)) inline void algorithm1 (const V* g, float t, float drive, V* y) noexcept
{
    V folded[N];
    for (int j = 0; j < N; ++j)
        folded[j] = sin (t * g[j]);
    for (int j = 0; j < N; ++j)
        y[j] = tanh (folded[j] * drive);
}

// Saturate with Drive first, then fold through a sine whose depth f grows with FM x
// Drive.
template <typename V, V (*sin) (V), V (*tanh) (V), int N = 1>
__attribute__ ((always_inline)) inline void algorithm2 (const V* g, float f, float drive, V* y) noexcept
{
    V saturated[N];
    for (int j = 0; j < N; ++j)
        saturated[j] = tanh (g[j] * drive);
    for (int j = 0; j < N; ++j)
        y[j] = sin (f * saturated[j]);
}
#pragma GCC diagnostic pop

inline float sine (float x) noexcept { return sinf (x); }
inline float hyperbolicTangent (float x) noexcept { return tanhf (x); }

// The curves on one gained sample, with the C library's functions.
inline float algorithm1 (float g, float drive, float fm) noexcept
{
    float y;
    algorithm1<float, sine, hyperbolicTangent> (&g, fm * P, drive, &y);
    return y;
}

inline float algorithm2 (float g, float drive, float fm) noexcept
{
    float y;
    algorithm2<float, sine, hyperbolicTangent> (&g, (fm * drive) / P, drive, &y);
    return y;
}
} // namespace Distortion
