#pragma once

#include <cmath>

// The two waveshaping curves, in single precision with the C library's sinf/tanhf.
// P is the rounded constant the curves were tuned with, deliberately not pi.
namespace Distortion
{
inline constexpr float P = 3.14159f;

// Fold through a sine whose frequency grows with FM, then saturate with Drive.
inline float algorithm1 (float g, float drive, float fm) noexcept
{
    const float t = fm * P;
    const float s = sinf (t * g);
    return tanhf (s * drive);
}

// Saturate with Drive first, then fold through a sine whose depth grows with FM x Drive.
inline float algorithm2 (float g, float drive, float fm) noexcept
{
    const float u = tanhf (g * drive);
    const float k = (fm * drive) / P;
    return sinf (k * u);
}

// The four knobs' values for one block: a sample x becomes algorithm(x * input,
// drive, fm) * output.
struct Knobs
{
    float drive, input, output, fm;
};
} // namespace Distortion
