// The LV2 plug-in's sound driven through its C entry points, as a host drives it:
// control ports, runs of any length, the settings' messages, the state extension, the
// latency and notification ports; and side by side with the processor.

#include "Lv2TestHost.h"
#include "helpers/AllocationCounter.h"
#include "helpers/ProcessorHarness.h"
#include "helpers/Reference.h"
#include "helpers/Snapped.h"
#include "helpers/WavFiles.h"
#include "lv2/StateText.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <map>
#include <numeric>

using namespace Lv2Test;

namespace
{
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

TEST (Lv2Plugin, EveryRunPlaysTheHostsPortsAsTheProcessorPlaysItsParameters)
{
    const auto silence = juce::AudioBuffer<float> (2, 64);
    Lv2Host host;
    host.controls[fm] = 5.0f;
    host.controls[input] = 1.2f;
    host.run (silence, 0, 64, false);
    EXPECT_EQ (host.value (fm), 5.0f);
    ProcessorHarness processor;
    processor.set (ParameterIds::input, 1.2f);
    EXPECT_EQ (host.value (input), processor.get (ParameterIds::input))
        << "snapped in float, as the processor snaps it";

    // A port holding something that is not a number is left untaken.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        host.controls[drive] = bad;
        host.run (silence, 0, 64, false);
        EXPECT_EQ (host.value (drive), 1.0f);
    }

    // Out-of-range values are held to the parameter's range.
    host.controls[input] = 9.0f;
    host.run (silence, 0, 64, false);
    EXPECT_EQ (host.value (input), 1.75f);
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
        // A setting from the host's generic view now and then, which the run takes and
        // reports back.
        if (run % 5 == 0)
            host.set (Lv2Ports::oversamplingSetting, Oversampling::factors[(std::size_t) run % 7]);
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            std::copy_n (signal.getReadPointer ((int) c), length, host.in[c].data());
            host.descriptor.connect_port (host.instance, Lv2Ports::firstAudioInput + c, host.in[c].data());
            host.descriptor.connect_port (host.instance, Lv2Ports::firstAudioOutput + c, host.out[c].data());
        }

        host.notify.offer (1024);
        ScopedAllocationCounter counter;
        host.descriptor.run (host.instance, (std::uint32_t) length);
        ASSERT_EQ (counter.count(), 0) << "run " << run << " of " << length << " frames";
        host.control.clear();
    }
}

namespace
{
// A host's store of an instance's state: each property by its key.
struct StoredState
{
    struct Property
    {
        std::uint32_t type = 0, flags = 0;
        std::string value;
    };
    std::map<std::uint32_t, Property> properties;

    void put (const char* uri, std::uint32_t type, std::string value)
    {
        properties[urids (uri)] = {type, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, std::move (value)};
    }
    void putInt (const std::string& uri, std::int32_t value)
    {
        put (uri.c_str(), urids (LV2_ATOM__Int), std::string (reinterpret_cast<const char*> (&value), sizeof value));
    }
    // The processor's tree as text, as the builds with JUCE inside saved it.
    void putText (const std::string& text)
    {
        put (PIVOR_LV2_URI ":StateString", urids (LV2_ATOM__String), text + '\0');
    }
};

LV2_State_Status storeInto (
    LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type, std::uint32_t flags)
{
    static_cast<StoredState*> (h)->properties[key] = {
        type, flags, std::string (static_cast<const char*> (value), size)};
    return LV2_STATE_SUCCESS;
}

const void*
retrieveFrom (LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type, std::uint32_t* flags)
{
    const auto& all = static_cast<const StoredState*> (h)->properties;
    const auto found = all.find (key);
    if (found == all.end())
        return nullptr;
    *size = found->second.value.size();
    *type = found->second.type;
    *flags = found->second.flags;
    return found->second.value.data();
}

const LV2_State_Interface& stateInterfaceOf (Lv2Host& host)
{
    return *static_cast<const LV2_State_Interface*> (host.extension (LV2_STATE__interface));
}

StoredState saveOf (Lv2Host& host)
{
    StoredState stored;
    EXPECT_EQ (stateInterfaceOf (host).save (host.instance, storeInto, &stored, 0, nullptr), LV2_STATE_SUCCESS);
    return stored;
}

LV2_State_Status restoreInto (Lv2Host& host, const StoredState& stored)
{
    return stateInterfaceOf (host).restore (
        host.instance, retrieveFrom, const_cast<StoredState*> (&stored), 0, nullptr);
}

const std::string uri = PIVOR_LV2_URI;

// The text that a session saved by the LV2 with JUCE inside holds (tests/data/
// lv2-sessions), as lilv wrote it into the session's state.ttl.
std::string oldSessionText (const char* folder)
{
    const auto ttl = juce::File (PIVOR_TEST_DATA "/lv2-sessions").getChildFile (folder).getChildFile ("state.ttl");
    const auto text = ttl.loadFileAsString();
    const auto start = text.fromFirstOccurrenceOf (":StateString> \"", false, false);
    return start.upToFirstOccurrenceOf ("\"", false, false).toStdString();
}

// Runs 40 blocks, well past the knobs' ramp, and checks that the last one played the
// given values.
void expectPlays (Lv2Host& host, const std::array<float, numParameters>& v, const std::string& what)
{
    constexpr int length = 64, runs = 40;
    const auto signal = testSignal (2, length * runs);
    for (int run = 0; run < runs; ++run)
        host.run (signal, run * length, length, false);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < length; ++n)
        {
            const float x = signal.getSample (c, (runs - 1) * length + n);
            const float expected =
                v[bypass] > 0.5f ? x : reference (x, v[drive], v[input], v[output], v[fm], v[algo] > 0.0f);
            ASSERT_NEAR (host.out[(std::size_t) c][(std::size_t) n], expected, scalarTolerance)
                << what << ": channel " << c << " frame " << n;
        }
}

