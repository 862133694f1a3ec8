// The LV2 plug-in driven through its C entry points, as a host drives it: control
// ports, runs of any length, the state extension, and the editor as an LV2 UI.

#include "../AllocationCounter.h"
#include "../EditorAccess.h"
#include "../MessagePump.h"
#include "../Reference.h"
#include "../Snapped.h"
#include "../WavFiles.h"
#include "HostWindow.h"
#include "lv2/Lv2Plugin.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <thread>

namespace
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

struct UridMap
{
    std::vector<std::string> uris;
    LV2_URID_Map map {this,
                      [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
                      {
                          auto& all = static_cast<UridMap*> (h)->uris;
                          for (std::size_t i = 0; i < all.size(); ++i)
                              if (all[i] == uri)
                                  return (LV2_URID) i + 1;
                          all.push_back (uri);
                          return (LV2_URID) all.size();
                      }};
    LV2_Feature feature {LV2_URID__map, &map};
    LV2_URID operator() (const char* uri) { return map.map (this, uri); }
};

// One map for the whole process, as a host has.
UridMap urids;

// One plug-in instance with its ports connected to buffers of the host's.
struct Lv2Host
{
    const LV2_Feature* features[2] = {&urids.feature, nullptr};
    const LV2_Descriptor& descriptor = *lv2_descriptor (0);
    LV2_Handle instance = descriptor.instantiate (&descriptor, sampleRate, "/unused", features);
    // The host's port values, at the defaults as a host takes them from the metadata.
    std::array<float, numParameters> controls;
    std::array<std::vector<float>, 2> in, out;

    Lv2Host()
    {
        for (std::size_t i = 0; i < numParameters; ++i)
        {
            controls[i] = parameterTable[i].defaultValue;
            descriptor.connect_port (instance, Lv2Ports::controlPort (i), &controls[i]);
        }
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

struct Setting
{
    float drive, input, output, fm, algo;
};
} // namespace

TEST (Lv2Plugin, EachRunIsOneBlockWithTheHostsControlValues)
{
    // Block lengths a host may send, from a single frame up, in place or not; each
    // run moves the knobs one smoothing step, whatever its length.
    const int lengths[] = {1, 64, 1000, 37, 4096, 3};
    const Setting settings[] = {
        {1.0f, 0.88f, 1.0f, 1.0f, 0.0f},   // the defaults
        {3.3f, 1.2f, 0.8f, 5.5f, 1.0f},    // algorithm 2, values that snap in float
        {10.0f, 1.75f, 1.0f, 18.0f, 0.0f}, // the extremes
        {2.5f, 0.5f, 0.3f, 4.0f, 0.4f},    // a host's Algo between 0 and 1 selects algorithm 2
    };
    const auto signal = testSignal (2, 60 * 4096);

    for (bool inPlace : {false, true})
        for (const auto& s : settings)
        {
            Lv2Host host;
            host.controls = {s.drive, s.input, s.output, s.fm, s.algo, 0.0f};
            const float d = snapped (1.0f, 10.0f, s.drive), a = snapped (0.0f, 1.75f, s.input);
            const float o = snapped (0.0f, 1.0f, s.output), f = snapped (1.0f, 18.0f, s.fm);

            int start = 0;
            for (int run = 1; run <= rampSteps + 6; ++run)
            {
                const int length = lengths[(std::size_t) run % std::size (lengths)];
                host.run (signal, start, length, inPlace);
                const auto ramped = [run] (float v) { return rampedValue (v, run, rampSteps); };
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < length; ++n)
                    {
                        const float expected = reference (signal.getSample (c, start + n),
                                                          ramped (d),
                                                          ramped (a),
                                                          ramped (o),
                                                          ramped (f),
                                                          s.algo > 0.0f);
                        ASSERT_NEAR (host.out[(std::size_t) c][(std::size_t) n], expected, scalarTolerance)
                            << "drive " << s.drive << " run " << run << " channel " << c << " frame " << n
                            << (inPlace ? " in place" : "");
                    }
                start += length;
            }
        }
}

TEST (Lv2Plugin, BypassPortPassesAudioBitForBit)
{
    const auto signal = testSignal (2, 4096);
    for (bool inPlace : {false, true})
    {
        Lv2Host host;
        host.controls[bypass] = 1.0f;
        host.controls[drive] = 8.0f;
        for (int run = 0; run < 4; ++run)
        {
            host.run (signal, run * 1024, 1024, inPlace);
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (memcmp (host.out[(std::size_t) c].data(),
                                   signal.getReadPointer (c, run * 1024),
                                   1024 * sizeof (float)),
                           0)
                    << "run " << run << " channel " << c;
        }
    }
}

TEST (Lv2Plugin, AControlIsTakenWhenItChangesAndOnlyThen)
{
    const auto silence = juce::AudioBuffer<float> (2, 64);
    Lv2Host host;
    host.controls[fm] = 5.0f;
    host.run (silence, 0, 64, false);
    EXPECT_FLOAT_EQ (host.parameter (fm), 5.0f) << "the first run takes every port";

    // The editor moves FM; until the host writes the new value to its port, the
    // port's older value must not undo the editor's.
    setPlainValue (host.plugin().getParameter (fm), 12.0f);
    host.run (silence, 0, 64, false);
    EXPECT_FLOAT_EQ (host.parameter (fm), 12.0f);

    host.controls[fm] = 7.0f;
    host.run (silence, 0, 64, false);
    EXPECT_FLOAT_EQ (host.parameter (fm), 7.0f);

    // A port holding something that is not a number is left untaken.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        host.controls[drive] = bad;
        host.run (silence, 0, 64, false);
        EXPECT_FLOAT_EQ (host.parameter (drive), 1.0f);
    }

