// The LV2 bundle as built, its two binaries loaded the way a host loads them, run the
// way a host runs them: the audio thread runs the plug-in in blocks of 256 frames,
// moves Drive's port on every run, as automation does, and now and then hands it a
// setting, while the main thread passes the UI the ports and the plug-in's reports and
// calls its idle interface every 3 ms, with the editor embedded in a window of the
// host's. LV2's hard real-time
// promise holds only if run() makes no heap call, takes no lock and makes no system
// call, editor open or not; CallCounter.cpp counts what the audio thread asks of the
// C library.

#include "helpers/CallCounter.h"
#include "helpers/HostWindow.h"
#include "helpers/UridMap.h"
#include "lv2/Lv2Ports.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numRuns = 100;
constexpr std::uint32_t numFrames = 256;
constexpr std::size_t drive = 0; // the parameter table's first row

// One of the bundle's binaries, opened as a host opens it.
struct Binary
{
    void* library;
    explicit Binary (const char* path)
        : library (dlopen (path, RTLD_NOW | RTLD_LOCAL))
    {
    }

    template <typename Entry> Entry entry (const char* name) const
    {
        return library != nullptr ? reinterpret_cast<Entry> (dlsym (library, name)) : nullptr;
    }
};

// An atom sequence buffer: what a host hands the plug-in's atom ports.
struct Sequence
{
    alignas (8) std::array<std::uint8_t, 4096> bytes {};
    LV2_Atom_Sequence* get() { return reinterpret_cast<LV2_Atom_Sequence*> (bytes.data()); }
};

// A patch:Set of the plug-in's oversampling to `factor`, as a host's generic view
// writes it.
std::vector<std::uint8_t> patchSet (UridMap& urids, std::int32_t factor)
{
    std::vector<std::uint8_t> atom (sizeof (LV2_Atom_Object) + 48, 0);
    auto* object = reinterpret_cast<LV2_Atom_Object*> (atom.data());
    object->atom = {(std::uint32_t) (sizeof (LV2_Atom_Object_Body) + 48), urids (LV2_ATOM__Object)};
    object->body = {0, urids (LV2_PATCH__Set)};
    auto* property = reinterpret_cast<LV2_Atom_Property_Body*> (object + 1);
    *property = {urids (LV2_PATCH__property), 0, {sizeof (LV2_URID), urids (LV2_ATOM__URID)}};
    const LV2_URID setting = urids ((std::string (PIVOR_LV2_URI) + Lv2Ports::oversamplingKeySuffix).c_str());
    std::memcpy (property + 1, &setting, sizeof setting);
    auto* value = reinterpret_cast<LV2_Atom_Property_Body*> (atom.data() + sizeof (LV2_Atom_Object) + 24);
    *value = {urids (LV2_PATCH__value), 0, {sizeof (std::int32_t), urids (LV2_ATOM__Int)}};
    std::memcpy (value + 1, &factor, sizeof factor);
    return atom;
}

// A host's side of one instance: its ports' buffers, the UI's writes on their way to
// the plug-in and the plug-in's reports on their way to the UI. The host's own work
// between runs (its locks, its queues) is not the plug-in's and is not counted.
struct Host
{
    UridMap urids;
    const LV2_Descriptor* plugin = nullptr;
    LV2_Handle instance = nullptr;
    std::array<float, numParameters> controls {};
    float latency = 0.0f;
    std::array<std::vector<float>, 2> in, out;
    Sequence control, notify;
    std::atomic<int> portWrites {0};
    std::mutex queues;
    std::vector<std::vector<std::uint8_t>> fromUi, toUi;

    void connect()
    {
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            controls[i] = parameterTable[i].defaultValue;
            plugin->connect_port (instance, Lv2Ports::controlPort (i), &controls[i]);
        }
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            in[c].assign (numFrames, 0.0f);
            out[c].assign (numFrames, 0.0f);
            plugin->connect_port (instance, Lv2Ports::firstAudioInput + c, in[c].data());
            plugin->connect_port (instance, Lv2Ports::firstAudioOutput + c, out[c].data());
        }
        plugin->connect_port (instance, Lv2Ports::latency, &latency);
        plugin->connect_port (instance, Lv2Ports::control, control.get());
        plugin->connect_port (instance, Lv2Ports::notify, notify.get());
    }

    // The events for the next run, and room for the plug-in's.
    void beforeRun()
    {
        const std::lock_guard<std::mutex> lock (queues);
        *control.get() = {{sizeof (LV2_Atom_Sequence_Body), urids (LV2_ATOM__Sequence)}, {0, 0}};
        for (const auto& atom : fromUi)
        {
            auto* s = control.get();
            auto* event = reinterpret_cast<LV2_Atom_Event*> (control.bytes.data() + sizeof (LV2_Atom) + s->atom.size);
            event->time.frames = 0;
            std::memcpy (&event->body, atom.data(), atom.size());
            s->atom.size += (std::uint32_t) ((sizeof (event->time) + atom.size() + 7) & ~std::size_t (7));
        }
        fromUi.clear();
        *notify.get() = {{(std::uint32_t) (notify.bytes.size() - sizeof (LV2_Atom)), 0}, {0, 0}};
    }

    // The plug-in's events, for the UI.
    void afterRun()
    {
        const std::lock_guard<std::mutex> lock (queues);
        const auto* s = notify.get();
        for (std::uint32_t at = sizeof (LV2_Atom_Sequence_Body); at + sizeof (LV2_Atom_Event) <= s->atom.size;)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (notify.bytes.data() + sizeof (LV2_Atom) + at);
            const auto* body = reinterpret_cast<const std::uint8_t*> (&event->body);
            toUi.emplace_back (body, body + sizeof (LV2_Atom) + event->body.size);
            at += (std::uint32_t) ((sizeof (LV2_Atom_Event) + event->body.size + 7) & ~std::uint32_t (7));
        }
    }

    // The audio thread's runs, with the host's idle calls (if given) on this thread
    // meanwhile. Returns what the runs asked of the C library.
    CallCounts automate (const std::function<void()>& idle)
    {
        std::atomic<bool> done {false};
        CallCounts total;
        std::thread audio (
            [&]
            {
                for (int run = 0; run < numRuns; ++run)
                {
                    controls[drive] = 1.0f + (float) (run % 90) * 0.1f;
                    for (std::uint32_t c = 0; c < 2; ++c)
                        for (std::uint32_t n = 0; n < numFrames; ++n)
                            in[c][n] = 0.5f * std::sin (0.01f * (float) (n + run * numFrames));
                    // Now and then a host's generic view chooses a factor.
                    if (run % 25 == 10)
                    {
                        const std::lock_guard<std::mutex> lock (queues);
                        fromUi.push_back (patchSet (urids, run % 50 == 10 ? 8 : 1));
                    }
                    beforeRun();

                    ScopedCallCounting counting;
                    plugin->run (instance, numFrames);
                    total += counting.counts();

                    afterRun();
                    // About as long as a 256-frame period lasts, so that idle calls fall
                    // between runs and during them.
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
                done = true;
            });

        while (!done)
        {
            if (idle)
                idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
        audio.join();
        return total;
    }
};

} // namespace