std::array<float, numParameters> playing (const std::array<float, numParameters>& values)
{
    auto played = values;
    for (std::size_t i = 0; i < numParameters; ++i)
        played[i] = playedValue (parameterTable[i], values[i]);
    return played;
}
} // namespace

TEST (Lv2Plugin, TheStateHoldsTheSettingsThatNoPortHolds)
{
    Lv2Host original;
    original.controls = {7.25f, 1.22f, 0.7f, 12.8f, 1.0f, 0.0f};
    original.set (Lv2Ports::oversamplingSetting, 8);
    original.set (Lv2Ports::filtersSetting, Lv2Ports::lowLatencyFilters);
    original.set (Lv2Ports::renderingSetting, 32);
    original.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);

    // Three integers, under the keys the presets use; the parameters are the host's
    // ports' to keep.
    const auto stored = saveOf (original);
    ASSERT_EQ (stored.properties.size(), 3u);
    const std::pair<const char*, std::int32_t> expected[] = {
        {Lv2Ports::oversamplingKeySuffix, 8}, {Lv2Ports::filtersKeySuffix, 1}, {Lv2Ports::renderingKeySuffix, 32}};
    for (const auto& [suffix, value] : expected)
    {
        const auto& property = stored.properties.at (urids ((uri + suffix).c_str()));
        EXPECT_EQ (property.type, urids (LV2_ATOM__Int)) << suffix;
        EXPECT_EQ (property.flags, (std::uint32_t) (LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE)) << suffix;
        ASSERT_EQ (property.value.size(), sizeof (std::int32_t)) << suffix;
        EXPECT_EQ (*reinterpret_cast<const std::int32_t*> (property.value.data()), value) << suffix;
    }

    Lv2Host restored;
    ASSERT_EQ (restoreInto (restored, stored), LV2_STATE_SUCCESS);
    EXPECT_EQ (restored.sound().oversampling(), 8);
    EXPECT_EQ (restored.sound().filters(), Oversampling::FilterKind::lowLatency);
    EXPECT_EQ (restored.sound().renderingOversampling(), 32);
    restored.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);
    EXPECT_EQ (restored.latency, (float) Oversampling::latencyOf (8, Oversampling::FilterKind::lowLatency));
    EXPECT_EQ (restored.reported (Lv2Ports::oversamplingSetting), 8) << "a restore is reported";
    EXPECT_EQ (restored.stateChanges, 0) << "a restore is the host's own";

    // Settings not on offer (a damaged or a future state) mean the defaults; a Long is
    // taken as an Int; a state with none of ours is no state of ours.
    StoredState odd;
    odd.putInt (uri + Lv2Ports::oversamplingKeySuffix, 3);
    const std::int64_t rendering = 64;
    odd.put ((uri + Lv2Ports::renderingKeySuffix).c_str(),
             urids (LV2_ATOM__Long),
             std::string (reinterpret_cast<const char*> (&rendering), sizeof rendering));
    ASSERT_EQ (restoreInto (restored, odd), LV2_STATE_SUCCESS);
    EXPECT_EQ (restored.sound().oversampling(), 1);
    EXPECT_EQ (restored.sound().filters(), Oversampling::FilterKind::lowLatency)
        << "what the state does not hold stays";
    EXPECT_EQ (restored.sound().renderingOversampling(), 64);
    EXPECT_EQ (restoreInto (restored, StoredState {}), LV2_STATE_ERR_NO_PROPERTY);
}

