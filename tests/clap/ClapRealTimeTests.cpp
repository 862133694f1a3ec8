// Pivor.clap run as a host runs it: the audio thread processes blocks of 256 frames
// and moves Drive and FM with events on every block, as automation does, while the
// main thread runs the plug-in's timers with the panel embedded in a window of the
// host's, and a click on the panel sends the host a value from inside a block. CLAP's
// real-time promise holds only if process() makes no heap call, takes no lock and
// makes no system call, panel open or not; CallCounter.cpp counts what the audio
// thread asks of the C library.

#include "ClapTestHost.h"
#include "helpers/CallCounter.h"
#include "helpers/HostWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace ClapTest;

namespace
{
constexpr int numBlocks = 300;
constexpr std::uint32_t numFrames = 256;

// The host's list for the plug-in's events within a block: room set aside beforehand,
// as a real-time host keeps it.
struct FixedOutput
{
    std::array<std::uint16_t, 64> types {};
    std::atomic<int> count {0};
    clap_output_events events {this,
                               [] (const clap_output_events* list, const clap_event_header* e)
                               {
                                   auto& self = *static_cast<FixedOutput*> (list->ctx);
                                   const int n = self.count.load();
                                   if (n >= (int) self.types.size())
                                       return false;
                                   self.types[(std::size_t) n] = e->type;
                                   self.count.store (n + 1);
                                   return true;
                               }};
};

} // namespace

TEST (ClapRealTime, ProcessAsksNothingOfTheSystemWithOrWithoutThePanelOpen)
{
    [[maybe_unused]] static const bool atoms = HostWindow::internWindowManagerAtoms();
    for (bool panel : {false, true})
    {
        Host host (PIVOR_CLAP_BINARY);
        std::unique_ptr<HostWindow> window;
        if (panel)
        {
            ASSERT_TRUE (host.gui->create (host.plugin, CLAP_WINDOW_API_X11, false));
            window = std::make_unique<HostWindow> (400, 400);
            clap_window parent {CLAP_WINDOW_API_X11, {}};
            parent.x11 = (clap_xwnd) reinterpret_cast<std::uintptr_t> (window->handle());
            ASSERT_TRUE (host.gui->set_parent (host.plugin, &parent));
            ASSERT_TRUE (host.gui->show (host.plugin));
            host.runMainThreadFor (300);
        }
        ASSERT_TRUE (host.activate (48000.0, numFrames));
        const auto drive = host.idOf ("Drive"), fm = host.idOf ("FM");

        // Every block's events made beforehand, as a host's automation lanes hold them.
        std::vector<std::unique_ptr<EventList>> events;
        for (int block = 0; block < numBlocks; ++block)
        {
            events.push_back (std::make_unique<EventList>());
            events.back()->addValue (drive, 1.0 + (block % 90) * 0.1, 3);
            events.back()->addValue (fm, 1.0 + (block % 17), 100);
        }
        FixedOutput output;

        std::atomic<bool> done {false};
        CallCounts total;
        std::thread audio (
            [&]
            {
                std::vector<float> left (numFrames), right (numFrames);
                for (int block = 0; block < numBlocks; ++block)
                {
                    for (std::uint32_t n = 0; n < numFrames; ++n)
                        left[n] = right[n] = 0.5f * std::sin (0.01f * (float) (n + (std::uint32_t) block * numFrames));
                    ScopedCallCounting counting;
                    host.process (
                        left.data(), right.data(), numFrames, &events[(std::size_t) block]->in, &output.events);
                    total += counting.counts();
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
                }
                done = true;
            });
        int clicks = 0;
        while (!done)
        {
            host.runMainThread();
            // The user clicks Algo now and then while the audio runs.
            if (panel && clicks < 2 && output.count == 0)
                clicks += HostWindow::click (38, 275, 1) ? 1 : 0;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
        audio.join();
        printCounts (panel ? "panel open" : "no panel", total, numBlocks, "blocks", numFrames);
        EXPECT_EQ (total.total(), 0) << (panel ? "panel open" : "no panel");
        if (panel)
        {
            EXPECT_GE (output.count.load(), 3) << "the click reached the host from inside a block";
            host.gui->destroy (host.plugin);
        }
    }
}
