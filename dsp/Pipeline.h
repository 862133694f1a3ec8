#pragma once

#include "Curves.h"
#include "Oversampling.h"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

// The whole sound of one instance. Each channel's samples go, a chunk at a time,
// through the switches (Bypass and Algo read for every sample), up to the
// oversampling factor's rate, through the curves and back down; beside them the
// input, delayed by the same latency, stands in for every bypassed sample. Off is
// this pipeline with no stages: the curves at the host's rate, in place, with
// bypassed samples left as they are.
//
// A change of factor while audio runs is a transition, not a restart. The new
// factor's chain first runs beside the old one, unheard, until its filters and delay
// hold what they would hold had it run all along (it warms up); then the output
// crossfades from the old one to the new. A host's own bypass, switched between
// blocks, is one too: the output crossfades between the sound and the input held back
// by the latency. Nothing is allocated on the audio thread: everything is sized up
// front for the largest factor.
//
// No sample that a host or an upstream plug-in hands it can silence a channel: the
// filters remember what they were given, so what goes into them is first made
// something a signal can be (see `filterable`).
class Pipeline
{
public:
    static constexpr int maxChannels = 2;

    // Blocks of any length go through in chunks of up to this many samples, whose
    // switches are read at once.
    static constexpr int chunkSamples = 128;
    static_assert (chunkSamples <= Switches::maxSamples);

    // How long a crossfade lasts. A change to or from Off moves the output in time by
    // the latency, up to 1.6 ms; over 5 ms the two copies blend instead of jumping,
    // and the two chains run together only that briefly.
    static constexpr double fadeSeconds = 0.005;

    // How long a new chain runs unheard first: longer than the longest chain's memory
    // (its latency and its ring), 5.3 ms at 48 kHz.
    static constexpr int warmUpSamples = 256;

    // Sizes everything for the largest factor; allocates.
    Pipeline();

    // Before audio starts or restarts: the factor set by the first block plays from its
    // first sample, with empty filters and no crossfade.
    void prepare (double sampleRate) noexcept;

    void setPath (ProcessingPath::Path path) noexcept { processingPath = path; }
    ProcessingPath::Path path() const noexcept { return processingPath; }

    // The factor to run at (any thread; anything but one of Oversampling::factors
    // means 1), and the filters. The audio moves to them at its next block.
    void setFactor (int factor) noexcept;
    int factor() const noexcept { return wanted.load (std::memory_order_relaxed); }
    void setFilters (Oversampling::FilterKind kind) noexcept;
    Oversampling::FilterKind filters() const noexcept { return wantedFilters.load (std::memory_order_relaxed); }

    // While the host renders faster than real time (an export), the factor may be a
    // higher one: `factor` then (1 for the playback factor, the default; anything but
    // one of Oversampling::renderingFactors means 1). `rendering`
    // says whether the host renders so now; any thread, the audio's included.
    void setRenderingFactor (int factor) noexcept;
    int renderingFactor() const noexcept { return whenRendering.load (std::memory_order_relaxed); }
    void setRendering (bool isRendering) noexcept { rendering.store (isRendering, std::memory_order_relaxed); }
    bool isRendering() const noexcept { return rendering.load (std::memory_order_relaxed); }

    // The factor the audio runs at now, or is moving to: the playback factor, or the
    // rendering one while the host renders.
    int factorToRunAt() const noexcept;

    // The factor the output is at, or is moving to, and its latency.
    int factorInUse() const noexcept { return inUse.load (std::memory_order_relaxed); }
    int latencyInUse() const noexcept { return inUseLatency.load (std::memory_order_relaxed); }

    // What each factor costs with these filters on this path, per sample and as a
    // multiple of Off's, measured here and now on stereo blocks (a few milliseconds in
    // all; allocates): a rough figure for people choosing.
    static std::array<double, Oversampling::factors.size()> measureCosts (ProcessingPath::Path path,
                                                                          Oversampling::FilterKind kind);

