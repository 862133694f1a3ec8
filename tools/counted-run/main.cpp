// Runs the sound over a given number of stereo samples, for counting the instructions
// that a processing path takes a sample (under qemu-user's instruction log, where no
// clock can be trusted):
//
//   pivor-counted-run PATH FACTOR FILTERS SAMPLES
//
// PATH as PIVOR_PROCESSING names them, FACTOR 1 (off) to 64, FILTERS linear or
// low-latency. A sine at -6 dBFS through Drive 4, FM 6, algorithm 1, in blocks of 256;
// it prints a sum of the output so that none of the work can be left out. Two runs of
// N and 2N samples give, in their difference, the cost of N samples alone.

#include "dsp/Pipeline.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: pivor-counted-run PATH FACTOR FILTERS SAMPLES\n");
        return 2;
    }
    ProcessingPath::Path path = ProcessingPath::Path::scalar;
    bool known = false;
    for (auto each : ProcessingPath::all)
        if (std::strcmp (argv[1], ProcessingPath::name (each)) == 0 && ProcessingPath::isAvailable (each))
            path = each, known = true;
    const int factor = std::atoi (argv[2]);
    const long samples = std::atol (argv[4]);
    if (!known || !Oversampling::isFactor (factor) || samples < 0)
    {
        std::fprintf (stderr, "pivor-counted-run: no such path here, or no such factor\n");
        return 2;
    }
    const auto kind = std::strcmp (argv[3], "low-latency") == 0 ? Oversampling::FilterKind::lowLatency
                                                                : Oversampling::FilterKind::linearPhase;

    Pipeline pipeline;
    pipeline.setPath (path);
    pipeline.setFactor (factor);
    pipeline.setFilters (kind);
    pipeline.prepare (48000.0);
    const std::atomic<float> bypass {0.0f}, algo {0.0f};
    const Distortion::Knobs knobs {4.0f, 1.0f, 1.0f, 6.0f};

    // The input is made once, so that its sines are not counted with the sound's.
    constexpr int block = 256;
    std::vector<float> input (block), left (block), right (block);
    for (int i = 0; i < block; ++i)
        input[(std::size_t) i] = 0.5f * std::sin (0.02f * (float) i);
    float* channels[] = {left.data(), right.data()};
    double sum = 0.0;
    for (long done = 0; done < samples; done += block)
    {
        const int n = (int) std::min<long> (block, samples - done);
        for (int i = 0; i < n; ++i)
            left[(std::size_t) i] = right[(std::size_t) i] = input[(std::size_t) i];
        pipeline.process (channels, 2, n, knobs, bypass, algo);
        for (int i = 0; i < n; ++i)
            sum += left[(std::size_t) i] + right[(std::size_t) i];
    }
    std::printf ("%s %dx %s, %ld samples: sum %.6f\n", ProcessingPath::name (path), factor, argv[3], samples, sum);
    return 0;
}
