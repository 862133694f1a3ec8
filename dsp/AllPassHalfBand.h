#pragma once

#include "ProcessingPath.h"

#include <array>
#include <vector>

// A half-band low-pass filter built from two branches of first-order all-pass sections,
// H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2, where each branch is a cascade of sections
// (a + z^-2) / (1 + a z^-2). It is an elliptic filter: equiripple, and for its order
// as steep as a filter can be, with few coefficients and little delay, but its phase
// is not linear: its delay varies with frequency. Run at the lower of its two rates
// in its polyphase form, each branch costs one multiplication per section per sample.
//
// Each section feeds its own last output back, which would make a plain loop wait on
// every sample in turn. The vector paths run several samples at once instead: a
// section's outputs over a vector are its inputs' direct part, summed along the vector
// by a prefix scan (the feedback's powers weighting what came before in the vector),
// plus the last output before the vector times those powers. The scalar path (the
// Windows build) runs sample by sample; the two differ by rounding alone.
namespace AllPassHalfBand
{
struct Design
{
    // The branches' coefficients, each in ascending order.
    std::vector<double> branch0, branch1;
    // What it was designed to: its stopband starts at stopbandStart (cycles per sample
    // at its high rate, the passband ending as far below a quarter as the stopband
    // starts above it), where it passes no more than -stopbandDb.
    double stopbandStart = 0.0, stopbandDb = 0.0;
};

// The fewest coefficients that meet the stopband, computed from the elliptic
// functions' series (the classic design of the two-path all-pass half-band).
Design design (double stopbandStart, double stopbandDb);

// Gain and group delay (in samples at its high rate) at `frequency`, in cycles per
// sample at the high rate, worked out from the coefficients.
double gainAt (const Design& design, double frequency);
double groupDelayAt (const Design& design, double frequency);

// The most sections a branch of a filter in use may have: what the designs in use
// need (the first stage, steepest, takes three), and no more, since the runners are
// compiled for every count up to it.
inline constexpr int maxSections = 3;

// The widest vector a path runs the sections on.
inline constexpr int maxLanes = 16;

// A design as the audio runs it: its coefficients in single precision, and for the
// vector paths each section's feedback (-a) to the powers 1 to maxLanes.
struct Coefficients
{
    int count0 = 0, count1 = 0;
    std::array<float, maxSections> branch0 {}, branch1 {};
    std::array<std::array<float, maxLanes>, maxSections> powers0 {}, powers1 {};

    explicit Coefficients (const Design& design);
    Coefficients() = default;
};

// What one filter in use remembers between chunks: each section's last input and
// output, in each branch, and (decimating) the last odd point.
struct Memory
{
    std::array<float, maxSections> in0 {}, out0 {}, in1 {}, out1 {};
    float lastOdd = 0.0f;
};

// n samples at the low rate to 2n at the high rate: the even points from branch 0,
// the odd ones from branch 1, each fed the input (the gain of 2 that zero-stuffing
// would need is already there: H's factor of one half is not applied).
void up (
    ProcessingPath::Path path, const Coefficients& c, Memory& m, const float* input, int n, float* output) noexcept;

// 2n points at the high rate to n samples at the low rate: half of branch 0 on the
// even points plus half of branch 1 on the odd ones, each odd point a sample late.
void down (
    ProcessingPath::Path path, const Coefficients& c, Memory& m, const float* input, int n, float* output) noexcept;
} // namespace AllPassHalfBand
