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
