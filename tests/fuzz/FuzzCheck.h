#pragma once

#include <cstdio>
#include <cstdlib>

// A broken promise ends the run the way libFuzzer recognises a crash, with the reason
// on standard error and the input saved as a crash file.
#define fuzzCheck(condition, ...)                                                                                      \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            std::fprintf (stderr, "fuzz check failed: " __VA_ARGS__);                                                  \
            std::fprintf (stderr, "\n");                                                                               \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)
