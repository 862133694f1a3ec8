#pragma once

#include <atomic>
#include <cstdint>

// How processBlock runs the curves over a channel: sample by sample with the C
// library's sinf/tanhf, or several samples at once with the same library's vector
// versions of them (glibc's libmvec), as wide as the CPU allows. The arithmetic is the
// same product by product; only sinf and tanhf differ, by a few units in the last
// place, which leaves the output within 1e-5 of the scalar path.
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

// The smoothed knob values of one block.
struct Knobs
{
    float drive, input, output, fm;
};

// Runs one channel in place. Bypass and Algo are read for every sample, in sample
// order, so a switch thrown mid-block lands from the next sample on; a bypassed
// sample is left untouched.
void processChannel (Path path,
                     float* samples,
                     int numSamples,
                     const Knobs& knobs,
                     const std::atomic<float>& bypass,
                     const std::atomic<float>& algo) noexcept;

// The curves on oversampled samples: `pointsPerSample` points for each of
// `numSamples` samples, in place, each sample's points on the algorithm that
// `second` names for it (nonzero: algorithm 2). The whole vector reads points up to
// the next multiple of the path's width, which the caller's buffer has room for.
void processPoints (Path path,
                    float* points,
                    int numSamples,
                    int pointsPerSample,
                    const std::uint8_t* second,
                    const Knobs& knobs) noexcept;
} // namespace ProcessingPath
