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
    scratch.prime.assign ((std::size_t) (primeSamples + slack), 0.0f);
    for (auto& channel : history)
        channel.assign ((std::size_t) primeSamples, 0.0f);
    prepare (48000.0);
}

void Pipeline::prepare (double sampleRate) noexcept
{
    fadeLength = std::max (1, (int) std::lround (fadeSeconds * sampleRate));
    startAt (wanted.load (std::memory_order_relaxed));
    playedSincePrepare = false;

    for (auto& channel : history)
        std::fill (channel.begin(), channel.end(), 0.0f);
    historyEnd = 0;
}

void Pipeline::startAt (int factor) noexcept
{
    for (auto& slot : chains)
        for (auto& chain : slot)
            chain.filters.reset (factor);
    playing = 0;
    fading = false;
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

    // A new factor starts its transition at a block's start, unless one is running:
    // then it waits for that one to finish. Before the first block there is nothing
    // to fade from (a host restored a state between prepare and play).
    if (const int factor = wanted.load (std::memory_order_relaxed);
        !fading && factor != chains[(std::size_t) playing][0].filters.factor())
    {
        if (playedSincePrepare)
            startTransition (
                factor, numChannels, knobs, Switches::selectsSecond (algo.load (std::memory_order_relaxed)));
        else
            startAt (factor);
    }
    playedSincePrepare = true;

    auto& current = chains[(std::size_t) playing];
    auto& incoming = chains[(std::size_t) (1 - playing)];

    for (int c = 0; c < numChannels; ++c)
    {
        float* const samples = channels[c];
        remember (c, samples, numSamples);

        for (int start = 0; start < numSamples; start += Oversampling::chunkSamples)
        {
            const int n = std::min (Oversampling::chunkSamples, numSamples - start);
            float* const x = samples + start;
            const auto switches = Switches::read (bypass, algo, n);

            if (!fading)
            {
                current[(std::size_t) c].process (processingPath, x, n, switches, knobs, scratch);
                continue;
            }

            // Both chains on the same input and the same switches; the output moves
            // from the old one's to the new one's.
            float* const fresh = scratch.incoming.data();
            std::copy_n (x, n, fresh);
            current[(std::size_t) c].process (processingPath, x, n, switches, knobs, scratch);
            incoming[(std::size_t) c].process (processingPath, fresh, n, switches, knobs, scratch);
            for (int i = 0; i < n; ++i)
            {
                const float g = fadeGain (fadePosition + start + i);
                x[i] = (1.0f - g) * x[i] + g * fresh[i];
            }
        }
    }

    historyEnd = (historyEnd + numSamples) % primeSamples;

    if (fading && (fadePosition += numSamples) >= fadeLength)
    {
        playing = 1 - playing;
        fading = false;
    }
}

void Pipeline::startTransition (int factor, int numChannels, const Distortion::Knobs& knobs, bool second) noexcept
{
    auto& incoming = chains[(std::size_t) (1 - playing)];

    // The recent input, oldest first, all of it processed on the algorithm Algo now
    // selects: what the new chain would have been given.
    Switches::Bits switches;
    switches.set (0, Oversampling::chunkSamples, true, second);
    float* const prime = scratch.prime.data();
    for (int c = 0; c < maxChannels; ++c)
    {
        auto& chain = incoming[(std::size_t) c];
        chain.filters.reset (factor);
        if (c >= numChannels || factor == 1)
            continue; // a chain at the host's rate holds nothing to prime

        const auto& past = history[(std::size_t) c];
        std::copy (past.begin() + historyEnd, past.end(), prime);
        std::copy (past.begin(), past.begin() + historyEnd, prime + (primeSamples - historyEnd));
        for (int start = 0; start < primeSamples; start += Oversampling::chunkSamples)
            chain.process (processingPath,
                           prime + start,
                           std::min (Oversampling::chunkSamples, primeSamples - start),
                           switches,
                           knobs,
                           scratch);
    }

    fading = true;
    fadePosition = 0;
    inUse.store (factor, std::memory_order_relaxed);
}

void Pipeline::remember (int channel, const float* samples, int numSamples) noexcept
{
    auto& past = history[(std::size_t) channel];
    if (numSamples >= primeSamples)
    {
        // Only the last primeSamples count; they go where the ring will then end.
        const int end = (historyEnd + numSamples) % primeSamples;
        const float* last = samples + numSamples - primeSamples;
        std::copy_n (last, primeSamples - end, past.begin() + end);
        std::copy_n (last + primeSamples - end, end, past.begin());
        return;
    }
    const int first = std::min (numSamples, primeSamples - historyEnd);
    std::copy_n (samples, first, past.begin() + historyEnd);
    std::copy_n (samples + first, numSamples - first, past.begin());
}

float Pipeline::fadeGain (int position) const noexcept
{
    // A raised cosine from 0 to 1: the two gains always add up to one, and the fade
    // starts and ends without a corner.
    constexpr double pi = 3.14159265358979323846;
    if (position >= fadeLength)
        return 1.0f;
    return (float) (0.5 - 0.5 * std::cos (pi * (position + 1) / (fadeLength + 1)));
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
