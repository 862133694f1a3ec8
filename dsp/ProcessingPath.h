#pragma once

// The instruction sets the sound runs on, one processing path each: sample by sample
// (scalar, everywhere), or several samples at once with vector instructions, as wide as
// the CPU allows: SSE2, AVX2 and AVX-512 on x86-64, NEON on arm64. The curves
// (Curves.h) and the filters (Oversampling.h, AllPassHalfBand.h) each have a version
// for every path; this is only the choice among them.
namespace ProcessingPath
{
enum class Path
{
    scalar,
    sse2,   // 4 samples at once, on every x86-64 CPU
    avx2,   // 8
    avx512, // 16
    neon,   // 4, on every arm64 CPU
};

// Every path, the scalar one first.
inline constexpr Path all[] = {Path::scalar, Path::sse2, Path::avx2, Path::avx512, Path::neon};

const char* name (Path path);

// Whether this build and this CPU can run a path; the scalar path always can.
bool isAvailable (Path path);

// The widest path available, unless the environment variable PIVOR_PROCESSING names
// another available one ("scalar", "sse2", "avx2", "avx512", "neon"), as tests and
// benchmarks do.
Path chosen();
} // namespace ProcessingPath
