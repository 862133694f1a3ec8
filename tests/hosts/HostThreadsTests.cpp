// What hosts do at once: the audio thread processes blocks while another thread moves
// parameters (automation), a third saves and restores the state (a host's project
// saves, undo, preset browsers), and the message thread runs, where the parameter
// tree's timer flushes values into its tree; and the same around the LV2 plug-in, its
// instances and its editor. Run under ThreadSanitizer by the sanitizer script; here
// it checks that nothing deadlocks, crashes or goes non-finite.

#include "helpers/HostWindow.h"
#include "helpers/MessagePump.h"
#include "helpers/ProcessorHarness.h"
#include "helpers/UridMap.h"
#include "lv2/Lv2Ports.h"
#include "lv2/Lv2Sound.h"
#include "lv2/StateText.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>

namespace
{
double secondsToRun()
{
    const char* text = std::getenv ("PIVOR_THREAD_TEST_SECONDS");
    return text != nullptr ? std::atof (text) : 3.0;
}
} // namespace

TEST (HostThreads, AudioAutomationStateAndMessageThreadsAtOnce)
{
    ProcessorHarness h;
    constexpr int blockSize = 256;
    h.prepare (48000.0, blockSize);

    std::atomic<bool> stop {false}, finite {true};
    std::atomic<long> blocks {0}, moves {0}, restores {0};

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (long block = 0; !stop; ++block)
            {
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < blockSize; ++n)
                        buffer.setSample (c, n, std::sin (0.01f * (float) (n + c)));
                h.processor.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < blockSize; ++n)
                        if (!std::isfinite (buffer.getSample (c, n)))
                            finite = false;
                ++blocks;
            }
        });

    std::thread automation (
        [&]
        {
            juce::Random random (69);
            const auto parameters = h.processor.getParameters();
            while (!stop)
            {
                auto* parameter = parameters[random.nextInt (parameters.size())];
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (random.nextFloat());
                parameter->endChangeGesture();
                ++moves;
            }
        });

    std::thread state (
        [&]
        {
            while (!stop)
            {
                juce::MemoryBlock saved;
                h.processor.getStateInformation (saved);
                h.processor.setStateInformation (saved.getData(), (int) saved.getSize());
                ++restores;
            }
        });

    // This thread is the message thread: it runs the queue (timers included) meanwhile.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * secondsToRun();
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);

    stop = true;
    for (auto* thread : {&audio, &automation, &state})
        thread->join();

    EXPECT_TRUE (finite);
    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (moves.load(), 10);
    EXPECT_GT (restores.load(), 10);
    std::printf (
        "%ld blocks, %ld parameter moves, %ld saves and restores\n", blocks.load(), moves.load(), restores.load());

    // Quiet again, the state round-trips exactly.
    juce::MemoryBlock saved;
    h.processor.getStateInformation (saved);
    ProcessorHarness fresh;
    fresh.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    for (const auto& row : parameterTable)
        EXPECT_EQ (fresh.get (row.id), h.get (row.id)) << row.id;
}

namespace
{
// One LV2 instance as a host holds it: its ports' buffers, connected.
struct Lv2Instance
{
    const LV2_Descriptor& descriptor = *lv2_descriptor (0);
    LV2_Handle handle;
    std::array<float, numParameters> controls {};
    std::array<std::vector<float>, 2> in, out;

    explicit Lv2Instance (const LV2_Feature* const* features)
        : handle (descriptor.instantiate (&descriptor, 48000.0, "/unused", features))
    {
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            controls[i] = parameterTable[i].defaultValue;
            descriptor.connect_port (handle, Lv2Ports::controlPort (i), &controls[i]);
        }
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            in[c].assign (256, 0.25f);
            out[c].assign (256, 0.0f);
            descriptor.connect_port (handle, Lv2Ports::firstAudioInput + c, in[c].data());
            descriptor.connect_port (handle, Lv2Ports::firstAudioOutput + c, out[c].data());
        }
        descriptor.activate (handle);
    }

    ~Lv2Instance()
    {
        descriptor.deactivate (handle);
        descriptor.cleanup (handle);
    }

    void run() { descriptor.run (handle, 256); }

    const LV2_State_Interface& state() const
    {
        return *static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
    }
};

// A host's store of an instance's state: each property by its key.
struct SavedState
{
    std::map<std::uint32_t, std::pair<std::uint32_t, std::string>> properties;
};

SavedState saveOf (Lv2Instance& instance)
{
    SavedState saved;
    instance.state().save (
        instance.handle,
        [] (LV2_State_Handle h, std::uint32_t key, const void* v, std::size_t size, std::uint32_t type, std::uint32_t)
        {
            static_cast<SavedState*> (h)->properties[key] = {type, std::string (static_cast<const char*> (v), size)};
            return LV2_STATE_SUCCESS;
        },
        &saved,
        0,
        nullptr);
    return saved;
}

LV2_State_Status restoreInto (Lv2Instance& instance, const SavedState& saved)
{
    return instance.state().restore (
        instance.handle,
        [] (LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags)
            -> const void*
        {
            const auto& all = static_cast<const SavedState*> (h)->properties;
            const auto found = all.find (key);
            if (found == all.end())
                return nullptr;
            *size = found->second.second.size(), *type = found->second.first, *flags = 0;
            return found->second.second.data();
        },
        const_cast<SavedState*> (&saved),
        0,
        nullptr);
}

