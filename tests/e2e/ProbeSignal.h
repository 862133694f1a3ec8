#pragma once

#include <cmath>
#include <cstdint>

// The probe's test signal as a function of JACK's absolute frame counter, so any
// recorded frame can be matched with what was played at the same time: two slow
// sines at different pitches, 0.9 at peak.
inline float probeSignal (uint32_t frame, int channel)
{
    const double phase = (double) (frame % 48000u) / 48000.0;
    return (float) (0.9 * std::sin (2.0 * 3.141592653589793 * (channel == 0 ? 110.0 : 165.0) * phase));
}
