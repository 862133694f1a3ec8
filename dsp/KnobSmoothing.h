#pragma once

#include "Distortion.h"

#include <array>
#include <cmath>

// How the four knobs follow their parameters: one step a block, in a straight line, so
// that a move (and the very first block after the first start) ramps over as many
// blocks as the ramp has steps: floor(0.5 ms x the sample rate) of them. The
// processor and the LV2 both play through this, so they play the same values.
//
// Each knob steps as a linear ramp of N steps does in single precision: a new target
// sets the step to (target - current) / N, each block adds it, and the last step lands
// on the target exactly. The ramp starts from 0 the first time, so the sound fades in
// from silence at the start; a later prepare() ends any ramp where it was heading.
class KnobSmoothing
{
public:
    static constexpr double rampSeconds = 0.0005;

    void prepare (double sampleRate) noexcept
    {
        steps = (int) std::floor (rampSeconds * sampleRate);
        for (auto& knob : knobs)
            knob.current = knob.target, knob.countdown = 0;
    }

    // The values for the next block, heading for `targets`.
    Distortion::Knobs next (const Distortion::Knobs& targets) noexcept
    {
        return {knobs[0].next (targets.drive, steps),
                knobs[1].next (targets.input, steps),
                knobs[2].next (targets.output, steps),
                knobs[3].next (targets.fm, steps)};
    }

    bool isRamping() const noexcept
    {
        for (const auto& knob : knobs)
            if (knob.countdown > 0)
                return true;
        return false;
    }

private:
    struct Ramp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int countdown = 0;

        float next (float newTarget, int rampSteps) noexcept
        {
            if (newTarget != target)
            {
                if (rampSteps <= 0)
                {
                    current = target = newTarget;
                    countdown = 0;
                }
                else
                {
                    target = newTarget;
                    countdown = rampSteps;
                    step = (target - current) / (float) countdown;
                }
            }
            if (countdown <= 0)
                return target;
            --countdown;
            current = countdown > 0 ? current + step : target;
            return current;
        }
    };

    // Drive, Input, Output, FM.
    std::array<Ramp, 4> knobs;
    int steps = 0;
};
