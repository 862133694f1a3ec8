/*
 * Measures oversampling costs on a background thread and keeps them in one mutex-guarded map
 * shared by every instance in the process. A start launches the thread unless both filter kinds
 * are known, the thread fills in what is missing, and readers get a copy or nothing.
 */
#include "CostMeasurement.h"

#include <map>
#include <mutex>
#include <utility>

namespace
{
using Key = std::pair<ProcessingPath::Path, Oversampling::FilterKind>;

struct Measured
{
    std::mutex lock;
    std::map<Key, CostMeasurement::Multiples> figures;
};

Measured& measured()
{
    static Measured shared;
    return shared;
}

constexpr Oversampling::FilterKind kinds[] = {Oversampling::FilterKind::linearPhase,
                                              Oversampling::FilterKind::lowLatency};
} // namespace

CostMeasurement::CostMeasurement()
    : Thread ("Pivor oversampling costs")
{
}

// The exit request is seen only between filter kinds, so this can wait for one whole measurement.
CostMeasurement::~CostMeasurement() { stopThread (-1); }

void CostMeasurement::start (ProcessingPath::Path path)
{
    if (get (path, kinds[0]) && get (path, kinds[1]))
        return;
    // The old run must end before `measuring` changes, since that thread reads it without a lock.
    stopThread (-1);
    measuring = path;
    startThread (juce::Thread::Priority::low);
}

std::optional<CostMeasurement::Multiples> CostMeasurement::get (ProcessingPath::Path path,
                                                                Oversampling::FilterKind kind) const
{
    auto& all = measured();
    const std::lock_guard<std::mutex> held (all.lock);
    const auto found = all.figures.find ({path, kind});
    if (found == all.figures.end())
        return std::nullopt;
    return found->second;
}

void CostMeasurement::run()
{
    for (auto kind : kinds)
    {
        if (threadShouldExit())
            return;
        if (get (measuring, kind))
            continue;
        // Measured before the lock is taken, so a panel calling get never waits for it.
        const auto figures = Pipeline::measureCosts (measuring, kind);
        auto& all = measured();
        const std::lock_guard<std::mutex> held (all.lock);
        all.figures[{measuring, kind}] = figures;
    }
}