// A state as today's LV2 saves it: the oversampling factor alone; and one as the LV2
// with JUCE inside saved it, the processor's tree as text, FM at `fm`.
SavedState settingsState (UridMap& urids, std::int32_t factor)
{
    SavedState s;
    s.properties[urids ((std::string (PIVOR_LV2_URI) + Lv2Ports::oversamplingKeySuffix).c_str())] = {
        urids (LV2_ATOM__Int), std::string (reinterpret_cast<const char*> (&factor), sizeof factor)};
    return s;
}

SavedState oldState (UridMap& urids, float fm)
{
    ProcessorHarness h;
    h.set (ParameterIds::fm, fm);
    juce::MemoryBlock bytes;
    h.processor.getStateInformation (bytes);
    SavedState s;
    s.properties[urids (PIVOR_LV2_URI ":StateString")] = {urids (LV2_ATOM__String),
                                                          StateText::encode (bytes.getData(), bytes.getSize()) + '\0'};
    return s;
}
} // namespace

TEST (HostThreads, StatesRestoredIntoTheLv2FromTheHostsThreadBesideAndBetweenRuns)
{
    // Hosts restore on a thread of their own (a preset browser, undo), some while the
    // audio runs, some between runs: states that change the oversampling (and so the
    // latency), and states of the builds with JUCE inside, whose parameters the runs
    // take up.
    UridMap urids;
    const LV2_Feature* features[] = {&urids.feature, nullptr};
    Lv2Instance instance (features);
    const SavedState states[] = {
        settingsState (urids, 8), oldState (urids, 9.0f), settingsState (urids, 1), oldState (urids, 3.0f)};

    std::atomic<bool> stop {false}, paused {false}, finite {true};
    std::atomic<long> runs {0};
    std::thread audio (
        [&]
        {
            while (!stop)
            {
                if (paused)
                {
                    std::this_thread::yield();
                    continue;
                }
                instance.run();
                for (const auto& channel : instance.out)
                    for (float y : channel)
                        finite = finite && std::isfinite (y);
                ++runs;
            }
        });

    long restores = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * secondsToRun();
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        // Beside the runs, then between them.
        paused = restores % 8 >= 4;
        if (paused)
            juce::Thread::sleep (1);
        EXPECT_EQ (restoreInto (instance, states[restores % 4]), LV2_STATE_SUCCESS);
        ++restores;
        juce::Thread::sleep (restores % 3 == 0 ? 20 : 1);
    }
    stop = true;
    audio.join();
    EXPECT_TRUE (finite);
    EXPECT_GT (runs.load(), 10);
    std::printf ("%ld runs, %ld restores\n", runs.load(), restores);
}

TEST (HostThreads, Lv2EditorsOpenAndCloseAndInstancesComeAndGoWhileAutomationRuns)
{
    // A host's threads around the LV2 plug-in: one instance runs on the audio thread
    // with Drive's port moving on every run, while this thread, the host's UI thread,
    // opens and closes its editor with idle calls in between (JUCE starting and
    // shutting down with each), and makes two further instances, saving the state of
    // one and restoring it into the other, and destroys them.
    UridMap urids;
    const LV2_Feature* features[] = {&urids.feature, nullptr};
    Lv2Instance automated (features);

    std::atomic<bool> stop {false};
    std::atomic<long> runs {0};
    std::thread audio (
        [&]
        {
            for (long run = 0; !stop; ++run)
            {
                automated.controls[0] = 1.0f + (float) (run % 90) * 0.1f;
                automated.run();
                ++runs;
            }
        });

    HostWindow window (400, 400);
    const auto& uiDescriptor = *lv2ui_descriptor (0);
    const auto& idle = *static_cast<const LV2UI_Idle_Interface*> (uiDescriptor.extension_data (LV2_UI__idleInterface));
    const LV2_Feature parent {LV2_UI__parent, window.handle()};
    const LV2_Feature* uiFeatures[] = {&urids.feature, &parent, nullptr};
    const auto write = [] (LV2UI_Controller, std::uint32_t, std::uint32_t, std::uint32_t, const void*) {};

    long editors = 0, instances = 0;
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * secondsToRun();
    // For the time given, and three editors at least however slow the build.
    while (juce::Time::getMillisecondCounterHiRes() < end || editors < 3)
    {
        LV2UI_Widget widget = nullptr;
        auto* ui =
            uiDescriptor.instantiate (&uiDescriptor, PIVOR_LV2_URI, "/unused", write, nullptr, &widget, uiFeatures);
        ASSERT_NE (ui, nullptr);
        for (int i = 0; i < 5; ++i)
        {
            idle.idle (ui);
            juce::Thread::sleep (2);
        }
        uiDescriptor.cleanup (ui);
        ++editors;

        // Two more instances, one's state restored into the other.
        SavedState saved;
        {
            Lv2Instance first (features);
            EXPECT_EQ (restoreInto (first, settingsState (urids, 4)), LV2_STATE_SUCCESS);
            first.run();
            saved = saveOf (first);
        }
        {
            Lv2Instance second (features);
            EXPECT_EQ (restoreInto (second, saved), LV2_STATE_SUCCESS);
            second.run();
        }
        instances += 2;
    }

    stop = true;
    audio.join();
    EXPECT_GT (runs.load(), 10);
    EXPECT_GT (editors, 2);
    std::printf (
        "%ld runs, %ld editors opened and closed, %ld instances made and destroyed\n", runs.load(), editors, instances);
}
