#include "Pipeline.h"

#include <algorithm>
#include <cmath>

namespace
{
bool isSet (const std::uint64_t* bits, int i) { return ((bits[i >> 6] >> (i & 63)) & 1u) != 0; }
} // namespace

Pipeline::Pipeline()
{
    using Oversampling::chunkSamples;
    scratch.points.assign ((std::size_t) (chunkSamples * Oversampling::maxFactor + slack), 0.0f);
    for (auto* buffer : {&scratch.wet, &scratch.dry, &scratch.incoming})
        buffer->assign ((std::size_t) (chunkSamples + slack), 0.0f);
    prepare (48000.0);
}

void Pipeline::prepare (double sampleRate) noexcept
{
    fadeLength = std::max (1, (int) std::lround (fadeSeconds * sampleRate));
    startAt (wanted.load (std::memory_order_relaxed));
    playedSincePrepare = false;
}

void Pipeline::startAt (int factor) noexcept
{
    for (auto& slot : chains)
        for (auto& chain : slot)
            chain.filters.reset (factor);
    playing = 0;
    transition = noTransition;
    inUse.store (factor, std::memory_order_relaxed);
}

void Pipeline::setFactor (int factor) noexcept
{
    wanted.store (Oversampling::isFactor (factor) ? factor : 1, std::memory_order_relaxed);
}

void Pipeline::process (float* const* channels,
                        int numChannels,
                        int numSamples,
                        const Distortion::Knobs& knobs,
                        const std::atomic<float>& bypass,
                        const std::atomic<float>& algo) noexcept
{
    numChannels = std::min (numChannels, maxChannels);
    auto& current = chains[(std::size_t) playing];
    auto& incoming = chains[(std::size_t) (1 - playing)];

    // A new factor starts its transition at a block's start, unless one is running:
    // then it waits for that one to finish. Before the first block there is nothing
    // to fade from (a host restored a state between prepare and play).
    if (const int factor = wanted.load (std::memory_order_relaxed);
        transition == noTransition && factor != current[0].filters.factor())
    {
        if (playedSincePrepare)
        {
            for (auto& chain : incoming)
                chain.filters.reset (factor);
            transition = 0;
            inUse.store (factor, std::memory_order_relaxed);
        }
        else
        {
            startAt (factor);
        }
    }
    playedSincePrepare = true;

    for (int c = 0; c < numChannels; ++c)
    {
        float* const samples = channels[c];

        // At the host's rate, with no transition, the switches are read as the curves
        // go, vector by vector: the reads then overlap the curves' work.
        if (transition == noTransition && current[(std::size_t) c].filters.factor() == 1)
        {
            ProcessingPath::curvesReadingSwitches (processingPath, samples, numSamples, bypass, algo, knobs);
            continue;
        }

        for (int start = 0; start < numSamples; start += Oversampling::chunkSamples)
        {
            const int n = std::min (Oversampling::chunkSamples, numSamples - start);
            float* const x = samples + start;
            const auto switches = Switches::read (bypass, algo, n);

            if (transition == noTransition)
            {
                current[(std::size_t) c].process (processingPath, x, n, switches, knobs, scratch);
                continue;
            }

            // Both chains on the same input and the same switches. While the new one
            // warms up the old one plays alone; then the output moves from one to the
            // other.
            float* const fresh = scratch.incoming.data();
            std::copy_n (x, n, fresh);
            current[(std::size_t) c].process (processingPath, x, n, switches, knobs, scratch);
            incoming[(std::size_t) c].process (processingPath, fresh, n, switches, knobs, scratch);
            for (int i = 0; i < n; ++i)
                if (const float g = fadeGain (transition + start + i); g > 0.0f)
                    x[i] = (1.0f - g) * x[i] + g * fresh[i];
        }
    }

    if (transition != noTransition && (transition += numSamples) >= warmUpSamples + fadeLength)
    {
        playing = 1 - playing;
        transition = noTransition;
    }
}

float Pipeline::fadeGain (int position) const noexcept
{
    // Nothing while the new chain warms up; then a raised cosine from 0 to 1: the two
    // gains always add up to one, and the fade starts and ends without a corner.
    constexpr double pi = 3.14159265358979323846;
    const int into = position - warmUpSamples;
    if (into < 0)
        return 0.0f;
    if (into >= fadeLength)
        return 1.0f;
    return (float) (0.5 - 0.5 * std::cos (pi * (into + 1) / (fadeLength + 1)));
}

void Pipeline::Chain::process (ProcessingPath::Path path,
                               float* samples,
                               int numSamples,
                               const Switches::Bits& switches,
                               const Distortion::Knobs& knobs,
                               Scratch& scratch) noexcept
{
    const int factor = filters.factor();
    if (factor == 1)
    {
        ProcessingPath::curves (path, samples, numSamples, 1, switches, true, knobs);
        return;
    }

    // Every point runs through the curves, bypassed samples' too, so that the filters
    // hold the processed signal when Bypass lets go; bypassed samples are the input,
    // held back by the filters' latency, so that the two stay in time.
    float* const points = scratch.points.data();
    filters.up (path, samples, numSamples, points);
    ProcessingPath::curves (path, points, numSamples, factor, switches, false, knobs);
    filters.down (path, points, numSamples, scratch.wet.data());
    filters.delayDry (samples, numSamples, scratch.dry.data());
    for (int i = 0; i < numSamples; ++i)
        samples[i] = isSet (switches.processed, i) ? scratch.wet[(std::size_t) i] : scratch.dry[(std::size_t) i];
}
