#pragma once

#include "AllPassHalfBand.h"
#include "ProcessingPath.h"

#include <array>
#include <vector>

// Running the curves at a multiple of the sample rate, so that what they fold above
// half the sample rate is filtered away instead of folding back into the audio as
// inharmonic tones. The signal goes up by 2 per stage through half-band filters, the
// curves run on every point, and it comes down again through the same filters in
// reverse. Two kinds of filters are offered: linear-phase FIRs, which delay every
// frequency alike, by 73 to 88 samples, and all-pass IIRs (AllPassHalfBand), which
// delay low frequencies by 3 to 4 samples and more towards the top of the band (about
// 10 samples at 20 kHz at 48 kHz). The chain's delay at low frequencies, made a whole
// number of samples, is the latency the plug-in reports.
//
// Kept free of JUCE: plain buffers, sized once.
namespace Oversampling
{
// The factors offered: 1 (off, the curves at the host's rate) up to 2^maxStages.
inline constexpr int maxStages = 6;
inline constexpr int maxFactor = 1 << maxStages;
inline constexpr std::array<int, maxStages + 1> factors {1, 2, 4, 8, 16, 32, 64};

bool isFactor (int factor);

// The factors offered for rendering faster than real time, beside the playback one
// (1): the highest ones, which cost too much to play live.
inline constexpr std::array<int, 3> renderingFactors {16, 32, 64};

// 1, or one of renderingFactors.
bool isRenderingFactor (int factor);

// The filters that take the audio up and down.
enum class FilterKind
{
    linearPhase, // FIRs: the same delay at every frequency (the default)
    lowLatency,  // IIRs: little delay, which varies somewhat with frequency
};

// The delay, in input samples, of a factor's up- and down-sampling together: what
// the plug-in reports to hosts, and how long bypassed audio is held back. 0 for 1.
// For the IIRs it is their delay at low frequencies, rounded to a whole sample.
int latencyOf (int factor, FilterKind kind = FilterKind::linearPhase);

// How many input samples after the latency an impulse still comes out: the filters'
// ring, which hosts ask for as the tail (for the IIRs, until it is 120 dB down). 0 for
// 1.
int tailOf (int factor, FilterKind kind = FilterKind::linearPhase);

// The most that any factor and filters delay the audio by.
int longestLatency();

// One stage's half-band filter, as the two branches of its polyphase form. A half-band
// filter's taps are zero at every even distance from the centre but the centre itself
// (one half): interpolating, the samples that fall between the input's are the
// branch's `taps` (the odd distances) applied to the input, and those that fall on
// them are the input, delayed; decimating, the same the other way round.
struct HalfBand
{
    int halfLength = 0;      // M, odd: the filter spans 2M + 1 taps
    std::vector<float> taps; // M + 1 taps, the filter's at odd distances -M .. M
    // What it was designed to: no more than -stopbandDb (the gain at 0 Hz being 1)
    // from stopbandStart up to half its high rate, in cycles per sample at that rate.
    double stopbandDb = 0.0, stopbandStart = 0.0;
};

// Stage s (from 1) goes between the rates 2^(s-1) and 2^s times the input's.
const HalfBand& stage (int s);

// The gain of a half-band filter, from its taps, at `frequency` (cycles per sample
// at its high rate), the gain at 0 Hz being 1.
double gainAt (const HalfBand& filter, double frequency);

// Stage s's all-pass filter, for the low-latency filters.
const AllPassHalfBand::Design& lowLatencyStage (int s);

// One channel's filters and delays at one factor.
class Filters
{
public:
    // Sizes everything for the largest factor and for up to `maxSamples` input samples
    // a call; allocates.
    explicit Filters (int maxSamples);

    // Starts at `factor` with empty filters of that kind, as if silence had played
    // before.
    void reset (int factor, FilterKind kind = FilterKind::linearPhase) noexcept;
    int factor() const noexcept { return currentFactor; }
    FilterKind kind() const noexcept { return currentKind; }

    // `numSamples` (up to maxSamples) input samples to numSamples x factor points.
    void up (ProcessingPath::Path path, const float* input, int numSamples, float* points) noexcept;

    // The points back to numSamples output samples. The points are overwritten.
    void down (ProcessingPath::Path path, float* points, int numSamples, float* output) noexcept;

    // The input delayed by the latency, for bypassed samples: the next numSamples.
    void delayDry (const float* input, int numSamples, float* output) noexcept;

private:
    // A filter's input: the samples it still needs from earlier chunks, then the new
    // ones. Down-sampling keeps the even and the odd points apart.
    struct Filter
    {
        std::vector<float> history, odd;
    };
    std::array<Filter, maxStages> upFilters, downFilters;
    // The IIRs' memories, and where their up-sampling stages write in turn.
    std::array<AllPassHalfBand::Memory, maxStages> upMemories, downMemories;
    std::vector<float> stageOutput;
    std::vector<float> dryHistory;
    int currentFactor = 1, stages = 0, pad = 0, latency = 0;
    FilterKind currentKind = FilterKind::linearPhase;
};
} // namespace Oversampling