    // Out-of-range values are held to the parameter's range.
    host.controls[input] = 9.0f;
    host.run (silence, 0, 64, false);
    EXPECT_FLOAT_EQ (host.parameter (input), 1.75f);
}

TEST (Lv2Plugin, RunMakesNoHeapAllocation)
{
    const auto signal = testSignal (2, 8192);
    Lv2Host host;
    for (auto& channel : host.in)
        channel.resize (8192);
    for (auto& channel : host.out)
        channel.resize (8192);

    for (int run = 0; run < 60; ++run)
    {
        const int length = 1 + (run * 997) % 8192;
        host.controls[drive] = 1.0f + (float) (run % 9);
        host.controls[algo] = (float) (run % 2);
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            std::copy_n (signal.getReadPointer ((int) c), length, host.in[c].data());
            host.descriptor.connect_port (host.instance, Lv2Ports::firstAudioInput + c, host.in[c].data());
            host.descriptor.connect_port (host.instance, Lv2Ports::firstAudioOutput + c, host.out[c].data());
        }

        ScopedAllocationCounter counter;
        host.descriptor.run (host.instance, (std::uint32_t) length);
        ASSERT_EQ (counter.count(), 0) << "run " << run << " of " << length << " frames";
    }
}

namespace
{
struct StoredProperty
{
    std::uint32_t key = 0, type = 0, flags = 0;
    std::string value;
};

LV2_State_Status storeInto (
    LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type, std::uint32_t flags)
{
    auto& stored = *static_cast<StoredProperty*> (h);
    stored = {key, type, flags, std::string (static_cast<const char*> (value), size)};
    return LV2_STATE_SUCCESS;
}

const void*
retrieveFrom (LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags)
{
    const auto& stored = *static_cast<const StoredProperty*> (h);
    if (key != stored.key)
        return nullptr;
    *size = stored.value.size();
    *type = stored.type;
    *flags = stored.flags;
    return stored.value.data();
}
} // namespace

TEST (Lv2Plugin, StateHoldsTheProcessorsOwnBytesAndRestoresThem)
{
    Lv2Host original;
    original.controls = {7.25f, 1.22f, 0.7f, 12.8f, 1.0f, 0.0f};
    original.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);

    const auto& state = *static_cast<const LV2_State_Interface*> (original.extension (LV2_STATE__interface));
    StoredProperty stored;
    ASSERT_EQ (state.save (original.instance, storeInto, &stored, 0, nullptr), LV2_STATE_SUCCESS);

    // The key and form that sessions saved by earlier builds hold: the processor's own
    // bytes as JUCE base-64 text.
    EXPECT_EQ (urids.uris[stored.key - 1], PIVOR_LV2_URI ":StateString");
    EXPECT_EQ (stored.type, urids (LV2_ATOM__String));
    EXPECT_EQ (stored.flags, (std::uint32_t) (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
    juce::MemoryBlock decoded, own;
    ASSERT_TRUE (decoded.fromBase64Encoding (juce::String (stored.value.c_str())));
    original.plugin().getProcessor().getStateInformation (own);
    EXPECT_EQ (decoded, own);

    Lv2Host restored;
    ASSERT_EQ (state.restore (restored.instance, retrieveFrom, &stored, 0, nullptr), LV2_STATE_SUCCESS);
    for (int c = drive; c <= bypass; ++c)
        EXPECT_FLOAT_EQ (restored.parameter ((Control) c), original.parameter ((Control) c))
            << parameterTable[(std::size_t) c].id;

    // What is not a state of ours changes nothing, and says so.
    struct BadCase
    {
        const char* what;
        StoredProperty property;
        LV2_State_Status status;
    };
    const BadCase bad[] = {
        {"no property", {urids ("urn:other"), urids (LV2_ATOM__String), 0, "x"}, LV2_STATE_ERR_NO_PROPERTY},
        {"not text", {stored.key, urids (LV2_ATOM__Int), 0, stored.value}, LV2_STATE_ERR_BAD_TYPE},
        {"not base 64", {stored.key, stored.type, 0, std::string ("no base 64 here", 16)}, LV2_STATE_ERR_UNKNOWN},
    };
    for (const auto& c : bad)
    {
        Lv2Host fresh;
        fresh.controls[fm] = 3.0f;
        fresh.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);
        EXPECT_EQ (state.restore (fresh.instance, retrieveFrom, const_cast<StoredProperty*> (&c.property), 0, nullptr),
                   c.status)
            << c.what;
        EXPECT_FLOAT_EQ (fresh.parameter (fm), 3.0f) << c.what;
    }
}

