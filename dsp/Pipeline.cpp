#include "Pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

Pipeline::Pipeline()
{
    scratch.points.assign ((std::size_t) (chunkSamples * Oversampling::maxFactor + slack), 0.0f);
    for (auto* buffer : {&scratch.wet, &scratch.dry, &scratch.incoming, &scratch.filterable, &scratch.hostGains})
        buffer->assign ((std::size_t) (chunkSamples + slack), 0.0f);
    prepare (48000.0);
}

void Pipeline::prepare (double sampleRate) noexcept
{
    fadeLength = std::max (1, (int) std::lround (fadeSeconds * sampleRate));
    startAt (factorToRunAt(), filters());
    playedSincePrepare = false;
}

void Pipeline::startAt (int factor, Oversampling::FilterKind kind) noexcept
{
    for (auto& slot : chains)
        for (auto& chain : slot)
            chain.filters.reset (factor, kind);
    playing = 0;
    transition = noTransition;
    nowInUse (factor, kind);
}

void Pipeline::nowInUse (int factor, Oversampling::FilterKind kind) noexcept
{
    inUse.store (factor, std::memory_order_relaxed);
    inUseLatency.store (Oversampling::latencyOf (factor, kind), std::memory_order_relaxed);
}

void Pipeline::setFactor (int factor) noexcept
{
    wanted.store (Oversampling::isFactor (factor) ? factor : 1, std::memory_order_relaxed);
}

void Pipeline::setFilters (Oversampling::FilterKind kind) noexcept
{
    wantedFilters.store (kind, std::memory_order_relaxed);
}

void Pipeline::setRenderingFactor (int factor) noexcept
{
    whenRendering.store (Oversampling::isRenderingFactor (factor) ? factor : 1, std::memory_order_relaxed);
}

int Pipeline::factorToRunAt() const noexcept
{
    const int forRendering = renderingFactor();
    return isRendering() && forRendering != 1 ? forRendering : factor();
}

void Pipeline::process (float* const* channels,
                        int numChannels,
                        int numSamples,
                        const Distortion::Knobs& knobs,
                        const Switches::Reader& switches,
                        bool hostBypassed) noexcept
{
    numChannels = std::min (numChannels, maxChannels);
    auto& current = chains[(std::size_t) playing];
    auto& incoming = chains[(std::size_t) (1 - playing)];

    // A new factor starts its transition at a block's start, unless one is running:
    // then it waits for that one to finish. Before the first block there is nothing
    // to fade from (a host restored a state between prepare and play), and the host's
    // bypass holds or not from the first sample.
    const int factor = factorToRunAt();
    const auto kind = filters();
    if (transition == noTransition && (factor != current[0].filters.factor() || kind != current[0].filters.kind()))
    {
        if (playedSincePrepare)
        {
            for (auto& chain : incoming)
                chain.filters.reset (factor, kind);
            transition = 0;
            nowInUse (factor, kind);
        }
        else
        {
            startAt (factor, kind);
        }
    }
    if (!playedSincePrepare)
        hostBypassAt = hostBypassed ? fadeLength : 0;
    playedSincePrepare = true;

    for (int c = 0; c < numChannels; ++c)
    {
        float* const samples = channels[c];
        for (int start = 0; start < numSamples; start += chunkSamples)
        {
            const int n = std::min (chunkSamples, numSamples - start);
            float* const x = samples + start;
            const auto bits = switches (n);
            const auto host = hostBypassOver (start, n, hostBypassed);

            if (transition == noTransition)
            {
                current[(std::size_t) c].process (processingPath, x, n, bits, knobs, host, scratch);
                continue;
            }

            // Both chains on the same input and the same switches. While the new one
            // warms up the old one plays alone; then the output moves from one to the
            // other.
            float* const fresh = scratch.incoming.data();
            std::copy_n (x, n, fresh);
            current[(std::size_t) c].process (processingPath, x, n, bits, knobs, host, scratch);
            incoming[(std::size_t) c].process (processingPath, fresh, n, bits, knobs, host, scratch);
            for (int i = 0; i < n; ++i)
                if (const float g = fadeGain (transition + start + i); g > 0.0f)
                    x[i] = blend (x[i], fresh[i], g);
        }
    }

    hostBypassAt =
        hostBypassed ? std::min (fadeLength, hostBypassAt + numSamples) : std::max (0, hostBypassAt - numSamples);
    if (transition != noTransition && (transition += numSamples) >= warmUpSamples + fadeLength)
    {
        playing = 1 - playing;
        transition = noTransition;
    }
}

Pipeline::HostBypass Pipeline::hostBypassOver (int first, int numSamples, bool hostBypassed) noexcept
{
    // Sample i of the block is hostBypassAt + (i + 1) steps into the fade towards the
    // bypass, or as many out of it.
    const int target = hostBypassed ? fadeLength : 0;
    const auto at = [&] (int i)
    { return hostBypassed ? std::min (target, hostBypassAt + i + 1) : std::max (0, hostBypassAt - i - 1); };
    if (at (first) == target && at (first + numSamples - 1) == target)
        return {hostBypassed ? HostBypass::full : HostBypass::none, nullptr};
    float* const gains = scratch.hostGains.data();
    for (int i = 0; i < numSamples; ++i)
        gains[i] = crossfade (at (first + i));
    return {HostBypass::fading, gains};
}

