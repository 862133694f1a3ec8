#pragma once

#include "processor/ParameterIds.h"

// The percentage read-outs: each knob's whole range mapped onto 0..100 in double
// precision and truncated toward zero, so a knob just below a step reads one lower.
struct ReadOuts
{
    int fm, input, drive, output;

    static int percent (double value, const char* id)
    {
        const auto& spec = parameterSpec (id);
        return (int) ((value - spec.minimum) / ((double) spec.maximum - spec.minimum) * 100.0);
    }

    static ReadOuts fromKnobs (double fm, double input, double drive, double output)
    {
        return {percent (fm, ParameterIds::fm),
                percent (input, ParameterIds::input),
                percent (drive, ParameterIds::drive),
                percent (output, ParameterIds::output)};
    }

    bool allAt (int value) const { return fm == value && input == value && drive == value && output == value; }
};
