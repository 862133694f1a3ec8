// Pivor.clap with a host's threads at once: the audio thread processes blocks with the
// host's parameter events in every one, while the main thread runs the plug-in's
// timers with its panel open, reads values and their texts, and saves and loads states
// that change the oversampling under the running audio. Run under ThreadSanitizer by
// the sanitizer script (the plug-in built with it too); here it checks that nothing
// deadlocks, crashes or goes non-finite.

#include "ClapTestHost.h"
#include "helpers/HostWindow.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

using namespace ClapTest;

TEST (HostThreads, ClapProcessesBesideStatesValuesAndItsPanel)
{
    const char* seconds = std::getenv ("PIVOR_THREAD_TEST_SECONDS");
    const auto runFor = std::chrono::duration<double> (seconds != nullptr ? std::atof (seconds) : 3.0);
    [[maybe_unused]] static const bool atoms = HostWindow::internWindowManagerAtoms();

    Host host (PIVOR_CLAP_BINARY);
    ASSERT_TRUE (host.gui->create (host.plugin, CLAP_WINDOW_API_X11, false));
    HostWindow window (400, 400);
    clap_window parent {CLAP_WINDOW_API_X11, {}};
    parent.x11 = (clap_xwnd) reinterpret_cast<std::uintptr_t> (window.handle());
    ASSERT_TRUE (host.gui->set_parent (host.plugin, &parent));
    ASSERT_TRUE (host.gui->show (host.plugin));
    constexpr std::uint32_t frames = 256;
    ASSERT_TRUE (host.activate (48000.0, frames));

    // States saved beforehand, with other values and factors, to load while it plays.
    std::vector<std::vector<std::uint8_t>> states;
    for (const double drive : {2.0, 9.0})
    {
        EventList in, out;
        in.addValue (host.idOf ("Drive"), drive);
        host.process (std::vector<float> (frames).data(), std::vector<float> (frames).data(), frames, &in, &out);
        states.push_back (host.save());
    }
    ASSERT_FALSE (states[0].empty());

    // The parameters' ids, asked on the main thread, as hosts ask them.
    std::vector<clap_id> ids;
    for (const auto& row : parameterTable)
        ids.push_back (host.idOf (row.name));

    std::atomic<bool> stop {false}, finite {true};
    std::atomic<long> blocks {0};
    std::thread audio (
        [&]
        {
            std::mt19937 random (69);
            std::vector<float> left (frames), right (frames);
            while (!stop)
            {
                EventList in, out;
                const auto index = random() % numParameters;
                const auto& row = parameterTable[index];
                in.addValue (ids[index],
                             row.minimum + (row.maximum - row.minimum) * (double) (random() % 1000) / 999.0,
                             random() % frames);
                for (std::uint32_t n = 0; n < frames; ++n)
                    left[n] = right[n] = 0.5f * std::sin (0.01f * (float) n);
                host.process (left.data(), right.data(), frames, &in, &out);
                for (std::uint32_t n = 0; n < frames; ++n)
                    if (!std::isfinite (left[n]) || !std::isfinite (right[n]))
                        finite = false;
                ++blocks;
            }
        });

    long loads = 0;
    const auto end = std::chrono::steady_clock::now() + runFor;
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round)
    {
        host.runMainThread();
        double value = 0.0;
        char text[32];
        host.params->get_value (host.plugin, host.idOf ("FM"), &value);
        host.params->value_to_text (host.plugin, host.idOf ("FM"), value, text, sizeof text);
        if (round % 10 == 0)
            loads += host.load (states[(std::size_t) (round / 10) % states.size()]) ? 1 : 0;
        if (round % 10 == 5)
            host.save();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    stop = true;
    audio.join();
    host.deactivate();
    host.gui->destroy (host.plugin);

    std::printf ("%ld blocks beside %ld state loads\n", blocks.load(), loads);
    EXPECT_TRUE (finite);
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (loads, 10);
}