TEST (Lv2Plugin, StatesSavedByTheBuildsWithJuceInsideRestoreEverythingTheyHold)
{
    struct Session
    {
        const char* folder;
        std::array<float, numParameters> values;
        int factor;
        Oversampling::FilterKind kind;
        int rendering;
    };
    using Oversampling::FilterKind;
    const Session sessions[] = {
        {"lv2-session-8x-low-latency.lv2", {6.5f, 1.2f, 0.7f, 9.3f, 1.0f, 0.0f}, 8, FilterKind::lowLatency, 32},
        {"lv2-session-defaults.lv2", {1.0f, 0.88f, 1.0f, 1.0f, 0.0f, 0.0f}, 1, FilterKind::linearPhase, 1},
        {"lv2-session-64x-bypassed.lv2", {3.0f, 0.5f, 0.9f, 12.0f, 0.0f, 1.0f}, 64, FilterKind::linearPhase, 1},
    };
    for (const auto& session : sessions)
    {
        // As a host that kept no ports of its own restores it: the state's values play.
        StoredState old;
        old.putText (oldSessionText (session.folder));
        Lv2Host host;
        ASSERT_EQ (restoreInto (host, old), LV2_STATE_SUCCESS) << session.folder;
        EXPECT_EQ (host.sound().oversampling(), session.factor) << session.folder;
        EXPECT_EQ (host.sound().filters(), session.kind) << session.folder;
        EXPECT_EQ (host.sound().renderingOversampling(), session.rendering) << session.folder;
        host.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);
        for (std::size_t i = 0; i < numParameters; ++i)
            EXPECT_EQ (host.sound().value (i), playedValue (parameterTable[i], session.values[i]))
                << session.folder << ": " << parameterTable[i].id;
        EXPECT_EQ (host.latency, (float) Oversampling::latencyOf (session.factor, session.kind)) << session.folder;

        // Saved again, it is a state of today's: the settings alone.
        const auto again = saveOf (host);
        Lv2Host reopened;
        reopened.controls = session.values; // the host's ports, as it saved them
        ASSERT_EQ (restoreInto (reopened, again), LV2_STATE_SUCCESS);
        EXPECT_EQ (reopened.sound().oversampling(), session.factor) << session.folder;
        EXPECT_EQ (reopened.sound().renderingOversampling(), session.rendering) << session.folder;
    }

    // What is not a state of ours changes nothing, and says so.
    const auto text = oldSessionText ("lv2-session-8x-low-latency.lv2");
    const auto cutShort = text.substr (0, text.size() / 2);
    struct BadCase
    {
        const char* what;
        std::string text;
    };
    // Texts whose count lies: JUCE's own reader would reserve what they claim (a
    // negative count wraps to 16 exabytes) and throw, or reserve 2 GB and go on.
    const BadCase bad[] = {
        {"not base 64", std::string ("no base 64 here", 16)},
        {"base 64, not a state", juce::MemoryBlock ("not a tree", 10).toBase64Encoding().toStdString()},
        {"a negative count", "-1.AAAA"},
        {"4 GB claimed", "4000000000.AAAA"},
        {"more than any size", "99999999999999999999.AAAA"},
        {"2 GB claimed", "2147483647.AAAA"},
        {"more bytes claimed than there are", std::to_string (text.size()) + ".AAAA"},
        {"cut short", cutShort},
        {"no count", text.substr (text.find ('.'))},
        {"a count with a sign", "+" + text},
        {"no dot", "12"},
        {"empty", ""},
    };
    for (const auto& c : bad)
    {
        Lv2Host fresh;
        fresh.controls[fm] = 3.0f;
        fresh.set (Lv2Ports::oversamplingSetting, 4);
        fresh.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);
        StoredState damaged;
        damaged.putText (c.text);
        EXPECT_EQ (restoreInto (fresh, damaged), LV2_STATE_ERR_UNKNOWN) << c.what;
        fresh.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);
        EXPECT_EQ (fresh.value (fm), 3.0f) << c.what;
        EXPECT_EQ (fresh.sound().oversampling(), 4) << c.what;
    }
    StoredState notText;
    notText.put (PIVOR_LV2_URI ":StateString", urids (LV2_ATOM__Int), text);
    Lv2Host other;
    EXPECT_EQ (restoreInto (other, notText), LV2_STATE_ERR_BAD_TYPE);
}

TEST (Lv2Plugin, TheStatesTextIsJucesBase64ReadAndWrittenAlike)
{
    // Sessions hold what JUCE's MemoryBlock wrote; both ways the text and the bytes
    // must be JUCE's, for every length (each leaves the last character part-filled
    // differently) and for bytes of every value.
    juce::Random random (36);
    for (int size = 0; size < 300; size += size < 20 ? 1 : 37)
    {
        juce::MemoryBlock bytes ((size_t) size);
        for (int i = 0; i < size; ++i)
            static_cast<std::uint8_t*> (bytes.getData())[i] = (std::uint8_t) random.nextInt (256);
        const auto juceText = bytes.toBase64Encoding();
        EXPECT_EQ (StateText::encode (bytes.getData(), bytes.getSize()), juceText.toStdString()) << size;
        const auto decoded = StateText::decode (juceText.toRawUTF8(), juceText.getNumBytesAsUTF8());
        ASSERT_TRUE (decoded.has_value()) << size;
        const auto* first = static_cast<const std::uint8_t*> (bytes.getData());
        EXPECT_EQ (*decoded, std::vector<std::uint8_t> (first, first + bytes.getSize())) << size;

        // Line breaks and spaces within the characters are skipped, as JUCE skips them.
        auto broken = juceText;
        for (int at = broken.indexOf (".") + 5; at < broken.length(); at += 7)
            broken = broken.substring (0, at) + "\n " + broken.substring (at);
        const auto fromBroken = StateText::decode (broken.toRawUTF8(), broken.getNumBytesAsUTF8());
        ASSERT_TRUE (fromBroken.has_value()) << size;
        EXPECT_EQ (*fromBroken, *decoded) << size;
    }
}