namespace
{
// What a host's UI side records of the editor: port writes and touch gestures.
struct UiHost
{
    struct Write
    {
        std::uint32_t port;
        float value;
    };
    std::vector<Write> writes;
    std::vector<std::pair<std::uint32_t, bool>> touches;
    juce::Point<int> requestedSize;

    LV2UI_Touch touch {this, [] (LV2UI_Feature_Handle h, std::uint32_t port, bool grabbed) {
                           static_cast<UiHost*> (h)->touches.emplace_back (port, grabbed);
                       }};
    LV2UI_Resize resize {this,
                         [] (LV2UI_Feature_Handle h, int w, int height)
                         {
                             static_cast<UiHost*> (h)->requestedSize = {w, height};
                             return 0;
                         }};

    static void
    write (LV2UI_Controller c, std::uint32_t port, std::uint32_t size, std::uint32_t protocol, const void* data)
    {
        ASSERT_EQ (size, sizeof (float));
        ASSERT_EQ (protocol, 0u);
        static_cast<UiHost*> (c)->writes.push_back ({port, *static_cast<const float*> (data)});
    }
};
} // namespace

TEST (Lv2Ui, TheEditorWritesPortsInGesturesAndFollowsTheHostsPorts)
{
    Lv2Host host;
    UiHost uiHost;

    // The host's window that the editor is embedded in.
    HostWindow hostWindow (400, 400);

    const LV2_Feature instanceAccess {LV2_INSTANCE_ACCESS_URI, host.instance};
    const LV2_Feature parent {LV2_UI__parent, hostWindow.handle()};
    const LV2_Feature touch {LV2_UI__touch, &uiHost.touch};
    const LV2_Feature resize {LV2_UI__resize, &uiHost.resize};
    const LV2_Feature* features[] = {&urids.feature, &instanceAccess, &parent, &touch, &resize, nullptr};

    const auto& descriptor = *lv2ui_descriptor (0);
    EXPECT_STREQ (descriptor.URI, PIVOR_LV2_URI ":UI");
    LV2UI_Widget widget = nullptr;
    auto ui = descriptor.instantiate (&descriptor, PIVOR_LV2_URI, "/unused", UiHost::write, &uiHost, &widget, features);
    ASSERT_NE (ui, nullptr);
    EXPECT_NE (widget, nullptr);
    EXPECT_EQ (uiHost.requestedSize, juce::Point<int> (400, 400));
    const auto& idle = *static_cast<const LV2UI_Idle_Interface*> (descriptor.extension_data (LV2_UI__idleInterface));

    auto* editor = dynamic_cast<TonvakAudioProcessorEditor*> (host.plugin().getProcessor().getActiveEditor());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isOnDesktop());

    // The user turns FM and clicks Algo on: the host hears the new values on their
    // ports, and the click comes as a touch gesture around its value.
    EditorTestAccess::fmKnob (*editor).setValue (12.0, juce::sendNotificationSync);
    EditorTestAccess::algoToggle (*editor).setToggleState (true, juce::sendNotificationSync);
    ASSERT_EQ (uiHost.writes.size(), 2u);
    EXPECT_EQ (uiHost.writes[0].port, Lv2Ports::controlPort (fm));
    EXPECT_FLOAT_EQ (uiHost.writes[0].value, 12.0f);
    EXPECT_EQ (uiHost.writes[1].port, Lv2Ports::controlPort (algo));
    EXPECT_FLOAT_EQ (uiHost.writes[1].value, 1.0f);
    const auto algoPort = Lv2Ports::controlPort (algo);
    const decltype (uiHost.touches) gesture {{algoPort, true}, {algoPort, false}};
    EXPECT_EQ (uiHost.touches, gesture);

    // Automation: the host moves Drive's port and runs the plug-in on its audio thread;
    // the knob follows at the next idle call, and nothing is echoed back to the host.
    uiHost.writes.clear();
    host.controls[drive] = 7.5f;
    std::thread audioThread ([&] { host.run (juce::AudioBuffer<float> (2, 64), 0, 64, false); });
    audioThread.join();
    EXPECT_EQ (idle.idle (ui), 0);
    EXPECT_DOUBLE_EQ (EditorTestAccess::driveKnob (*editor).getValue(), (double) snapped (1.0f, 10.0f, 7.5f));
    EXPECT_TRUE (uiHost.writes.empty());

    descriptor.cleanup (ui);
    EXPECT_EQ (host.plugin().getProcessor().getActiveEditor(), nullptr);
}
