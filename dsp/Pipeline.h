#pragma once

#include "Oversampling.h"

#include <array>
#include <atomic>
#include <vector>

// The whole sound of one instance. Each channel's samples go, a chunk at a time,
// through the switches (Bypass and Algo read for every sample), up to the
// oversampling factor's rate, through the curves and back down; beside them the
// input, delayed by the same latency, stands in for every bypassed sample. Off is
// this pipeline with no stages: the curves at the host's rate, in place, with
// bypassed samples left as they are.
//
// A change of factor while audio runs is a transition, not a restart. The new
// factor's chain is first run over the last input it would have seen (primed), so
// that its filters and delay hold what they would hold had it run all along; then
// the old and the new run side by side while the output crossfades from one to the
// other. Nothing is allocated on the audio thread: everything is sized up front for
// the largest factor.
class Pipeline
{
public:
    static constexpr int maxChannels = 2;

    // How long a crossfade lasts. A change to or from Off moves the output in time by
    // the latency, up to 1.6 ms; over 5 ms the two copies blend instead of jumping,
    // and the two chains run together only that briefly.
    static constexpr double fadeSeconds = 0.005;

    // The input each new chain is primed with: the longest filter chain's memory (its
    // latency and its ring), with room to spare.
    static constexpr int primeSamples = 256;

    // Sizes everything for the largest factor; allocates.
    Pipeline();

    // Before audio starts or restarts: the factor set by the first block plays from its
    // first sample, with empty filters and no crossfade.
    void prepare (double sampleRate) noexcept;

    void setPath (ProcessingPath::Path path) noexcept { processingPath = path; }
    ProcessingPath::Path path() const noexcept { return processingPath; }

    // The factor to run at (any thread; anything but one of Oversampling::factors
    // means 1). The audio moves to it at its next block.
    void setFactor (int factor) noexcept;
    int factor() const noexcept { return wanted.load (std::memory_order_relaxed); }

    // The factor the output is at, or is fading to: the one whose latency it has.
    int factorInUse() const noexcept { return inUse.load (std::memory_order_relaxed); }

    // One block of every channel (up to maxChannels), in place, all with the block's
    // knob values. `bypass` and `algo` are read for every sample of every channel.
    void process (float* const* channels,
                  int numChannels,
                  int numSamples,
                  const Distortion::Knobs& knobs,
                  const std::atomic<float>& bypass,
                  const std::atomic<float>& algo) noexcept;

private:
    // Room to read and write a whole vector past the last sample of every buffer.
    static constexpr int slack = 32;

    // What one chunk works in, shared by every chain.
    struct Scratch
    {
        std::vector<float> points, wet, dry, incoming, prime;
    };

    // One channel at one factor.
    struct Chain
    {
        Oversampling::Filters filters;

        void process (ProcessingPath::Path path,
                      float* samples,
                      int numSamples,
                      const Switches::Bits& switches,
                      const Distortion::Knobs& knobs,
                      Scratch& scratch) noexcept;
    };

    // Every chain at `factor`, empty, with no crossfade.
    void startAt (int factor) noexcept;
    void startTransition (int factor, int numChannels, const Distortion::Knobs& knobs, bool second) noexcept;
    void remember (int channel, const float* samples, int numSamples) noexcept;
    float fadeGain (int position) const noexcept;

    ProcessingPath::Path processingPath = ProcessingPath::chosen();
    std::atomic<int> wanted {1}, inUse {1};

    // Two chains for each channel: the one playing, and the one a transition fades to.
    std::array<std::array<Chain, maxChannels>, 2> chains;
    int playing = 0;
    bool fading = false, playedSincePrepare = false;
    int fadePosition = 0, fadeLength = 1;

    // The last primeSamples input samples of each channel, a ring ending at `historyEnd`.
    std::array<std::vector<float>, maxChannels> history;
    int historyEnd = 0;

    Scratch scratch;
};