TEST (Lv2Plugin, WithoutAUriMapItPlaysWithNoStateAndNoNotifications)
{
    // ecasound and lv2proc offer no urid:map.
    const auto& descriptor = *lv2_descriptor (0);
    const LV2_Feature* none[] = {nullptr};
    for (const LV2_Feature* const* features : std::initializer_list<const LV2_Feature* const*> {none, nullptr})
    {
        auto* instance = descriptor.instantiate (&descriptor, sampleRate, "/unused", features);
        ASSERT_NE (instance, nullptr);
        std::array<float, numParameters> controls {4.0f, 0.88f, 1.0f, 3.0f, 0.0f, 0.0f};
        for (std::size_t i = 0; i < numParameters; ++i)
            descriptor.connect_port (instance, Lv2Ports::controlPort (i), &controls[i]);
        Sequence notify, control;
        notify.offer (256);
        control.clear();
        descriptor.connect_port (instance, Lv2Ports::notify, notify.get());
        descriptor.connect_port (instance, Lv2Ports::control, control.get());
        const auto signal = testSignal (2, 64 * 30);
        std::array<std::vector<float>, 2> in, out;
        descriptor.activate (instance);
        for (int run = 0; run < 30; ++run)
        {
            for (std::uint32_t c = 0; c < 2; ++c)
            {
                in[c].assign (signal.getReadPointer ((int) c, run * 64),
                              signal.getReadPointer ((int) c, run * 64) + 64);
                out[c].assign (64, 0.0f);
                descriptor.connect_port (instance, Lv2Ports::firstAudioInput + c, in[c].data());
                descriptor.connect_port (instance, Lv2Ports::firstAudioOutput + c, out[c].data());
            }
            descriptor.run (instance, 64);
        }
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 64; ++n)
                ASSERT_NEAR (out[(std::size_t) c][(std::size_t) n],
                             reference (in[(std::size_t) c][(std::size_t) n], 4.0f, 0.88f, 1.0f, 3.0f, false),
                             scalarTolerance);
        // Nothing was written to the notification port, which needs URIDs to type it.
        EXPECT_EQ (notify.get()->atom.type, 0u);

        const auto& state = *static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
        StoredState stored;
        EXPECT_EQ (state.save (instance, storeInto, &stored, 0, nullptr), LV2_STATE_ERR_NO_FEATURE);
        EXPECT_EQ (state.restore (instance, retrieveFrom, &stored, 0, nullptr), LV2_STATE_ERR_NO_FEATURE);
        descriptor.deactivate (instance);
        descriptor.cleanup (instance);
    }

    // And a rate that is no rate makes no instance.
    for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), 1.0e300})
        EXPECT_EQ (descriptor.instantiate (&descriptor, rate, "/unused", none), nullptr) << rate;
}

TEST (Lv2Plugin, TheEnabledPortIsTheHostsBypassWithACrossfade)
{
    // Ardour's bypass button sets the port designated lv2:enabled to 0 and runs on. The
    // output moves to the input (held back by the latency) over a crossfade, holds it
    // bit for bit, and moves back when the port returns to 1.
    for (int factor : {1, 8})
    {
        Lv2Host host;
        float enabled = 1.0f;
        host.descriptor.connect_port (host.instance, Lv2Ports::enabled, &enabled);
        host.controls[drive] = 3.0f;
        host.set (Lv2Ports::oversamplingSetting, factor);
        constexpr int length = 256, runs = 120, offAt = 40, onAt = 80;
        juce::AudioBuffer<float> signal (2, length * runs);
        for (int n = 0; n < signal.getNumSamples(); ++n)
            for (int c = 0; c < 2; ++c)
                signal.setSample (c, n, (c == 0 ? 0.4f : -0.4f) * std::sin (0.03f * (float) n));
        std::vector<float> out;
        for (int run = 0; run < runs; ++run)
        {
            enabled = run >= offAt && run < onAt ? 0.0f : 1.0f;
            host.run (signal, run * length, length, false);
            out.insert (out.end(), host.out[0].begin(), host.out[0].end());
        }
        const int latency = Oversampling::latencyOf (factor);
        EXPECT_EQ (host.latency, (float) latency);
        float steady = 0.0f, atChanges = 0.0f;
        for (int n = 1; n < (int) out.size(); ++n)
        {
            const float step = std::abs (out[(std::size_t) n] - out[(std::size_t) n - 1]);
            const bool nearChange = std::abs (n - offAt * length) < 600 || std::abs (n - onAt * length) < 600;
            (nearChange ? atChanges : steady) = std::max (nearChange ? atChanges : steady, n > 4000 ? step : 0.0f);
        }
        EXPECT_LE (atChanges, 1.5f * steady) << factor << "x";
        for (int n = offAt * length + 240; n < onAt * length; ++n)
            ASSERT_EQ (out[(std::size_t) n], signal.getSample (0, n - latency)) << factor << "x, sample " << n;
    }
}

