#pragma once

#include "dsp/ProcessingPath.h"

#include <vector>

// The processing paths this CPU runs, the scalar one first.
inline std::vector<ProcessingPath::Path> availablePaths()
{
    std::vector<ProcessingPath::Path> paths;
    for (auto path : ProcessingPath::all)
        if (ProcessingPath::isAvailable (path))
            paths.push_back (path);
    return paths;
}
