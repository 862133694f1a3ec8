#pragma once

// The percentage read-outs: each knob's whole range mapped onto 0..100 in double
// precision and truncated toward zero, so a knob just below a step reads one lower.
struct ReadOuts
{
    int fm, input, drive, output;

    static ReadOuts fromKnobs (double fm, double input, double drive, double output)
    {
        return { (int) ((fm - 1.0) / 17.0 * 100.0),
                 (int) (input / 1.75 * 100.0),
                 (int) ((drive - 1.0) / 9.0 * 100.0),
                 (int) (output * 100.0) };
    }

    bool allAt (int value) const { return fm == value && input == value && drive == value && output == value; }
};