TEST (Lv2Plugin, WhatPlaysAfterAnOldStateIsRestoredInEveryOrderOfTheHostsCalls)
{
    // A state of the builds with JUCE inside holds the parameters too. A host keeps
    // its ports' values beside the state, and those win; but where every port holds its
    // default, the host kept none of its own (a session of the build on JUCE's own LV2
    // wrapper, which had no control ports), and the state's values play.
    // What the LV2 with JUCE inside saved (the processor's bytes as text), at Off so
    // that the formula shows what plays.
    StoredState today, wrapper;
    ProcessorHarness saved;
    const std::array<float, numParameters> savedValues {7.0f, 1.2f, 0.7f, 5.0f, 1.0f, 0.0f};
    for (std::size_t i = 0; i < numParameters; ++i)
        saved.set (parameterTable[i].id, savedValues[i]);
    juce::MemoryBlock bytes;
    saved.processor.getStateInformation (bytes);
    today.putText (StateText::encode (bytes.getData(), bytes.getSize()));
    const auto todayValues = playing (savedValues);
    juce::MemoryBlock golden;
    ASSERT_TRUE (juce::File (PIVOR_TEST_DATA "/pivor-0.1.state").loadFileAsData (golden));
    wrapper.putText (golden.toBase64Encoding().toStdString());
    const auto goldenValues = playing ({7.25f, 1.22f, 0.7f, 12.8f, 1.0f, 0.0f});

    std::array<float, numParameters> defaults {}, other {3.0f, 0.5f, 0.9f, 2.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < numParameters; ++i)
        defaults[i] = parameterTable[i].defaultValue;
    const auto otherPlays = playing (other);

    enum Step
    {
        run,
        restore,
        portsToDefaults,
        portsToOther,
        portsToRestored
    };
    struct Order
    {
        const char* what;
        std::vector<Step> steps;
        const StoredState& state;
        const std::array<float, numParameters>& plays;
    };
    const Order orders[] = {
        {"ports at the defaults, restore, run", {portsToDefaults, restore, run}, today, todayValues},
        {"restore, ports set to the defaults, run", {restore, portsToDefaults, run}, today, todayValues},
        {"run, restore, run", {run, restore, run}, today, todayValues},
        {"ports already equal, restore, run", {portsToRestored, restore, run}, today, todayValues},
        {"the JUCE wrapper's session: defaults, restore, run", {portsToDefaults, restore, run}, wrapper, goldenValues},
        {"the JUCE wrapper's session, after a run", {run, restore, run}, wrapper, goldenValues},
        {"ports set to values of the host's, restore, run", {portsToOther, restore, run}, today, otherPlays},
        {"run, restore, ports set to values of the host's, run", {run, restore, portsToOther, run}, today, otherPlays},
    };

    for (const auto& order : orders)
    {
        Lv2Host b;
        for (auto step : order.steps)
            switch (step)
            {
                case run: b.run (juce::AudioBuffer<float> (2, 16), 0, 16, false); break;
                case restore: ASSERT_EQ (restoreInto (b, order.state), LV2_STATE_SUCCESS) << order.what; break;
                case portsToDefaults: b.controls = defaults; break;
                case portsToOther: b.controls = other; break;
                case portsToRestored: b.controls = order.plays; break;
            }
        expectPlays (b, order.plays, order.what);

        // Once the host moves a port, the port wins.
        b.controls[fm] = 9.0f;
        auto moved = order.plays;
        moved[fm] = 9.0f;
        expectPlays (b, moved, std::string (order.what) + ", then FM moved");
    }
}

TEST (Lv2Plugin, TheSettingsAreSetWithPatchSetAndReported)
{
    // As hosts' generic views send them: a value of any number type. A value not on
    // offer changes nothing, and the setting is reported back all the same.
    Lv2Host host;
    const auto silence = juce::AudioBuffer<float> (2, 64);
    host.run (silence, 0, 64, false);
    // The first run after activation reports every setting and the sample rate.
    EXPECT_EQ (host.reported (Lv2Ports::oversamplingSetting), 1);
    EXPECT_EQ (host.reported (Lv2Ports::filtersSetting), 0);
    EXPECT_EQ (host.reported (Lv2Ports::renderingSetting), 1);
    ASSERT_EQ (host.reports.size(), 4u);
    EXPECT_EQ (host.reports.back().kind, Lv2Messages::Message::sampleRate);
    EXPECT_EQ (host.reports.back().value, sampleRate);

    // patch:Set atoms as jalv (a Float), Ardour (an Int) and others write them.
    const auto setting = urids ((uri + Lv2Ports::oversamplingKeySuffix).c_str());
    const auto patchSet = [&] (LV2_URID type, const void* value, std::uint32_t size)
    {
        alignas (8) std::uint8_t atom[128] {};
        auto* object = reinterpret_cast<LV2_Atom_Object*> (atom);
        object->body = {0, urids (LV2_PATCH__Set)};
        auto* p = reinterpret_cast<LV2_Atom_Property_Body*> (object + 1);
        *p = {urids (LV2_PATCH__property), 0, {sizeof (LV2_URID), urids (LV2_ATOM__URID)}};
        std::memcpy (p + 1, &setting, sizeof setting);
        auto* v = reinterpret_cast<LV2_Atom_Property_Body*> (atom + sizeof (LV2_Atom_Object) + 24);
        *v = {urids (LV2_PATCH__value), 0, {size, type}};
        std::memcpy (v + 1, value, size);
        object->atom = {(std::uint32_t) (sizeof (LV2_Atom_Object_Body) + 24 + Lv2Messages::padded (16 + size)),
                        urids (LV2_ATOM__Object)};
        host.control.append (atom, (std::uint32_t) sizeof (LV2_Atom) + object->atom.size);
    };
    const std::int32_t i8 = 8, i3 = 3;
    const std::int64_t l16 = 16;
    const float f32 = 32.0f, fHalf = 2.5f, fNan = std::numeric_limits<float>::quiet_NaN();
    const double d4 = 4.0;
    struct Case
    {
        const char* what;
        std::function<void()> send;
        int plays;
        int stateChanges;
    };
    const Case cases[] = {
        {"an Int", [&] { patchSet (urids (LV2_ATOM__Int), &i8, 4); }, 8, 1},
        {"the same again", [&] { patchSet (urids (LV2_ATOM__Int), &i8, 4); }, 8, 0},
        {"a Long", [&] { patchSet (urids (LV2_ATOM__Long), &l16, 8); }, 16, 1},
        {"a Float", [&] { patchSet (urids (LV2_ATOM__Float), &f32, 4); }, 32, 1},
        {"a Double", [&] { patchSet (urids (LV2_ATOM__Double), &d4, 8); }, 4, 1},
        {"not on offer", [&] { patchSet (urids (LV2_ATOM__Int), &i3, 4); }, 4, 0},
        {"between factors", [&] { patchSet (urids (LV2_ATOM__Float), &fHalf, 4); }, 4, 0},
        {"not a number", [&] { patchSet (urids (LV2_ATOM__Float), &fNan, 4); }, 4, 0},
        {"a String", [&] { patchSet (urids (LV2_ATOM__String), "8\0\0", 4); }, 4, 0},
    };
    for (const auto& c : cases)
    {
        c.send();
        host.run (silence, 0, 64, false);
        EXPECT_EQ (host.sound().oversampling(), c.plays) << c.what;
        EXPECT_EQ (host.stateChanges, c.stateChanges) << c.what;
        if (std::string (c.what) != "a String")
        {
            EXPECT_EQ (host.reported (Lv2Ports::oversamplingSetting), c.plays) << c.what;
        }
    }

    // The filters and the factor while rendering, each only as offered.
    host.set (Lv2Ports::filtersSetting, 1);
    host.set (Lv2Ports::renderingSetting, 8);
    host.set (Lv2Ports::renderingSetting, 64);
    host.run (silence, 0, 64, false);
    EXPECT_EQ (host.sound().filters(), Oversampling::FilterKind::lowLatency);
    EXPECT_EQ (host.sound().renderingOversampling(), 64);
    EXPECT_EQ (host.stateChanges, 1) << "told once a run";

    // patch:Get of everything, or of one setting.
    alignas (8) std::uint8_t get[64];
    host.control.append (get, messages.writeGet (get, sizeof get));
    host.run (silence, 0, 64, false);
    EXPECT_EQ (host.reported (Lv2Ports::oversamplingSetting), 4);
    EXPECT_EQ (host.reported (Lv2Ports::filtersSetting), 1);
    EXPECT_EQ (host.reported (Lv2Ports::renderingSetting), 64);
    host.run (silence, 0, 64, false);
    EXPECT_TRUE (host.reports.empty()) << "nothing to report";
}

