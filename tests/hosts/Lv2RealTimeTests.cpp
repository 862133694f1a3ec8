// The LV2 bundle as built, loaded the way a host loads it, run the way a host runs it:
// the audio thread runs the plug-in in blocks of 256 frames and moves Drive's port on
// every run, as automation does, while the main thread calls the UI's idle interface
// every 3 ms with the editor embedded in a window of the host's. LV2's hard real-time
// promise holds only if run() makes no heap call, takes no lock and makes no system
// call, editor open or not; CallCounter.cpp counts what the audio thread asks of the
// C library.

#include "helpers/CallCounter.h"
#include "helpers/HostWindow.h"
#include "helpers/UridMap.h"
#include "lv2/Lv2Ports.h"

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numRuns = 100;
constexpr std::uint32_t numFrames = 256;
constexpr std::size_t drive = 0; // the parameter table's first row

struct Bundle
{
    void* library = dlopen (PIVOR_LV2_FOLDER "/Pivor.lv2/Pivor.so", RTLD_NOW | RTLD_LOCAL);

    template <typename Entry> Entry entry (const char* name) const
    {
        return library != nullptr ? reinterpret_cast<Entry> (dlsym (library, name)) : nullptr;
    }
};

// A host's side of one instance: its ports' buffers and the UI's port writes.
struct Host
{
    UridMap urids;
    const LV2_Descriptor* plugin = nullptr;
    LV2_Handle instance = nullptr;
    std::array<float, numParameters> controls {};
    std::array<std::vector<float>, 2> in, out;
    std::atomic<int> portWrites {0};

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

                    ScopedCallCounting counting;
                    plugin->run (instance, numFrames);
                    const auto counts = counting.counts();
                    total.heap += counts.heap;
                    total.locks += counts.locks;
                    total.systemCalls += counts.systemCalls;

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

void report (const char* what, const CallCounts& counts)
{
    std::printf ("%s: %ld heap calls, %ld locks, %ld system calls in %d runs of %u frames\n",
                 what,
                 counts.heap,
                 counts.locks,
                 counts.systemCalls,
                 numRuns,
                 numFrames);
}
} // namespace

TEST (Lv2RealTime, RunAsksNothingOfTheSystemWithOrWithoutTheEditorOpen)
{
    const Bundle bundle;
    ASSERT_NE (bundle.library, nullptr) << dlerror();
    const auto pluginEntry = bundle.entry<const LV2_Descriptor* (*) (std::uint32_t)> ("lv2_descriptor");
    const auto uiEntry = bundle.entry<const LV2UI_Descriptor* (*) (std::uint32_t)> ("lv2ui_descriptor");
    ASSERT_TRUE (pluginEntry != nullptr && uiEntry != nullptr);

    Host host;
    host.plugin = pluginEntry (0);
    const LV2_Feature* features[] = {&host.urids.feature, nullptr};
    host.instance = host.plugin->instantiate (host.plugin, sampleRate, PIVOR_LV2_FOLDER "/Pivor.lv2/", features);
    ASSERT_NE (host.instance, nullptr);
    host.connect();
    host.plugin->activate (host.instance);

    const auto withoutEditor = host.automate ({});
    report ("no editor", withoutEditor);

    // The editor, embedded in the host's window, with the host's idle calls.
    HostWindow window (400, 400);
    const auto* ui = uiEntry (0);
    const LV2_Feature instanceAccess {LV2_INSTANCE_ACCESS_URI, host.instance};
    const LV2_Feature parent {LV2_UI__parent, window.handle()};
    const LV2_Feature* uiFeatures[] = {&host.urids.feature, &instanceAccess, &parent, nullptr};
    LV2UI_Widget widget = nullptr;
    const auto write = [] (LV2UI_Controller c, std::uint32_t, std::uint32_t, std::uint32_t, const void*)
    { ++static_cast<Host*> (c)->portWrites; };
    auto* uiHandle =
        ui->instantiate (ui, PIVOR_LV2_URI, PIVOR_LV2_FOLDER "/Pivor.lv2/", write, &host, &widget, uiFeatures);
    ASSERT_NE (uiHandle, nullptr);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    const auto withEditor = host.automate ([&] { idle->idle (uiHandle); });
    report ("editor open", withEditor);

    // The editor followed the automation without writing it back to the host.
    for (int i = 0; i < 10; ++i)
        idle->idle (uiHandle), std::this_thread::sleep_for (std::chrono::milliseconds (3));
    EXPECT_EQ (host.portWrites, 0) << "the host's own automation was written back to its ports";

    ui->cleanup (uiHandle);
    host.plugin->deactivate (host.instance);
    host.plugin->cleanup (host.instance);

    EXPECT_EQ (withoutEditor.total(), 0);
    EXPECT_EQ (withEditor.heap, 0);
    EXPECT_EQ (withEditor.locks, 0);
    EXPECT_EQ (withEditor.systemCalls, 0);
}
