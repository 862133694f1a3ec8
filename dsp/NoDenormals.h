#pragma once

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

#include <cstdint>

// Numbers too small for a float's normal range are taken as zero while it lives: on x86
// flush-to-zero and denormals-are-zero, on arm64 flush-to-zero. Tiny values that decay in
// the filters would otherwise cost a hundred times more to work on; every place that
// runs the sound (the processor, the LV2) runs it so, so that they play the same
// samples. The previous mode comes back at the end.
class NoDenormals
{
public:
    NoDenormals() noexcept
    {
#if defined(__SSE2__) || defined(_M_X64)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u);
#elif defined(__aarch64__) && !defined(_MSC_VER)
        asm volatile("mrs %0, fpcr" : "=r"(saved));
        asm volatile("msr fpcr, %0" : : "r"(saved | (std::uint64_t (1) << 24)));
#endif
    }

    ~NoDenormals()
    {
#if defined(__SSE2__) || defined(_M_X64)
        _mm_setcsr (saved);
#elif defined(__aarch64__) && !defined(_MSC_VER)
        asm volatile("msr fpcr, %0" : : "r"(saved));
#endif
    }

    NoDenormals (const NoDenormals&) = delete;
    NoDenormals& operator= (const NoDenormals&) = delete;

private:
#if defined(__aarch64__) && !defined(_MSC_VER)
    std::uint64_t saved = 0;
#else
    unsigned int saved = 0;
#endif
};
