#pragma once

#include "processor/ParameterIds.h"

// The percentage read-outs: each knob's whole range mapped onto 0..100 in double
// precision and truncated toward zero, so a knob just below a step reads one lower.
struct ReadOuts
{
    int fm, input, drive, output;

    static int percent (double value, const ParameterRow& row)
    {
        return (int) ((value - row.minimum) / ((double) row.maximum - row.minimum) * 100.0);
    }

    static ReadOuts fromKnobs (double fm, double input, double drive, double output)
    {
        // Looked up when compiling, not on every paint.
        static constexpr const ParameterRow& fmRow = parameterRow (ParameterIds::fm);
        static constexpr const ParameterRow& inputRow = parameterRow (ParameterIds::input);
        static constexpr const ParameterRow& driveRow = parameterRow (ParameterIds::drive);
        static constexpr const ParameterRow& outputRow = parameterRow (ParameterIds::output);
        return {percent (fm, fmRow), percent (input, inputRow), percent (drive, driveRow), percent (output, outputRow)};
    }

    bool allAt (int value) const { return fm == value && input == value && drive == value && output == value; }
};
