#pragma once

#include <cmath>

// An independent statement of the two curves, product by product in single precision,
// for checking what the processor (or a host running it) produced.
inline float reference (float x, float drive, float input, float output, float fm, bool algo2)
{
    const float p = 3.14159f;
    const float g = x * input;
    float y;
    if (algo2)
    {
        const float u = std::tanh (g * drive);
        const float k = (fm * drive) / p;
        y = std::sin (k * u);
    }
    else
    {
        const float t = fm * p;
        y = std::tanh (std::sin (t * g) * drive);
    }
    return y * output;
}

// The smoothed knob values during the start-up ramp: block k (from 1) runs at
// k/steps of each value, and from block `steps` on at the full value.
inline float rampFraction (int block, int steps)
{
    return steps <= 0 || block >= steps ? 1.0f : (float) block / (float) steps;
}

// How close the plug-in's output must come to the reference. The scalar path forms
// the very same products with the same sinf and tanhf; the vector paths use glibc's
// vector sinf and tanhf, a few units in the last place away, which after the curves'
// gains stays within 1e-5.
inline constexpr float scalarTolerance = 1.0e-6f;
inline constexpr float vectorTolerance = 1.0e-5f;

// A knob's smoothed value in block k (from 1) after starting from 0: a linear ramp
// of `steps` equal steps, each added to the value reached so far in single
// precision, the last one landing exactly on the target. At large gains the sum's
// rounding shows, so exact comparisons mid-ramp need this rather than k/steps.
inline float rampedValue (float target, int block, int steps)
{
    if (steps <= 0 || block >= steps)
        return target;
    const float step = target / (float) steps;
    float value = 0.0f;
    for (int k = 0; k < block; ++k)
        value += step;
    return value;
}
