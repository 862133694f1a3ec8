#pragma once

#include "dsp/Pipeline.h"

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

// How much of what the curves fold above half the sample rate comes back into the
// band, measured the way the benchmark and the tests both measure it: a coherent sine
// test. A sine of k x 48000 / 65536 Hz with k prime runs through the processor at
// 48 kHz for a second to settle, then 65536 samples are analysed with a rectangular
// window. Every true harmonic lands on a bin of its own (k is coprime to 65536, so
// harmonics and their aliases never share a bin), and the rest of the band is
// aliasing. The sound's own pipeline runs it, with the knobs at their values (where
// the plug-in's smoothing arrives), so this needs no JUCE.
namespace Aliasing
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int numBins = 65536;
inline constexpr double lowestHz = 20.0, highestHz = 20000.0;

struct Setting
{
    const char* name;
    float drive, input, fm;
    bool algo2;
};

// The settings and tones the figures are given for.
inline constexpr Setting defaults {"defaults", 1.0f, 0.88f, 1.0f, false};
inline constexpr Setting moderate1 {"moderate, algorithm 1", 4.0f, 1.0f, 6.0f, false};
inline constexpr Setting moderate2 {"moderate, algorithm 2", 4.0f, 1.0f, 6.0f, true};
inline constexpr Setting extreme1 {"extreme, algorithm 1", 10.0f, 1.75f, 18.0f, false};
inline constexpr Setting extreme2 {"extreme, algorithm 2", 10.0f, 1.75f, 18.0f, true};
inline constexpr Setting settings[] = {defaults, moderate1, moderate2, extreme1, extreme2};

// The tones' bins: 1801 (1319.1 Hz) and 6229 (4562.3 Hz), both prime.
inline constexpr int lowTone = 1801, highTone = 6229;
inline double hertzOf (int bin) { return bin * sampleRate / numBins; }

struct Result
{
    double asrDb = 0.0;        // everything in the band but the harmonics, over the harmonics
    double thdDb = 0.0;        // the harmonics above the fundamental, over the fundamental
    std::vector<double> power; // per bin up to half the sample rate, for pictures
};

// An in-place radix-2 FFT in double precision.
inline void fft (std::vector<std::complex<double>>& x)
{
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const auto step = std::polar (1.0, -2.0 * M_PI / (double) length);
        for (std::size_t start = 0; start < n; start += length)
        {
            std::complex<double> w (1.0);
            for (std::size_t k = 0; k < length / 2; ++k, w *= step)
            {
                const auto even = x[start + k], odd = x[start + k + length / 2] * w;
                x[start + k] = even + odd;
                x[start + k + length / 2] = even - odd;
            }
        }
    }
}

// The output for a sine on bin `toneBin`, amplitude 0.5, through the pipeline with
// the setting, oversampling factor and filters given.
inline std::vector<float> render (const Setting& setting,
                                  int toneBin,
                                  int factor,
                                  Oversampling::FilterKind filters = Oversampling::FilterKind::linearPhase,
                                  int blockSize = 512)
{
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->setFactor (factor);
    pipeline->setFilters (filters);
    pipeline->prepare (sampleRate);
    const Distortion::Knobs knobs {setting.drive, setting.input, 1.0f, setting.fm};
    const std::atomic<float> bypass {0.0f}, algo {setting.algo2 ? 1.0f : 0.0f};

    const int settle = (int) sampleRate, total = settle + numBins;
    std::vector<float> out ((std::size_t) numBins), block ((std::size_t) blockSize);
    const double phaseStep = 2.0 * M_PI * toneBin / numBins;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        // The phase wraps exactly every 65536 samples, so the window is seamless.
        for (int i = 0; i < n; ++i)
            block[(std::size_t) i] = (float) (0.5 * std::sin (phaseStep * ((start + i) % numBins)));
        float* channels[] = {block.data()};
        pipeline->process (channels, 1, n, knobs, bypass, algo);
        for (int i = 0; i < n; ++i)
            if (start + i >= settle)
                out[(std::size_t) (start + i - settle)] = block[(std::size_t) i];
    }
    return out;
}

inline Result analyse (const std::vector<float>& signal, int toneBin)
{
    std::vector<std::complex<double>> x (signal.begin(), signal.end());
    fft (x);

    Result result;
    result.power.resize (numBins / 2 + 1);
    for (std::size_t b = 0; b <= numBins / 2; ++b)
        result.power[b] = std::norm (x[b]);

    std::vector<bool> harmonic (numBins / 2 + 1, false);
    for (int h = 1; (long) h * toneBin <= numBins / 2; ++h)
        harmonic[(std::size_t) h * (std::size_t) toneBin] = true;

    double harmonics = 0.0, aliases = 0.0, fundamental = result.power[(std::size_t) toneBin];
    for (std::size_t b = 1; b <= numBins / 2; ++b)
    {
        const double hz = hertzOf ((int) b);
        if (harmonic[b])
            harmonics += result.power[b];
        else if (hz >= lowestHz && hz <= highestHz)
            aliases += result.power[b];
    }
    const auto db = [] (double ratio) { return 10.0 * std::log10 (std::max (ratio, 1.0e-30)); };
    result.asrDb = db (aliases / harmonics);
    result.thdDb = db ((harmonics - fundamental) / fundamental);
    return result;
}

inline Result measure (const Setting& setting,
                       int toneBin,
                       int factor,
                       Oversampling::FilterKind filters = Oversampling::FilterKind::linearPhase)
{
    return analyse (render (setting, toneBin, factor, filters), toneBin);
}
} // namespace Aliasing