TEST (Lv2Plugin, DamagedMessagesOnTheControlPortChangeNothing)
{
    // Whatever bytes the control port's events hold: sizes that run past the sequence
    // or past an object, types and objects of others. Nothing changes and nothing is
    // read outside the sequence the host wrote (the sanitizer build watches). (The
    // sequence's own size is the host's word for how much it holds: nothing can check
    // it.)
    Lv2Host host;
    const auto silence = juce::AudioBuffer<float> (2, 64);
    host.run (silence, 0, 64, false);
    alignas (8) std::uint8_t good[128];
    const auto size = messages.writeSet (good, sizeof good, Lv2Ports::oversamplingSetting, 8);
    ASSERT_GT (size, 0u);

    const auto withEvent = [&] (const std::function<void (LV2_Atom_Object&)>& damage)
    {
        host.control.clear();
        host.control.append (good, size);
        auto* event = reinterpret_cast<LV2_Atom_Event*> (host.control.bytes.data() + sizeof (LV2_Atom_Sequence));
        damage (*reinterpret_cast<LV2_Atom_Object*> (&event->body));
    };
    struct Case
    {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"the event runs past the sequence", [&] { withEvent ([] (LV2_Atom_Object& o) { o.atom.size = 4000; }); }},
        {"a property runs past its object",
         [&]
         {
             withEvent ([] (LV2_Atom_Object& o)
                        { reinterpret_cast<LV2_Atom_Property_Body*> (&o + 1)->value.size = 0x7fffffffu; });
         }},
        {"an object too small for its body", [&] { withEvent ([] (LV2_Atom_Object& o) { o.atom.size = 4; }); }},
        {"not an object", [&] { withEvent ([] (LV2_Atom_Object& o) { o.atom.type = urids (LV2_ATOM__Int); }); }},
        {"another object", [&] { withEvent ([] (LV2_Atom_Object& o) { o.body.otype = urids ("urn:other"); }); }},
        {"a property of another",
         [&]
         {
             withEvent (
                 [] (LV2_Atom_Object& o) {
                     reinterpret_cast<LV2_URID*> (reinterpret_cast<LV2_Atom_Property_Body*> (&o + 1) + 1)[0] =
                         urids ("urn:other");
                 });
         }},
        {"not a sequence",
         [&]
         {
             withEvent ([] (LV2_Atom_Object&) {});
             host.control.get()->atom.type = 0;
         }},
    };
    for (const auto& c : cases)
    {
        c.damage();
        host.descriptor.run (host.instance, 0);
        EXPECT_EQ (host.sound().oversampling(), 1) << c.what;
    }
    host.control.clear();
}

TEST (Lv2Plugin, TheLatencyPortAndTheStateCarryTheOversampling)
{
    Lv2Host a;
    a.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);
    EXPECT_EQ (a.latency, 0.0f);

    // Chosen on a host's view; the run reports the filters' latency.
    a.set (Lv2Ports::oversamplingSetting, 8);
    a.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);
    EXPECT_EQ (a.latency, (float) Oversampling::latencyOf (8));

    // A session restores it, and bypassed audio comes out that much later, unaltered.
    const auto saved = saveOf (a);
    Lv2Host b;
    b.controls[bypass] = 1.0f;
    ASSERT_EQ (restoreInto (b, saved), LV2_STATE_SUCCESS);
    const auto signal = testSignal (2, 1024);
    b.run (signal, 0, 1024, false);
    EXPECT_EQ (b.latency, (float) Oversampling::latencyOf (8));
    const int latency = Oversampling::latencyOf (8);
    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 1024; ++n)
            ASSERT_EQ (b.out[(std::size_t) c][(std::size_t) n], n < latency ? 0.0f : signal.getSample (c, n - latency))
                << "channel " << c << " frame " << n;
}

