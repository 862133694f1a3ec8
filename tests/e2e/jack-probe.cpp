// A JACK client pair for driving the Pivor app from outside:
//
//   pivor-jack-probe SECONDS RECORDING
//
// "pivor-source" plays a known stereo signal on out_1/out_2, "pivor-sink" records what
// arrives on in_1/in_2. Select them as Pivor's input and output device, and the graph
// runs source -> Pivor -> sink within one period. Every period is recorded with its
// frame time, so the played signal can be recomputed exactly for any recorded frame.
//
//   pivor-jack-probe --check RECORDING DRIVE INPUT OUTPUT FM ALGO
//
// checks a recording against the distortion with those values, including the fade-in
// of the first periods. "--check-settled RECORDING ..." checks the same of a host that
// started the plug-in before the probe was connected, whose ramp may be over before
// the first period recorded. "--check-silent RECORDING" checks that nothing came out.

#include "ProbeSignal.h"
#include "helpers/Reference.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Period
{
    uint32_t frameTime;
    uint32_t frames;
};

struct Probe
{
    jack_client_t* source = nullptr;
    jack_client_t* sink = nullptr;
    jack_port_t* out[2] {};
    jack_port_t* in[2] {};

    // Preallocated: the process callbacks never allocate.
    std::vector<Period> periods;
    std::vector<float> samples; // interleaved per period: left block then right block
    std::atomic<size_t> numPeriods {0}, numSamples {0};

    // Cleared before the clients are deactivated: deactivating disconnects the sink's
    // ports one by one, with cycles running in between, so a period recorded then can
    // hold one channel and silence. `stopped` says a cycle has seen it cleared.
    std::atomic<bool> recording {true}, stopped {false};
};

int playSource (jack_nframes_t frames, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    const auto start = jack_last_frame_time (probe.source);
    for (int c = 0; c < 2; ++c)
    {
        auto* buffer = static_cast<float*> (jack_port_get_buffer (probe.out[c], frames));
        for (jack_nframes_t n = 0; n < frames; ++n)
            buffer[n] = probeSignal (start + n, c);
    }
    return 0;
}

int recordSink (jack_nframes_t frames, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    if (!probe.recording.load())
    {
        probe.stopped.store (true);
        return 0;
    }
    const size_t p = probe.numPeriods.load(), s = probe.numSamples.load();
    if (p >= probe.periods.size() || s + 2 * frames > probe.samples.size())
        return 0;

    probe.periods[p] = {jack_last_frame_time (probe.sink), frames};
    for (int c = 0; c < 2; ++c)
        std::memcpy (&probe.samples[s + (size_t) c * frames],
                     jack_port_get_buffer (probe.in[c], frames),
                     frames * sizeof (float));
    probe.numSamples.store (s + 2 * frames);
    probe.numPeriods.store (p + 1);
    return 0;
}

