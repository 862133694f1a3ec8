#pragma once

// The vector types of the vector processing paths (the compiler's generic vectors,
// which become SSE, AVX or NEON registers as the target has them), and glibc's vector
// sinf and tanhf (libmvec) for x86-64 Linux, where libmvec exists. arm64 has its own
// (VectorFunctions.h); elsewhere (the Windows cross-build) only the scalar path runs.
#if defined(__x86_64__) && defined(__linux__)
#define PIVOR_HAS_LIBMVEC 1
#else
#define PIVOR_HAS_LIBMVEC 0
#endif
#if defined(__aarch64__)
#define PIVOR_HAS_NEON 1
#else
#define PIVOR_HAS_NEON 0
#endif

#include <cstring>

namespace VectorMaths
{
using V4 = float __attribute__ ((vector_size (16)));
using V8 = float __attribute__ ((vector_size (32)));
using V16 = float __attribute__ ((vector_size (64)));
} // namespace VectorMaths

#if PIVOR_HAS_LIBMVEC
// glibc's vector sinf and tanhf (the x86-64 vector function ABI's names). The wider
// ones pass their vectors in AVX registers, so they are declared for those targets.
extern "C"
{
    VectorMaths::V4 _ZGVbN4v_sinf (VectorMaths::V4);
    VectorMaths::V4 _ZGVbN4v_tanhf (VectorMaths::V4);
    __attribute__ ((target ("avx2"))) VectorMaths::V8 _ZGVdN8v_sinf (VectorMaths::V8);
    __attribute__ ((target ("avx2"))) VectorMaths::V8 _ZGVdN8v_tanhf (VectorMaths::V8);
    __attribute__ ((target ("avx512f"))) VectorMaths::V16 _ZGVeN16v_sinf (VectorMaths::V16);
    __attribute__ ((target ("avx512f"))) VectorMaths::V16 _ZGVeN16v_tanhf (VectorMaths::V16);
}
#endif

// GCC warns that the wide vectors' ABI depends on the instruction set; these are
// always inlined into functions that carry the matching one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
namespace VectorMaths
{
// The number of floats in a vector type; 1 for a plain float.
template <typename V> inline constexpr int lanes = (int) (sizeof (V) / sizeof (float));

// Unaligned loads and stores, which compile to single vector moves.
template <typename V> __attribute__ ((always_inline)) inline V load (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

template <typename V> __attribute__ ((always_inline)) inline void store (float* p, const V& v) noexcept
{
    std::memcpy (p, &v, sizeof v);
}
} // namespace VectorMaths
#pragma GCC diagnostic pop
