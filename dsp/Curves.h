#pragma once

#include "Distortion.h"
#include "ProcessingPath.h"
#include "Switches.h"

// How the curves run on each processing path: sample by sample with the C library's
// sinf/tanhf, or several samples at once with vector versions of them (glibc's libmvec
// on x86-64, VectorFunctions.h on arm64). The arithmetic is the same product by product
// (Distortion.h); only sinf and tanhf differ, by a few units in the last place, which
// leaves the output within 1e-5 of the scalar path.
namespace Curves
{
// The curves over the points of `numSamples` samples (up to Switches::maxSamples),
// `pointsPerSample` of them each (a power of two: 1 at the host's rate, the factor
// when oversampled), in place. Every point runs on the algorithm its sample's Algo
// bit selects. With `leaveBypassed`, the points of bypassed samples are left
// untouched; otherwise they run through the curves too. A vector never reads or
// writes past the last point.
void apply (ProcessingPath::Path path,
            float* points,
            int numSamples,
            int pointsPerSample,
            const Switches::Bits& switches,
            bool leaveBypassed,
            const Distortion::Knobs& knobs) noexcept;
} // namespace Curves