int record (double seconds, const char* path)
{
    Probe probe;
    probe.source = jack_client_open ("pivor-source", JackNoStartServer, nullptr);
    probe.sink = jack_client_open ("pivor-sink", JackNoStartServer, nullptr);
    if (probe.source == nullptr || probe.sink == nullptr)
    {
        std::fprintf (stderr, "pivor-jack-probe: no JACK server\n");
        return 1;
    }

    const double rate = jack_get_sample_rate (probe.sink);
    const size_t maxFrames = (size_t) (rate * (seconds + 1.0));
    probe.periods.resize (maxFrames / 16);
    probe.samples.resize (2 * maxFrames);

    for (int c = 0; c < 2; ++c)
    {
        const auto name = std::to_string (c + 1);
        probe.out[c] =
            jack_port_register (probe.source, ("out_" + name).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        probe.in[c] =
            jack_port_register (probe.sink, ("in_" + name).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback (probe.source, playSource, &probe);
    jack_set_process_callback (probe.sink, recordSink, &probe);
    if (jack_activate (probe.source) != 0 || jack_activate (probe.sink) != 0)
        return 1;

    std::printf ("ready\n");
    std::fflush (stdout);
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));

    // Every cycle after the sink has seen the flag records nothing; one that started
    // before it ran on a whole graph. A stalled server must not hang the probe.
    probe.recording.store (false);
    for (int i = 0; i < 200 && !probe.stopped.load(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    jack_deactivate (probe.sink);
    jack_deactivate (probe.source);
    jack_client_close (probe.sink);
    jack_client_close (probe.source);

    FILE* file = std::fopen (path, "wb");
    if (file == nullptr)
        return 1;
    const uint32_t header[2] = {(uint32_t) rate, (uint32_t) probe.numPeriods.load()};
    std::fwrite (header, sizeof header, 1, file);
    std::fwrite (probe.periods.data(), sizeof (Period), probe.numPeriods.load(), file);
    std::fwrite (probe.samples.data(), sizeof (float), probe.numSamples.load(), file);
    std::fclose (file);
    return 0;
}

struct Recording
{
    uint32_t rate = 0;
    std::vector<Period> periods;
    std::vector<float> samples;
};

bool load (const char* path, Recording& r)
{
    FILE* file = std::fopen (path, "rb");
    if (file == nullptr)
        return false;
    uint32_t header[2] {};
    bool ok = std::fread (header, sizeof header, 1, file) == 1;
    r.rate = header[0];
    r.periods.resize (header[1]);
    ok = ok && std::fread (r.periods.data(), sizeof (Period), r.periods.size(), file) == r.periods.size();
    size_t total = 0;
    for (const auto& p : r.periods)
        total += 2 * p.frames;
    r.samples.resize (total);
    ok = ok && std::fread (r.samples.data(), sizeof (float), total, file) == total;
    std::fclose (file);
    return ok;
}

int checkSilent (const Recording& r)
{
    size_t loud = 0;
    for (float s : r.samples)
        if (s != 0.0f)
            ++loud;
    std::printf ("%zu periods, %zu non-zero samples\n", r.periods.size(), loud);
    return r.periods.size() > 100 && loud == 0 ? 0 : 1;
}

// Each period is one processBlock: all four knob values run at the same fraction k/steps
// of their targets while the start-up ramp lasts. Finds that fraction for every period
// and checks that the ramp climbs one step per period and then holds.
//
// A busy machine makes the dummy driver miss deadlines; around such an xrun JACK's
// frame times repeat or jump and a period cannot be matched with what was played.
// Those periods are left out (and counted); every other one must match exactly.
int check (const Recording& r, float drive, float input, float output, float fm, bool algo2, bool rampHeard)
{
    const int steps = (int) std::floor (0.0005 * (double) r.rate);
    int heard = 0, skipped = 0, lastStep = -1, rampPeriods = 0, fullPeriods = 0, consecutiveClimbs = 0;
    uint32_t lastFrame = 0;
    size_t offset = 0;

    for (size_t i = 0; i < r.periods.size(); ++i)
    {
        const auto& period = r.periods[i];
        const float* samples = &r.samples[offset];
        offset += 2 * period.frames;

        // The app connects its ports one at a time, and a cycle can run in between:
        // until both channels carry sound, the graph is not whole yet.
        bool channelSilent[2] = {true, true};
        for (uint32_t n = 0; n < 2 * period.frames; ++n)
            channelSilent[n / period.frames] = channelSilent[n / period.frames] && samples[n] == 0.0f;
        if ((channelSilent[0] || channelSilent[1]) && heard == 0)
            continue; // not connected yet
        ++heard;

        const bool continuous =
            i > 0 && r.periods[i - 1].frameTime + r.periods[i - 1].frames == period.frameTime &&
            (i + 1 == r.periods.size() || period.frameTime + period.frames == r.periods[i + 1].frameTime);
        if (!continuous)
        {
            ++skipped;
            continue;
        }

        int bestStep = -1;
        float bestError = 1.0e9f;
        for (int k = 0; k <= steps; ++k)
        {
            const float f = (float) k / (float) steps;
            float error = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (uint32_t n = 0; n < period.frames; ++n)
                {
                    const float x = probeSignal (period.frameTime + n, c);
                    const float expected = reference (x, drive * f, input * f, output * f, fm * f, algo2);
                    error = std::max (error, std::abs (samples[c * period.frames + n] - expected));
                }
            if (error < bestError)
                bestError = error, bestStep = k;
        }

        if (bestError > 1.0e-5f)
        {
            std::printf ("period at frame %u matches no ramp step (best %d/%d, error %g)\n",
                         period.frameTime,
                         bestStep,
                         steps,
                         bestError);
            return 1;
        }

        // The ramp never moves faster than one step per period that passed.
        if (lastStep >= 0)
        {
            const int periodsPassed = (int) ((period.frameTime - lastFrame) / period.frames);
            if (bestStep < lastStep || bestStep > lastStep + periodsPassed)
            {
                std::printf ("ramp step %d after %d, %d periods later\n", bestStep, lastStep, periodsPassed);
                return 1;
            }
            if (periodsPassed == 1 && bestStep == lastStep + 1)
                ++consecutiveClimbs;
        }
        lastStep = bestStep;
        lastFrame = period.frameTime;
        (bestStep < steps ? rampPeriods : fullPeriods)++;
    }

    std::printf (
        "%d periods heard: %d on the fade-in ramp (steps of 1/%d, %d climbs of one step), %d at full value, %d "
        "skipped around xruns\n",
        heard,
        rampPeriods,
        steps,
        consecutiveClimbs,
        fullPeriods,
        skipped);
    const bool ramp = !rampHeard || (rampPeriods > 0 && consecutiveClimbs > 0);
    return ramp && fullPeriods > 100 && skipped * 10 < heard ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "--check-silent") != 0)
        return record (std::atof (argv[1]), argv[2]);

    Recording r;
    if (argc == 3 && load (argv[2], r))
        return checkSilent (r);
    const bool settled = argc == 8 && std::strcmp (argv[1], "--check-settled") == 0;
    if (argc == 8 && (settled || std::strcmp (argv[1], "--check") == 0) && load (argv[2], r))
        return check (r,
                      std::strtof (argv[3], nullptr),
                      std::strtof (argv[4], nullptr),
                      std::strtof (argv[5], nullptr),
                      std::strtof (argv[6], nullptr),
                      std::strtof (argv[7], nullptr) > 0.0f,
                      !settled);

    std::fprintf (
        stderr,
        "usage: pivor-jack-probe SECONDS RECORDING | --check[-settled] RECORDING D I O F ALGO | --check-silent "
        "RECORDING\n");
    return 2;
}
