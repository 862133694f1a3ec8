#pragma once

#include "dsp/Pipeline.h"

#include <juce_core/juce_core.h>

#include <optional>

// What each oversampling factor costs beside Off on this machine, as the panel's menu
// shows it. Measuring takes a few milliseconds of real processing, so it runs on a
// thread of its own when a panel first opens, never on the thread that draws the
// panel (in a plug-in, the host's); the menu shows the figures once they are ready.
// Measured once per process: later panels find them ready.
class CostMeasurement : private juce::Thread
{
public:
    using Multiples = std::array<double, Oversampling::factors.size()>;

    CostMeasurement();
    // Waits for a measurement under way: the thread must not outlive the plug-in.
    ~CostMeasurement() override;

    // Measures both kinds of filters on this path, unless that was done already.
    void start (ProcessingPath::Path path);

    // The figures, once measured.
    std::optional<Multiples> get (ProcessingPath::Path path, Oversampling::FilterKind kind) const;

private:
    void run() override;

    ProcessingPath::Path measuring = ProcessingPath::Path::scalar;
};
