#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

// Bypass and Algo: what they mean, and how the audio reads them. Every path and every
// oversampling factor reads them here, once for every sample, in sample order, so a
// switch thrown between two samples lands on the second.
namespace Switches
{
// A sample is processed only while Bypass is below 1: a NaN, which a host could send,
// bypasses.
inline bool processes (float bypass) noexcept { return bypass < 1.0f; }

// Any Algo above 0 selects algorithm 2.
inline bool selectsSecond (float algo) noexcept { return algo > 0.0f; }

// The most samples read at once: the pipeline's chunk.
inline constexpr int maxSamples = 128;

// One bit per sample of a chunk: whether it is processed, and whether Algo selects
// algorithm 2 for it (known for bypassed samples too, whose points oversampling still
// runs through the curves so that the filters hold the processed signal).
struct Bits
{
    static constexpr int words = maxSamples / 64;
    std::uint64_t processed[words] {}, second[words] {};

    // The bits of samples [first, first + count) of a word array, as the low bits of the
    // result. A vector's samples never straddle two words: `count` divides 64 and
    // `first` is a multiple of it.
    static std::uint32_t of (const std::uint64_t* bits, int first, int count) noexcept
    {
        const auto mask = count >= 32 ? 0xffffffffull : (1ull << count) - 1u;
        return (std::uint32_t) ((bits[first >> 6] >> (first & 63)) & mask);
    }

    void set (int from, int to, bool isProcessed, bool isSecond) noexcept
    {
        for (int w = from >> 6; w <= (to - 1) >> 6; ++w)
        {
            const int low = from > w * 64 ? from - w * 64 : 0, high = to < (w + 1) * 64 ? to - w * 64 : 64;
            const auto mask = (high == 64 ? ~0ull : (1ull << high) - 1u) & ~((1ull << low) - 1u);
            processed[w] |= isProcessed ? mask : 0u;
            second[w] |= isSecond ? mask : 0u;
        }
    }
};

// A switch's value as the bits of one relaxed load, so that a read compared with
// another read is one integer compare. The copy costs nothing: compilers make the
// load an integer load.
__attribute__ ((always_inline)) inline std::uint32_t bitsOf (const std::atomic<float>& value) noexcept
{
    const float read = value.load (std::memory_order_relaxed);
    std::uint32_t bits;
    std::memcpy (&bits, &read, sizeof bits);
    return bits;
}

__attribute__ ((always_inline)) inline float floatOf (std::uint32_t bits) noexcept
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// Both switches for `count` samples (up to maxSamples), each read once per sample in
// sample order (Bypass, then Algo): sample i's values are the (i+1)th read of each.
// While a sample reads the same bits as the first, it shares the first one's
// decision; from the first sample that reads anything else (a switch thrown in
// between), every sample is decided on its own.
template <typename Switch> inline Bits read (const Switch& bypass, const Switch& algo, int count) noexcept
{
    const std::uint32_t firstBypass = bitsOf (bypass), firstAlgo = bitsOf (algo);

    // The first sample that read something else, and what it read.
    int same = 1;
    std::uint32_t otherBypass = firstBypass, otherAlgo = firstAlgo;
#pragma GCC unroll 16
    for (; same < count; ++same)
    {
        otherBypass = bitsOf (bypass);
        otherAlgo = bitsOf (algo);
        if (otherBypass != firstBypass || otherAlgo != firstAlgo)
            break;
    }

    Bits bits;
    bits.set (0, same, processes (floatOf (firstBypass)), selectsSecond (floatOf (firstAlgo)));
    if (same < count)
        bits.set (same, same + 1, processes (floatOf (otherBypass)), selectsSecond (floatOf (otherAlgo)));
    for (int i = same + 1; i < count; ++i)
    {
        const std::uint32_t bypassBits = bitsOf (bypass);
        bits.set (i, i + 1, processes (floatOf (bypassBits)), selectsSecond (floatOf (bitsOf (algo))));
    }
    return bits;
}
} // namespace Switches