TEST (Lv2RealTime, RunAsksNothingOfTheSystemWithOrWithoutTheEditorOpen)
{
    const Binary sound (PIVOR_LV2_FOLDER "/Pivor.lv2/Pivor.so"), panel (PIVOR_LV2_FOLDER "/Pivor.lv2/PivorUI.so");
    ASSERT_NE (sound.library, nullptr) << dlerror();
    ASSERT_NE (panel.library, nullptr) << dlerror();
    const auto pluginEntry = sound.entry<const LV2_Descriptor* (*) (std::uint32_t)> ("lv2_descriptor");
    const auto uiEntry = panel.entry<const LV2UI_Descriptor* (*) (std::uint32_t)> ("lv2ui_descriptor");
    ASSERT_TRUE (pluginEntry != nullptr && uiEntry != nullptr);
    EXPECT_EQ (sound.entry<void*> ("lv2ui_descriptor"), nullptr) << "the sound holds no panel";

    Host host;
    host.plugin = pluginEntry (0);
    const LV2_Feature* features[] = {&host.urids.feature, nullptr};
    host.instance = host.plugin->instantiate (host.plugin, sampleRate, PIVOR_LV2_FOLDER "/Pivor.lv2/", features);
    ASSERT_NE (host.instance, nullptr);
    host.connect();
    host.plugin->activate (host.instance);

    const auto withoutEditor = host.automate ({});
    printCounts ("no editor", withoutEditor, numRuns, "runs", numFrames);

    // The editor, embedded in the host's window, with the host's idle calls; the host
    // passes it the ports' values and the plug-in's reports from its UI thread.
    HostWindow window (400, 400);
    const auto* ui = uiEntry (0);
    const LV2_Feature parent {LV2_UI__parent, window.handle()};
    const LV2_Feature* uiFeatures[] = {&host.urids.feature, &parent, nullptr};
    LV2UI_Widget widget = nullptr;
    const auto write =
        [] (LV2UI_Controller c, std::uint32_t, std::uint32_t size, std::uint32_t protocol, const void* data)
    {
        auto& h = *static_cast<Host*> (c);
        if (protocol == 0)
            ++h.portWrites;
        else
        {
            const std::lock_guard<std::mutex> lock (h.queues);
            const auto* bytes = static_cast<const std::uint8_t*> (data);
            h.fromUi.emplace_back (bytes, bytes + size);
        }
    };
    auto* uiHandle =
        ui->instantiate (ui, PIVOR_LV2_URI, PIVOR_LV2_FOLDER "/Pivor.lv2/", write, &host, &widget, uiFeatures);
    ASSERT_NE (uiHandle, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);
    const auto eventTransfer = host.urids (LV2_ATOM__eventTransfer);
    const auto hostIdle = [&]
    {
        std::vector<std::vector<std::uint8_t>> events;
        {
            const std::lock_guard<std::mutex> lock (host.queues);
            events.swap (host.toUi);
        }
        for (const auto& event : events)
            ui->port_event (uiHandle, Lv2Ports::notify, (std::uint32_t) event.size(), eventTransfer, event.data());
        const float driveNow = host.controls[drive];
        ui->port_event (uiHandle, Lv2Ports::controlPort (drive), sizeof (float), 0, &driveNow);
        idle->idle (uiHandle);
    };

    const auto withEditor = host.automate (hostIdle);
    printCounts ("editor open", withEditor, numRuns, "runs", numFrames);

    // The editor followed the automation without writing it back to the host.
    for (int i = 0; i < 10; ++i)
        hostIdle(), std::this_thread::sleep_for (std::chrono::milliseconds (3));
    EXPECT_EQ (host.portWrites, 0) << "the host's own automation was written back to its ports";

    ui->cleanup (uiHandle);
    host.plugin->deactivate (host.instance);
    host.plugin->cleanup (host.instance);

    EXPECT_EQ (withoutEditor.total(), 0);
    EXPECT_EQ (withEditor.heap, 0);
    EXPECT_EQ (withEditor.locks, 0);
    EXPECT_EQ (withEditor.systemCalls, 0);
}