TEST (Lv2Plugin, TheNotifyPortTellsTheHostWhenASettingChanges)
{
    Lv2Host host;
    const auto signal = testSignal (2, 64);
    host.run (signal, 0, 64, false);
    EXPECT_EQ (host.stateChanges, 0);

    // Chosen on the UI: the run tells the host, once.
    host.set (Lv2Ports::oversamplingSetting, 16);
    host.run (signal, 0, 64, false);
    EXPECT_EQ (host.stateChanges, 1);
    host.run (signal, 0, 64, false);
    EXPECT_EQ (host.stateChanges, 0);

    // With no room for the events the news waits for a run that has room.
    host.set (Lv2Ports::oversamplingSetting, 4);
    host.notify.offer (sizeof (LV2_Atom_Sequence_Body));
    host.descriptor.run (host.instance, 64);
    host.control.clear();
    EXPECT_EQ (host.notify.get()->atom.size, sizeof (LV2_Atom_Sequence_Body));
    host.run (signal, 0, 64, false);
    EXPECT_EQ (host.stateChanges, 1);
    EXPECT_EQ (host.reported (Lv2Ports::oversamplingSetting), 4);

    // A restored state is the host's own: nothing to tell.
    const auto saved = saveOf (host);
    host.set (Lv2Ports::oversamplingSetting, 1);
    host.run (signal, 0, 64, false);
    ASSERT_EQ (restoreInto (host, saved), LV2_STATE_SUCCESS);
    EXPECT_EQ (host.sound().oversampling(), 4);
    host.run (signal, 0, 64, false);
    EXPECT_EQ (host.stateChanges, 0);
}

TEST (Lv2Plugin, TheFreeWheelingPortSwitchesToTheRenderingFactor)
{
    // Ardour sets the designated free-wheeling port while it exports: the factor chosen
    // for rendering plays, and the latency port says so. Unconnected, the port counts as
    // real time.
    Lv2Host host;
    host.set (Lv2Ports::oversamplingSetting, 8);
    host.set (Lv2Ports::renderingSetting, 32);
    const auto signal = testSignal (2, 256);
    host.run (signal, 0, 256, false);
    EXPECT_EQ (host.latency, (float) Oversampling::latencyOf (8));

    float freeWheeling = 1.0f;
    host.descriptor.connect_port (host.instance, Lv2Ports::freeWheeling, &freeWheeling);
    host.run (signal, 0, 256, false);
    EXPECT_EQ (host.latency, (float) Oversampling::latencyOf (32));
    freeWheeling = 0.0f;
    host.run (signal, 0, 256, false);
    host.run (signal, 0, 256, false); // after the move back has finished
    EXPECT_EQ (host.latency, (float) Oversampling::latencyOf (8));
    freeWheeling = 1.0f;
    host.run (signal, 0, 256, false);
    host.descriptor.connect_port (host.instance, Lv2Ports::freeWheeling, nullptr);
    for (int i = 0; i < 4; ++i)
        host.run (signal, 0, 256, false);
    EXPECT_EQ (host.latency, (float) Oversampling::latencyOf (8));
}

TEST (Lv2Plugin, EachOutputGetsItsOwnInputsResultHoweverTheBuffersAreConnected)
{
    // The connections the metadata allows (it does not declare lv2:inPlaceBroken).
    // Buffers 0 and 1 start as the left and right input; 2 and 3 are spare.
    struct Connection
    {
        const char* what;
        std::array<int, 2> in, out;
    };
    const Connection connections[] = {
        {"separate", {0, 1}, {2, 3}},
        {"in place", {0, 1}, {0, 1}},
        {"crossed", {0, 1}, {1, 0}},
        {"left output on the right input", {0, 1}, {1, 2}},
        {"right output on the left input", {0, 1}, {2, 0}},
        {"both inputs on one buffer", {0, 0}, {2, 3}},
        {"both inputs on one buffer, the left output in place", {0, 0}, {0, 3}},
        {"both inputs on one buffer, the right output in place", {0, 0}, {2, 0}},
    };
    constexpr int length = 512;
    const auto signal = testSignal (2, length);

    for (const auto& connection : connections)
        for (const float bypassed : {1.0f, 0.0f})
        {
            Lv2Host host;
            host.controls[bypass] = bypassed;
            host.controls[drive] = 6.0f;
            std::array<std::vector<float>, 4> buffers;
            for (int b = 0; b < 4; ++b)
                buffers[(std::size_t) b].assign (signal.getReadPointer (b % 2), signal.getReadPointer (b % 2) + length);
            const auto buffer = [&] (int index) { return buffers[(std::size_t) index].data(); };

            // What each input holds, before the run writes anything.
            std::array<std::vector<float>, 2> inputs;
            for (std::uint32_t c = 0; c < 2; ++c)
            {
                inputs[c] = buffers[(std::size_t) connection.in[c]];
                host.descriptor.connect_port (host.instance, Lv2Ports::firstAudioInput + c, buffer (connection.in[c]));
                host.descriptor.connect_port (
                    host.instance, Lv2Ports::firstAudioOutput + c, buffer (connection.out[c]));
            }
            {
                host.notify.offer (1024);
                ScopedAllocationCounter counter;
                host.descriptor.run (host.instance, length);
                EXPECT_EQ (counter.count(), 0) << connection.what;
            }

            const float d = rampedValue (6.0f, 1, rampSteps), a = rampedValue (0.88f, 1, rampSteps);
            const float o = rampedValue (1.0f, 1, rampSteps), f = rampedValue (1.0f, 1, rampSteps);
            for (std::size_t c = 0; c < 2; ++c)
                for (int n = 0; n < length; ++n)
                {
                    const float x = inputs[c][(std::size_t) n];
                    const float expected = bypassed > 0.0f ? x : reference (x, d, a, o, f, false);
                    ASSERT_NEAR (buffer (connection.out[c])[n], expected, scalarTolerance)
                        << connection.what << (bypassed > 0.0f ? ", bypassed" : "") << ": output " << c << " frame "
                        << n;
                }
        }
}

