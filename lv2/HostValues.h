#pragma once

#include "processor/ParameterIds.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

// What the host holds on each control port, as the plug-in has seen it. The audio
// thread sees the ports in run(), the UI thread hears them through port_event; either
// may be first to see a value, and a value counts as the host's move only once.
//
// A restored state and the host's ports may disagree. Hosts keep their controls'
// values beside the plug-in's state and set them when they load, and those values
// can be the newer ones (Ardour hands a control's value to the plug-in only at its
// next run, and may save the session before that run). So the host's ports win,
// unless they all hold their defaults: then the host holds no values of its own
// (sessions saved by the build on JUCE's LV2 wrapper, which had no control ports),
// and the restored state plays until the host moves a port.
class HostValues
{
public:
    HostValues()
    {
        for (auto& port : seen)
            port.store (nothingSeen, std::memory_order_relaxed);
    }

    // True when `value` (finite) is a value the host moved the port to. Lock-free, for
    // the audio thread as well as the UI's.
    bool moved (std::size_t port, float value) noexcept
    {
        auto& cell = seen[port];
        const auto bits = bitsOf (value);
        auto last = cell.load (std::memory_order_acquire);
        do
        {
            if (last == bits)
                return false;
        } while (!cell.compare_exchange_weak (last, bits, std::memory_order_acq_rel));
        return true;
    }

    // A state was restored: what the host's ports hold is weighed against it at the
    // next look at them.
    void restored() noexcept { restorePending.store (true, std::memory_order_release); }

    // The audio thread's next look at the ports after a restore: all of them (those
    // connected) at their defaults are adopted as seen, so that the restored state
    // plays; otherwise every port counts as moved.
    void weighAfterRestore (const std::array<const float*, numParameters>& ports) noexcept
    {
        if (!restorePending.exchange (false, std::memory_order_acq_rel))
            return;

        bool allDefaults = true;
        for (std::size_t i = 0; i < numParameters; ++i)
            allDefaults = allDefaults && (ports[i] == nullptr || *ports[i] == parameterTable[i].defaultValue);

        for (std::size_t i = 0; i < numParameters; ++i)
            seen[i].store (allDefaults && ports[i] != nullptr ? bitsOf (*ports[i]) : nothingSeen,
                           std::memory_order_release);
    }

    // The UI thread hears a port's value before the audio thread has looked: a value
    // other than the default shows that the host holds values of its own, so the
    // ports win; a default is adopted for now.
    void weighAfterRestore (std::size_t port, float value) noexcept
    {
        if (!restorePending.load (std::memory_order_acquire))
            return;

        if (value == parameterTable[port].defaultValue)
            seen[port].store (bitsOf (value), std::memory_order_release);
        else if (restorePending.exchange (false, std::memory_order_acq_rel))
            for (auto& cell : seen)
                cell.store (nothingSeen, std::memory_order_release);
    }

private:
    static std::uint32_t bitsOf (float value) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        return bits;
    }

    // A NaN bit pattern, which no finite port value has.
    static constexpr std::uint32_t nothingSeen = 0x7fc00001u;

    std::array<std::atomic<std::uint32_t>, numParameters> seen;
    std::atomic<bool> restorePending {false};
    static_assert (std::atomic<std::uint32_t>::is_always_lock_free);
};
