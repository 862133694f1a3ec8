#pragma once

#include <algorithm>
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

    // Whether samples [0, count) of a word array all have their bit set, or all have
    // it clear.
    static bool all (const std::uint64_t* bits, int count, bool set) noexcept
    {
        for (int w = 0; w * 64 < count; ++w)
        {
            const int inWord = std::min (64, count - w * 64);
            const auto mask = inWord == 64 ? ~0ull : (1ull << inWord) - 1u;
            if ((bits[w] & mask) != (set ? mask : 0u))
                return false;
        }
        return true;
    }

    // Whether each of the first `count` samples is processed.
    bool allProcessed (int count) const noexcept { return all (processed, count, true); }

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

// The bits of up to 32 samples, as the low bits of each.
struct Masks
{
    std::uint32_t processed = 0, second = 0;

    void set (std::uint32_t samples, float bypass, float algo) noexcept
    {
        processed |= processes (bypass) ? samples : 0u;
        second |= selectsSecond (algo) ? samples : 0u;
    }
};

// Both switches for `count` samples (up to W, at most 32), each read once per sample
// in sample order (Bypass, then Algo): sample i's values are the (i+1)th read of each.
// While a sample reads the same bits as the first, it shares the first one's
// decision; from the first sample that reads anything else (a switch thrown in
// between), every sample is decided on its own. A whole W are read in a loop the
// compiler unrolls, which costs about one compare a read.
template <int W, typename Switch>
__attribute__ ((always_inline)) inline Masks readFew (const Switch& bypass, const Switch& algo, int count) noexcept
{
    static_assert (W <= 32);
    const std::uint32_t firstBypass = bitsOf (bypass), firstAlgo = bitsOf (algo);

    // The first sample that read something else, and what it read.
    int same = 1;
    std::uint32_t otherBypass = firstBypass, otherAlgo = firstAlgo;
    const auto differs = [&]
    {
        otherBypass = bitsOf (bypass);
        otherAlgo = bitsOf (algo);
        return otherBypass != firstBypass || otherAlgo != firstAlgo;
    };
    if (count == W)
    {
#pragma GCC unroll 32
        for (; same < W; ++same)
            if (differs())
                break;
    }
    else
    {
        while (same < count && !differs())
            ++same;
    }

    Masks masks;
    masks.set ((std::uint32_t) ((1ull << same) - 1u), floatOf (firstBypass), floatOf (firstAlgo));
    if (same < count)
        masks.set (1u << same, floatOf (otherBypass), floatOf (otherAlgo));
    for (int i = same + 1; i < count; ++i)
    {
        const std::uint32_t bypassBits = bitsOf (bypass);
        masks.set (1u << i, floatOf (bypassBits), floatOf (bitsOf (algo)));
    }
    return masks;
}

// Both switches for `count` samples (up to maxSamples), each read once per sample in
// sample order (Bypass, then Algo): sample i's values are the (i+1)th read of each.
// While a sample reads the same bits as the first, it shares the first one's decision,
// so the usual chunk (no switch thrown) costs a compare a read and one setting of the
// bits; from the first sample that reads anything else, the rest go 32 at a time as
// readFew reads them.
template <typename Switch> inline Bits read (const Switch& bypass, const Switch& algo, int count) noexcept
{
    Bits bits;
    if (count <= 0)
        return bits;
    const std::uint32_t firstBypass = bitsOf (bypass), firstAlgo = bitsOf (algo);
    int same = 1;
    std::uint32_t otherBypass = firstBypass, otherAlgo = firstAlgo;
#pragma GCC unroll 8
    for (; same < count; ++same)
    {
        otherBypass = bitsOf (bypass);
        otherAlgo = bitsOf (algo);
        if (otherBypass != firstBypass || otherAlgo != firstAlgo)
            break;
    }
    bits.set (0, same, processes (floatOf (firstBypass)), selectsSecond (floatOf (firstAlgo)));
    if (same == count)
        return bits;
    bits.set (same, same + 1, processes (floatOf (otherBypass)), selectsSecond (floatOf (otherAlgo)));
    for (int first = same + 1; first < count;)
    {
        // readFew's samples must not straddle two words of bits.
        const int few = std::min ({32, count - first, 64 - (first & 63)});
        const auto masks = readFew<32> (bypass, algo, few);
        bits.processed[first >> 6] |= (std::uint64_t) masks.processed << (first & 63);
        bits.second[first >> 6] |= (std::uint64_t) masks.second << (first & 63);
        first += few;
    }
    return bits;
}

// Where a pipeline reads the two switches from: a pair of anything `read` takes (the
// parameters' value cells, in the plug-ins), behind one function call per chunk, so
// that the pipeline itself is compiled once.
class Reader
{
public:
    template <typename Switch>
    Reader (const Switch& bypass, const Switch& algo) noexcept
        : bypassSwitch (&bypass),
          algoSwitch (&algo),
          readBits ([] (const void* b, const void* a, int count) noexcept
                    { return read (*static_cast<const Switch*> (b), *static_cast<const Switch*> (a), count); })
    {
    }

    // The next `count` samples' bits (up to maxSamples), each switch read once a sample.
    Bits operator() (int count) const noexcept { return readBits (bypassSwitch, algoSwitch, count); }

private:
    const void* bypassSwitch;
    const void* algoSwitch;
    Bits (*readBits) (const void*, const void*, int) noexcept;
};
} // namespace Switches
