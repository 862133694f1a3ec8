#pragma once

// The LV2 plug-in as a host drives it through its C entry points: one instance with
// its ports connected to buffers of the host's, the atom ports included, and, where a
// UI is open, the UI's port writes taken into the ports and the plug-in's reports
// handed to the UI, as hosts do. Shared by the plug-in's tests and the UI's.

#include "helpers/UridMap.h"
#include "lv2/Lv2Messages.h"
#include "lv2/Lv2Sound.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include <array>
#include <cstring>
#include <functional>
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
inline const Lv2Messages messages {&urids.map};

// An atom sequence as a host offers one: for an input, the events it holds for the
// next run; for an output, room that the plug-in fills.
struct Sequence
{
    alignas (8) std::array<std::uint8_t, 4096> bytes {};

    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*> (bytes.data()); }
    void clear() { *get() = {{sizeof (LV2_Atom_Sequence_Body), urids (LV2_ATOM__Sequence)}, {0, 0}}; }
    void offer (std::uint32_t room) { *get() = {{room, 0}, {0, 0}}; }
    // Appends an atom (its header and body) as an event at frame 0.
    void append (const void* atom, std::uint32_t size)
    {
        auto* s = get();
        const std::uint32_t at = sizeof (LV2_Atom) + s->atom.size;
        auto* event = reinterpret_cast<LV2_Atom_Event*> (bytes.data() + at);
        event->time.frames = 0;
        std::memcpy (&event->body, atom, size);
        s->atom.size += (std::uint32_t) Lv2Messages::padded ((std::uint32_t) sizeof (event->time) + size);
    }
    // Each event's atom and its size, header included.
    void forEach (const std::function<void (const LV2_Atom&, std::uint32_t)>& onEvent)
    {
        auto* s = get();
        for (std::uint32_t at = sizeof (LV2_Atom_Sequence_Body); at + sizeof (LV2_Atom_Event) <= s->atom.size;)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (bytes.data() + sizeof (LV2_Atom) + at);
            onEvent (event->body, (std::uint32_t) sizeof (LV2_Atom) + event->body.size);
            at += (std::uint32_t) Lv2Messages::padded ((std::uint32_t) sizeof (LV2_Atom_Event) + event->body.size);
        }
    }
};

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
    Sequence control, notify;
    // What the plug-in reported on its notification port in the last run: its patch:Set
    // messages, and how many times it said that the state changed.
    std::vector<Lv2Messages::Message> reports;
    int stateChanges = 0;
    // The open UI's port_event, which hears the reports and the latency after each run.
    std::function<void (std::uint32_t, std::uint32_t, std::uint32_t, const void*)> toUi;

    Lv2Host()
    {
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            controls[i] = parameterTable[i].defaultValue;
            descriptor.connect_port (instance, Lv2Ports::controlPort (i), &controls[i]);
        }
        descriptor.connect_port (instance, Lv2Ports::latency, &latency);
        control.clear();
        descriptor.connect_port (instance, Lv2Ports::control, control.get());
        descriptor.connect_port (instance, Lv2Ports::notify, notify.get());
        descriptor.activate (instance);
    }

    ~Lv2Host()
    {
        descriptor.deactivate (instance);
        descriptor.cleanup (instance);
    }

    Lv2Sound& sound() { return *static_cast<Lv2Sound*> (instance); }
    float value (Control c) { return sound().value ((std::size_t) c); }

    // A setting as a host's generic view sets it, for the next run.
    void set (Lv2Ports::Setting setting, int value)
    {
        alignas (8) std::uint8_t atom[128];
        control.append (atom, messages.writeSet (atom, sizeof atom, setting, value));
    }

    // What a UI writes: a control port's value, or an atom for the control port.
    void fromUi (std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* data)
    {
        if (protocol == 0 && size == sizeof (float) && port >= Lv2Ports::firstControl &&
            port < Lv2Ports::firstControl + numParameters)
            controls[port - Lv2Ports::firstControl] = *static_cast<const float*> (data);
        else if (protocol == messages.eventTransfer() && port == Lv2Ports::control)
            control.append (data, size);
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
        runAsConnected ((std::uint32_t) length);
        if (inPlace)
            out = in;
    }

    // Runs with the audio ports as they are connected, then takes in what the plug-in
    // reported and hands it to the UI.
    void runAsConnected (std::uint32_t length)
    {
        notify.offer ((std::uint32_t) notify.bytes.size() - (std::uint32_t) sizeof (LV2_Atom));
        descriptor.run (instance, length);
        control.clear();
        reports.clear();
        stateChanges = 0;
        if (notify.get()->atom.type != urids (LV2_ATOM__Sequence))
            return;
        notify.forEach (
            [&] (const LV2_Atom& atom, std::uint32_t size)
            {
                const auto message = messages.read (&atom, size);
                if (message.kind != Lv2Messages::Message::none)
                    reports.push_back (message);
                else if (atom.type == urids (LV2_ATOM__Object) &&
                         reinterpret_cast<const LV2_Atom_Object&> (atom).body.otype == urids (LV2_STATE__StateChanged))
                    ++stateChanges;
                if (toUi)
                    toUi (Lv2Ports::notify, size, messages.eventTransfer(), &atom);
            });
        if (toUi)
            tellUi (false);
    }

    // Tells the UI the control ports' values (those that changed since it last heard,
    // or all of them) and the latency, as hosts do after a run.
    void tellUi (bool everything)
    {
        for (std::size_t i = 0; i < numParameters; ++i)
            if (everything || !(controls[i] == toldUi[i]))
            {
                toUi (Lv2Ports::controlPort (i), sizeof (float), 0, &controls[i]);
                toldUi[i] = controls[i];
            }
        toUi (Lv2Ports::latency, sizeof (float), 0, &latency);
    }
    std::array<float, numParameters> toldUi {};

    // The last value reported for a setting, or -1.
    int reported (Lv2Ports::Setting setting) const
    {
        int value = -1;
        for (const auto& r : reports)
            if (r.kind == Lv2Messages::Message::set && r.setting == setting)
                value = (int) r.value;
        return value;
    }

    const void* extension (const char* uri) { return descriptor.extension_data (uri); }
};
} // namespace Lv2Test