float Pipeline::blend (float from, float to, float g) noexcept
{
    // In double: two samples near the largest float, as bypassed ones may be, would
    // otherwise round past it to infinity.
    return (float) ((1.0 - (double) g) * (double) from + (double) g * (double) to);
}

std::array<double, Oversampling::factors.size()> Pipeline::measureCosts (ProcessingPath::Path path,
                                                                         Oversampling::FilterKind kind)
{
    constexpr int frames = 512, blocks = 8;
    std::array<double, Oversampling::factors.size()> seconds {};
    // The input is made once, so that only the pipeline is timed; each block copies it
    // afresh, since the pipeline works in place.
    std::vector<float> source (frames), left (frames), right (frames);
    for (int n = 0; n < frames; ++n)
        source[(std::size_t) n] = 0.5f * std::sin (0.05f * (float) n);
    const std::atomic<float> off {0.0f};
    const Distortion::Knobs knobs {4.0f, 1.0f, 1.0f, 6.0f};
    for (std::size_t f = 0; f < Oversampling::factors.size(); ++f)
    {
        auto pipeline = std::make_unique<Pipeline>();
        pipeline->setPath (path);
        pipeline->setFactor (Oversampling::factors[f]);
        pipeline->setFilters (kind);
        pipeline->prepare (48000.0);
        // Off takes a few microseconds, and divides every other figure: it is timed more
        // often, so that one interruption does not skew them all.
        const int tries = f == 0 ? 30 : 3;
        double best = 1.0e9;
        for (int t = 0; t < tries; ++t)
        {
            const auto start = std::chrono::steady_clock::now();
            for (int b = 0; b < blocks; ++b)
            {
                std::copy (source.begin(), source.end(), left.begin());
                std::copy (source.begin(), source.end(), right.begin());
                float* channels[] = {left.data(), right.data()};
                pipeline->process (channels, 2, frames, knobs, off, off);
            }
            best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
        }
        seconds[f] = best / (2.0 * frames * blocks);
    }
    std::array<double, Oversampling::factors.size()> multiples {};
    for (std::size_t f = 0; f < seconds.size(); ++f)
        multiples[f] = seconds[f] / seconds[0];
    return multiples;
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

float Pipeline::crossfade (int position) const noexcept
{
    constexpr double pi = 3.14159265358979323846;
    if (position <= 0)
        return 0.0f;
    if (position >= fadeLength)
        return 1.0f;
    return (float) (0.5 - 0.5 * std::cos (pi * position / fadeLength));
}

void Pipeline::Chain::process (ProcessingPath::Path path,
                               float* samples,
                               int numSamples,
                               const Switches::Bits& switches,
                               const Distortion::Knobs& knobs,
                               const HostBypass& hostBypass,
                               Scratch& work) noexcept
{
    const int factor = filters.factor();
    float* const dry = work.dry.data();
    if (factor == 1)
    {
        // At the host's rate the input is the dry signal, in time.
        if (hostBypass.kind == HostBypass::full)
            return;
        if (hostBypass.kind == HostBypass::fading)
            std::copy_n (samples, numSamples, dry);
        Curves::apply (path, samples, numSamples, 1, switches, true, knobs);
    }
    else
    {
        // Every point runs through the curves, bypassed samples' too, so that the
        // filters hold the processed signal when a bypass lets go; bypassed samples are
        // the input, held back by the filters' latency, so that the two stay in time.
        float* const clean = work.filterable.data();
        for (int i = 0; i < numSamples; ++i)
            clean[i] = filterable (samples[i]);
        float* const points = work.points.data();
        filters.up (path, clean, numSamples, points);
        Curves::apply (path, points, numSamples, factor, switches, false, knobs);
        filters.down (path, points, numSamples, work.wet.data());
        filters.delayDry (samples, numSamples, dry);
        // (The filters may write past the end, into the scratch's slack: never straight
        // into the block.)
        const float* const wet = work.wet.data();
        if (hostBypass.kind == HostBypass::full)
        {
            std::copy_n (dry, numSamples, samples);
            return;
        }
        if (switches.allProcessed (numSamples))
            std::copy_n (wet, numSamples, samples);
        else
            for (int i = 0; i < numSamples; ++i)
                samples[i] = Switches::Bits::of (switches.processed, i, 1) != 0 ? wet[i] : dry[i];
    }

    // While the host's bypass fades, each processed sample moves towards the input
    // (bypassed ones already are it).
    if (hostBypass.kind == HostBypass::fading)
        for (int i = 0; i < numSamples; ++i)
            if (Switches::Bits::of (switches.processed, i, 1) != 0)
            {
                samples[i] = blend (samples[i], dry[i], hostBypass.gains[i]);
            }
}
