#pragma once

#include "dsp/ProcessingPath.h"

#include <vector>

// The processing paths this CPU runs, the scalar one first.
inline std::vector<ProcessingPath::Path> availablePaths()
{
    std::vector<ProcessingPath::Path> paths;
    for (auto path : {ProcessingPath::Path::scalar,
                      ProcessingPath::Path::sse2,
                      ProcessingPath::Path::avx2,
                      ProcessingPath::Path::avx512})
        if (ProcessingPath::isAvailable (path))
            paths.push_back (path);
    return paths;
}