TEST (Lv2Plugin, PlaysBitForBitWhatTheProcessorPlays)
{
    // The JUCE processor, as the VST3 and the app play it, and the LV2's sound side by
    // side on the same input, block by block: the same parameter moves (on the
    // processor as a host sets a parameter, on the LV2 as its ports), the same
    // oversampling choices, the host's bypass, free-wheeling and a restart. Every
    // sample, the latency and each notice that the state changed must be the same.
    struct Block
    {
        int length;
        std::vector<std::pair<Control, float>> moves;
        std::vector<std::pair<Lv2Ports::Setting, int>> settings;
        bool hostBypassed = false, freeWheeling = false, restart = false;
    };
    using S = Lv2Ports::Setting;
    std::vector<Block> blocks = {
        {1, {}, {}},                               // the start-up ramp, a frame at a time
        {37, {{drive, 6.3f}, {input, 1.21f}}, {}}, // a move mid-ramp, values that snap
        {512, {{fm, 7.77f}, {algo, 1.0f}}, {}},    // algorithm 2
        {256, {}, {{S::oversamplingSetting, 8}}},  // to 8x, a transition
        {1000, {{output, 0.42f}}, {}},
        {64, {{bypass, 1.0f}}, {{S::filtersSetting, 1}}}, // Bypass, and the filters change
        {300, {{bypass, 0.0f}}, {}},
        {128, {}, {}, true}, // the host's bypass
        {128, {}, {}, true},
        {700, {}, {{S::renderingSetting, 32}}, false, true}, // an export
        {4096, {{drive, 10.0f}, {fm, 18.0f}}, {}, false, true},
        {200, {}, {{S::oversamplingSetting, 1}}},                      // back to Off
        {333, {{algo, 0.4f}, {input, 9.0f}}, {}},                      // out of range
        {512, {}, {{S::oversamplingSetting, 64}}, false, false, true}, // a restart at 64x
        {2048, {{drive, 2.0f}}, {}},
    };
    const int total =
        std::accumulate (blocks.begin(), blocks.end(), 0, [] (int sum, const Block& b) { return sum + b.length; });
    const auto signal = testSignal (2, total);

    ProcessorHarness h;
    struct Listener : juce::AudioProcessorListener
    {
        int stateChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            stateChanges += details.nonParameterStateChanged ? 1 : 0;
        }
    } listener;
    h.processor.addListener (&listener);
    h.prepare (sampleRate, 512);

    Lv2Host host;
    float enabled = 1.0f, freeWheeling = 0.0f;
    host.descriptor.connect_port (host.instance, Lv2Ports::enabled, &enabled);
    host.descriptor.connect_port (host.instance, Lv2Ports::freeWheeling, &freeWheeling);

    int start = 0;
    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
        const auto& block = blocks[b];
        if (block.restart)
        {
            h.processor.prepareToPlay (sampleRate, 512);
            host.descriptor.deactivate (host.instance);
            host.descriptor.activate (host.instance);
        }
        for (const auto& [control, value] : block.moves)
        {
            h.set (parameterTable[(std::size_t) control].id, value);
            host.controls[(std::size_t) control] = value;
        }
        listener.stateChanges = 0;
        for (const auto& [setting, value] : block.settings)
        {
            host.set (setting, value);
            if (setting == S::oversamplingSetting)
                h.processor.setOversampling (value);
            else if (setting == S::filtersSetting)
                h.processor.setOversamplingFilters (value == 1 ? Oversampling::FilterKind::lowLatency
                                                               : Oversampling::FilterKind::linearPhase);
            else
                h.processor.setRenderingOversampling (value);
        }
        h.processor.setNonRealtime (block.freeWheeling);
        freeWheeling = block.freeWheeling ? 1.0f : 0.0f;
        enabled = block.hostBypassed ? 0.0f : 1.0f;

        juce::AudioBuffer<float> buffer (2, block.length);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, signal, c, start, block.length);
        if (block.hostBypassed)
            h.processor.processBlockBypassed (buffer, h.midi);
        else
            h.process (buffer);
        host.run (signal, start, block.length, false);

        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (c),
                                    host.out[(std::size_t) c].data(),
                                    (std::size_t) block.length * sizeof (float)),
                       0)
                << "block " << b << ", channel " << c;
        EXPECT_EQ (host.latency, (float) h.processor.latencyInUse()) << "block " << b;
        EXPECT_EQ (host.stateChanges, std::min (listener.stateChanges, 1)) << "block " << b;
        start += block.length;
    }
    h.processor.removeListener (&listener);
}
