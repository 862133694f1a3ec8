#pragma once

// The LV2 plug-in as a host drives it through its C entry points: one instance with
// its ports connected to buffers of the host's. Shared by the plug-in's tests and the
// UI's.

#include "helpers/UridMap.h"
#include "lv2/Lv2Plugin.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <lv2/core/lv2.h>

#include <array>
#include <vector>

namespace Lv2Test
{
constexpr double sampleRate = 48000.0;
constexpr int rampSteps = 24; // floor(0.0005 s x 48 kHz)
enum Control
{
    drive,
    input,
    output,
    fm,
    algo,
    bypass
};

// One map for the whole process, as a host has.
inline UridMap urids;

// One plug-in instance with its ports connected to buffers of the host's.
struct Lv2Host
{
    const LV2_Feature* features[2] = {&urids.feature, nullptr};
    const LV2_Descriptor& descriptor = *lv2_descriptor (0);
    LV2_Handle instance = descriptor.instantiate (&descriptor, sampleRate, "/unused", features);
    // The host's port values, at the defaults as a host takes them from the metadata.
    std::array<float, numParameters> controls;
    float latency = -1.0f;
    std::array<std::vector<float>, 2> in, out;

    Lv2Host()
    {
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            controls[i] = parameterTable[i].defaultValue;
            descriptor.connect_port (instance, Lv2Ports::controlPort (i), &controls[i]);
        }
        descriptor.connect_port (instance, Lv2Ports::latency, &latency);
        descriptor.activate (instance);
    }

    ~Lv2Host()
    {
        descriptor.deactivate (instance);
        descriptor.cleanup (instance);
    }

    Lv2Plugin& plugin() { return *static_cast<Lv2Plugin*> (instance); }
    float parameter (Control c)
    {
        return plugin().getParameter (c).convertFrom0to1 (plugin().getParameter (c).getValue());
    }

    // Runs one block of the given input; in place (one buffer per channel for input and
    // output) or into separate output buffers.
    void run (const juce::AudioBuffer<float>& signal, int start, int length, bool inPlace)
    {
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            in[c].assign (signal.getReadPointer ((int) c, start), signal.getReadPointer ((int) c, start) + length);
            out[c].assign ((std::size_t) length, 0.0f);
            float* output = inPlace ? in[c].data() : out[c].data();
            descriptor.connect_port (instance, Lv2Ports::firstAudioInput + c, in[c].data());
            descriptor.connect_port (instance, Lv2Ports::firstAudioOutput + c, output);
        }
        descriptor.run (instance, (std::uint32_t) length);
        if (inPlace)
            out = in;
    }

    const void* extension (const char* uri) { return descriptor.extension_data (uri); }
};
} // namespace Lv2Test
