/*
 * Decides which instruction set the sound runs on: preprocessor branches and the CPU's feature
 * flags settle what is available, and one widest-first list serves both the environment override
 * and the automatic choice.
 */
#include "ProcessingPath.h"

#include <cstdlib>
#include <cstring>

namespace ProcessingPath
{
const char* name (Path path)
{
    switch (path)
    {
        case Path::scalar: return "scalar";
        case Path::sse2: return "sse2";
        case Path::avx2: return "avx2";
        case Path::avx512: return "avx512";
        case Path::neon: return "neon";
    }
    return "?";
}

bool isAvailable (Path path)
{
    switch (path)
    {
        case Path::scalar: return true;
#if defined(__x86_64__) && defined(__linux__)
        // The x86 vector paths take their sines from glibc's libmvec.
        case Path::sse2: return true;
        case Path::avx2: return __builtin_cpu_supports ("avx2");
        case Path::avx512: return __builtin_cpu_supports ("avx512f");
#endif
#if defined(__aarch64__)
        case Path::neon: return true;
#endif
        // Paths whose cases are compiled out for this target end here, so neon on x86-64 gives
        // false.
        default: return false;
    }
}

Path chosen()
{
    const Path widestFirst[] = {Path::avx512, Path::avx2, Path::sse2, Path::neon, Path::scalar};

    // An unknown or unavailable name is ignored and the automatic choice below applies; the match
    // is exact, so "AVX2" selects nothing.
    if (const char* wanted = std::getenv ("PIVOR_PROCESSING"))
        for (auto path : widestFirst)
            if (std::strcmp (wanted, name (path)) == 0 && isAvailable (path))
                return path;

    for (auto path : widestFirst)
        if (isAvailable (path))
            return path;
    return Path::scalar;
}
} // namespace ProcessingPath
