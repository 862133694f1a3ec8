#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

// Bypass and Algo as the vector paths read them: once for every sample, in sample
// order, as the scalar path does, and cheaply, since a vector's curves cost little
// more than reading two switches for each of its samples.
namespace ProcessingPath
{
// One bit per sample of a vector: which samples are processed, and which of those on
// algorithm 2.
struct Switches
{
    std::uint32_t processed = 0, second = 0;

    // A sample is processed only while Bypass is below 1, as in the scalar path, so a
    // NaN bypasses. Algo is read for bypassed samples too, and ignored.
    void set (std::uint32_t samples, float bypass, float algo) noexcept
    {
        const bool on = bypass < 1.0f;
        processed |= on ? samples : 0u;
        second |= on && algo > 0.0f ? samples : 0u;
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

// Both switches for the `count` samples of a vector of W, each read once per sample
// in sample order (Bypass, then Algo): sample i's values are the (i+1)th read of each.
// While a sample reads the same bits as the first, it shares the first one's
// decision; from the first sample that reads anything else (a switch thrown in
// between), every sample is decided on its own.
template <int W, typename Switch>
__attribute__ ((always_inline)) inline Switches
readSwitches (const Switch& bypass, const Switch& algo, int count) noexcept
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
#pragma GCC unroll 16
        for (; same < W; ++same)
            if (differs())
                break;
    }
    else
    {
        while (same < count && !differs())
            ++same;
    }

    Switches switches;
    switches.set ((std::uint32_t) ((1ull << same) - 1u), floatOf (firstBypass), floatOf (firstAlgo));
    if (same < count)
        switches.set (1u << same, floatOf (otherBypass), floatOf (otherAlgo));
    for (int i = same + 1; i < count; ++i)
    {
        const std::uint32_t bypassBits = bitsOf (bypass);
        switches.set (1u << i, floatOf (bypassBits), floatOf (bitsOf (algo)));
    }
    return switches;
}
} // namespace ProcessingPath
