#pragma once

#include "Reference.h"
#include "dsp/ProcessingPath.h"

// The tolerance for what a plug-in or tool started from this process produces: it
// runs the path that this CPU and the PIVOR_PROCESSING variable choose.
inline float toleranceOfChosenPath()
{
    return ProcessingPath::chosen() == ProcessingPath::Path::scalar ? scalarTolerance : vectorTolerance;
}