    // One block of every channel (up to maxChannels), in place, all with the block's
    // knob values. The switches are read for every sample of every channel, channel by
    // channel. `hostBypassed` is the host's own bypass for this block: the output moves
    // to the input, held back by the latency, over a crossfade (and back when it ends);
    // held, it is that input bit for bit.
    void process (float* const* channels,
                  int numChannels,
                  int numSamples,
                  const Distortion::Knobs& knobs,
                  const Switches::Reader& switches,
                  bool hostBypassed = false) noexcept;

    void process (float* const* channels,
                  int numChannels,
                  int numSamples,
                  const Distortion::Knobs& knobs,
                  const std::atomic<float>& bypass,
                  const std::atomic<float>& algo,
                  bool hostBypassed = false) noexcept
    {
        process (channels, numChannels, numSamples, knobs, Switches::Reader (bypass, algo), hostBypassed);
    }

    // What goes into the filters in place of a sample: the sample itself, unless it is
    // not a number or infinite (0 instead: a click where the host already sent garbage,
    // not silence for good), or beyond +-largestFiltered, where it is held. Within that
    // bound no chain of filters at any factor can overflow a float, and the curves
    // keep whatever they are given within -1..1, so nothing a filter remembers is ever
    // anything but finite. Bypassed samples still come out as they went in.
    // Written without branches, so that a block's loop of it runs vector by vector.
    static constexpr float largestFiltered = 1.0e30f;
    static float filterable (float x) noexcept
    {
        const float size = std::abs (x);
        const float held = size < std::numeric_limits<float>::infinity() ? std::copysign (largestFiltered, x) : 0.0f;
        return size <= largestFiltered ? x : held;
    }

private:
    // Room to read and write a whole vector past the last sample of every buffer.
    static constexpr int slack = 32;

    // What one chunk works in, shared by every chain.
    struct Scratch
    {
        std::vector<float> points, wet, dry, incoming, filterable, hostGains;
    };

    // How much of a chunk the host's bypass holds: none of it, all of it, or each
    // sample its own share (`gains`, the input's share, while it fades).
    struct HostBypass
    {
        enum Kind
        {
            none,
            full,
            fading
        } kind = none;
        const float* gains = nullptr;
    };

    // One channel at one factor.
    struct Chain
    {
        Oversampling::Filters filters {chunkSamples};

        void process (ProcessingPath::Path path,
                      float* samples,
                      int numSamples,
                      const Switches::Bits& switches,
                      const Distortion::Knobs& knobs,
                      const HostBypass& hostBypass,
                      Scratch& scratch) noexcept;
    };

    // Every chain at `factor` with these filters, empty, with no transition.
    void startAt (int factor, Oversampling::FilterKind kind) noexcept;
    void nowInUse (int factor, Oversampling::FilterKind kind) noexcept;
    // The new chain's share of the output, `position` samples into a transition.
    float fadeGain (int position) const noexcept;
    // The input's share, `position` samples into a crossfade of fadeLength: the same
    // raised cosine, from 0 to 1.
    float crossfade (int position) const noexcept;
    // `from` and `to` in the shares 1 - g and g.
    static float blend (float from, float to, float g) noexcept;
    // The host's bypass over `numSamples` samples from `first` of this block.
    HostBypass hostBypassOver (int first, int numSamples, bool hostBypassed) noexcept;

    ProcessingPath::Path processingPath = ProcessingPath::chosen();
    std::atomic<int> wanted {1}, whenRendering {1}, inUse {1}, inUseLatency {0};
    std::atomic<Oversampling::FilterKind> wantedFilters {Oversampling::FilterKind::linearPhase};
    std::atomic<bool> rendering {false};

    // Two chains for each channel: the one playing, and the one a transition moves to.
    std::array<std::array<Chain, maxChannels>, 2> chains;
    int playing = 0;
    bool playedSincePrepare = false;
    // How far into its transition the pipeline is, in samples.
    static constexpr int noTransition = -1;
    int transition = noTransition, fadeLength = 1;
    // How far the host's bypass has faded in, at the block's start: from 0 (playing)
    // to fadeLength (bypassed).
    int hostBypassAt = 0;

    Scratch scratch;
};
