#pragma once

#include "Distortion.h"
#include "Switches.h"

// How the curves run: sample by sample with the C library's sinf/tanhf, or several
// samples at once with the same library's vector versions of them (glibc's libmvec),
// as wide as the CPU allows. The arithmetic is the same product by product; only sinf
// and tanhf differ, by a few units in the last place, which leaves the output within
// 1e-5 of the scalar path.
namespace ProcessingPath
{
enum class Path
{
    scalar,
    sse2,   // 4 samples at once, on every x86-64 CPU
    avx2,   // 8
    avx512, // 16
};

const char* name (Path path);

// Whether this build and this CPU can run a path; the scalar path always can.
bool isAvailable (Path path);

// The widest path available, unless the environment variable PIVOR_PROCESSING names
// another available one ("scalar", "sse2", "avx2", "avx512"), as tests and benchmarks do.
Path chosen();

// The curves over the points of `numSamples` samples (up to Switches::maxSamples),
// `pointsPerSample` of them each (a power of two: 1 at the host's rate, the factor
// when oversampled), in place. Every point runs on the algorithm its sample's Algo
// bit selects. With `leaveBypassed`, the points of bypassed samples are left
// untouched; otherwise they run through the curves too. A vector never reads or
// writes past the last point.
void curves (Path path,
             float* points,
             int numSamples,
             int pointsPerSample,
             const Switches::Bits& switches,
             bool leaveBypassed,
             const Distortion::Knobs& knobs) noexcept;
} // namespace ProcessingPath
