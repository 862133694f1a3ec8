#pragma once

#include "dsp/Pipeline.h"
#include "helpers/ProcessingPaths.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

// Drives the pipeline as the processor does, with the knobs already where the
// plug-in's smoothing arrives: both channels, block by block.
struct PipelineRun
{
    std::unique_ptr<Pipeline> pipeline = std::make_unique<Pipeline>();
    Distortion::Knobs knobs {1.0f, 0.88f, 1.0f, 1.0f};
    std::atomic<float> bypass {0.0f}, algo {0.0f};
    bool hostBypassed = false; // the host's own bypass, for the blocks that follow

    explicit PipelineRun (int factor = 1,
                          ProcessingPath::Path path = ProcessingPath::Path::scalar,
                          double sampleRate = 48000.0)
    {
        pipeline->setPath (path);
        pipeline->setFactor (factor);
        pipeline->prepare (sampleRate);
    }

    // `input` through both channels (the right one negated), in blocks of the given
    // sizes taken in turn; the left channel comes back. Each block may first call
    // `beforeBlock` with its first sample's index.
    template <typename BeforeBlock>
    std::vector<float>
    run (const std::vector<float>& input, const std::vector<int>& blockSizes, BeforeBlock&& beforeBlock)
    {
        std::vector<float> left (input.size()), right (input.size());
        for (std::size_t n = 0; n < input.size(); ++n)
            left[n] = input[n], right[n] = -input[n];
        std::size_t start = 0;
        for (std::size_t b = 0; start < input.size(); ++b)
        {
            const auto n =
                std::min<std::size_t> ((std::size_t) blockSizes[b % blockSizes.size()], input.size() - start);
            beforeBlock (start);
            float* channels[] = {left.data() + start, right.data() + start};
            pipeline->process (channels, 2, (int) n, knobs, bypass, algo, hostBypassed);
            start += n;
        }
        return left;
    }

    std::vector<float> run (const std::vector<float>& input, const std::vector<int>& blockSizes = {512})
    {
        return run (input, blockSizes, [] (std::size_t) {});
    }
};

inline std::vector<float> sine (int length, double hz, float amplitude, double sampleRate = 48000.0)
{
    std::vector<float> x ((std::size_t) length);
    for (int n = 0; n < length; ++n)
        x[(std::size_t) n] = amplitude * (float) std::sin (2.0 * M_PI * hz * n / sampleRate);
    return x;
}
