// The LV2 plug-in driven through its C entry points, as a host drives it: control
// ports, runs of any length, the state extension, the latency and notification ports.

#include "Lv2TestHost.h"
#include "helpers/AllocationCounter.h"
#include "helpers/Reference.h"
#include "helpers/Snapped.h"
#include "helpers/WavFiles.h"
#include "lv2/StateText.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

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
    // Texts whose count lies: JUCE's own reader would reserve what they claim (a
    // negative count wraps to 16 exabytes) and throw, or reserve 2 GB and go on.
    const auto text = [&] (const std::string& value) { return StoredProperty {stored.key, stored.type, 0, value}; };
    const auto cutShort = stored.value.substr (0, stored.value.size() / 2);
    const BadCase bad[] = {
        {"no property", {urids ("urn:other"), urids (LV2_ATOM__String), 0, "x"}, LV2_STATE_ERR_NO_PROPERTY},
        {"not text", {stored.key, urids (LV2_ATOM__Int), 0, stored.value}, LV2_STATE_ERR_BAD_TYPE},
        {"not base 64", text (std::string ("no base 64 here", 16)), LV2_STATE_ERR_UNKNOWN},
        {"base 64, not a state",
         text (juce::MemoryBlock ("not a tree", 10).toBase64Encoding().toStdString() + '\0'),
         LV2_STATE_ERR_UNKNOWN},
        {"a negative count", text ("-1.AAAA"), LV2_STATE_ERR_UNKNOWN},
        {"4 GB claimed", text ("4000000000.AAAA"), LV2_STATE_ERR_UNKNOWN},
        {"more than any size", text ("99999999999999999999.AAAA"), LV2_STATE_ERR_UNKNOWN},
        {"2 GB claimed", text ("2147483647.AAAA"), LV2_STATE_ERR_UNKNOWN},
        {"more bytes claimed than there are",
         text (std::to_string (stored.value.size()) + ".AAAA"),
         LV2_STATE_ERR_UNKNOWN},
        {"cut short", text (cutShort), LV2_STATE_ERR_UNKNOWN},
        {"no count", text (stored.value.substr (stored.value.find ('.'))), LV2_STATE_ERR_UNKNOWN},
        {"a count with a sign", text ("+" + stored.value), LV2_STATE_ERR_UNKNOWN},
        {"no dot", text ("12"), LV2_STATE_ERR_UNKNOWN},
        {"empty", text (""), LV2_STATE_ERR_UNKNOWN},
        {"nothing at all", {stored.key, stored.type, 0, std::string()}, LV2_STATE_ERR_UNKNOWN},
    };
    for (const auto& c : bad)
    {
        Lv2Host fresh;
        fresh.controls[fm] = 3.0f;
        auto& processor = static_cast<TonvakAudioProcessor&> (fresh.plugin().getProcessor());
        processor.setOversampling (4);
        fresh.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);
        EXPECT_EQ (state.restore (fresh.instance, retrieveFrom, const_cast<StoredProperty*> (&c.property), 0, nullptr),
                   c.status)
            << c.what;
        EXPECT_FLOAT_EQ (fresh.parameter (fm), 3.0f) << c.what;
        EXPECT_EQ (processor.getOversampling(), 4) << c.what;
    }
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
        struct
        {
            LV2_Atom_Sequence sequence {{256, 0}, {0, 0}};
            std::uint8_t room[256];
        } notify;
        descriptor.connect_port (instance, Lv2Ports::notify, &notify);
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
        EXPECT_EQ (notify.sequence.atom.type, 0u);

        const auto& state = *static_cast<const LV2_State_Interface*> (descriptor.extension_data (LV2_STATE__interface));
        StoredProperty stored;
        EXPECT_EQ (state.save (instance, storeInto, &stored, 0, nullptr), LV2_STATE_ERR_NO_FEATURE);
        EXPECT_EQ (state.restore (instance, retrieveFrom, &stored, 0, nullptr), LV2_STATE_ERR_NO_FEATURE);
        descriptor.deactivate (instance);
        descriptor.cleanup (instance);
    }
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
        static_cast<TonvakAudioProcessor&> (host.plugin().getProcessor()).setOversampling (factor);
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

namespace
{
const LV2_State_Interface& stateInterfaceOf (Lv2Host& host)
{
    return *static_cast<const LV2_State_Interface*> (host.extension (LV2_STATE__interface));
}

StoredProperty saveOf (Lv2Host& host)
{
    StoredProperty stored;
    EXPECT_EQ (stateInterfaceOf (host).save (host.instance, storeInto, &stored, 0, nullptr), LV2_STATE_SUCCESS);
    return stored;
}

LV2_State_Status restoreInto (Lv2Host& host, const StoredProperty& stored)
{
    return stateInterfaceOf (host).restore (
        host.instance, retrieveFrom, const_cast<StoredProperty*> (&stored), 0, nullptr);
}

// The parameters' values in a saved property, in the table's order, read as JUCE's
// parameter tree reads them: from the last child holding each id.
std::array<float, numParameters> valuesIn (const StoredProperty& stored)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (bytes.fromBase64Encoding (juce::String (stored.value.c_str())));
    const auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    std::array<float, numParameters> values {};
    values.fill (std::numeric_limits<float>::quiet_NaN());
    for (const auto& child : tree)
        for (std::size_t i = 0; i < numParameters; ++i)
            if (child.getProperty ("id").toString() == parameterTable[i].id)
                values[i] = (float) child.getProperty ("value");
    return values;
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
            ASSERT_NEAR (host.out[(std::size_t) c][(std::size_t) n],
                         reference (x, v[drive], v[input], v[output], v[fm], v[algo] > 0.0f),
                         scalarTolerance)
                << what << ": channel " << c << " frame " << n;
        }
}
} // namespace

TEST (Lv2Plugin, WhatPlaysAfterARestoreInEveryOrderOfTheHostsCalls)
{
    // What instance A played through its ports and saved.
    Lv2Host a;
    a.controls = {7.0f, 1.2f, 0.7f, 5.0f, 1.0f, 0.0f};
    a.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);
    const auto saved = saveOf (a);
    const auto restored = valuesIn (saved);

    // A session saved by the build on JUCE's LV2 wrapper: the same key and bytes, and
    // no values for the ports that build did not have, so the host sets the defaults.
    juce::MemoryBlock golden;
    ASSERT_TRUE (juce::File (PIVOR_TEST_DATA "/pivor-0.1.state").loadFileAsData (golden));
    const StoredProperty fromTheWrapper {saved.key, saved.type, saved.flags, golden.toBase64Encoding().toStdString()};
    const std::array<float, numParameters> goldenValues {7.25f, 1.22f, 0.7f, 12.8f, 1.0f, 0.0f};

    std::array<float, numParameters> defaults {}, other {3.0f, 0.5f, 0.9f, 2.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < numParameters; ++i)
        defaults[i] = parameterTable[i].defaultValue;
    std::array<float, numParameters> otherPlays {};
    for (std::size_t i = 0; i < numParameters; ++i)
        otherPlays[i] = snapped (parameterTable[i].minimum, parameterTable[i].maximum, other[i]);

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
        const StoredProperty& state;
        const std::array<float, numParameters>& plays;
    };
    // The restored state plays where the host's ports hold nothing of their own (all
    // at their defaults); where they hold values, those are the host's and they play.
    const Order orders[] = {
        {"ports at the defaults, restore, run", {portsToDefaults, restore, run}, saved, restored},
        {"restore, ports set to the defaults, run", {restore, portsToDefaults, run}, saved, restored},
        {"run, restore, run", {run, restore, run}, saved, restored},
        {"ports already equal, restore, run", {portsToRestored, restore, run}, saved, restored},
        {"the JUCE wrapper's session: defaults, restore, run",
         {portsToDefaults, restore, run},
         fromTheWrapper,
         goldenValues},
        {"the JUCE wrapper's session, after a run", {run, restore, run}, fromTheWrapper, goldenValues},
        {"ports set to values of the host's, restore, run", {portsToOther, restore, run}, saved, otherPlays},
        {"run, restore, ports set to values of the host's, run", {run, restore, portsToOther, run}, saved, otherPlays},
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
        auto next = saveOf (b);
        for (std::size_t i = 0; i < numParameters; ++i)
            EXPECT_NEAR (valuesIn (next)[i], order.plays[i], 1.0e-6f) << order.what << ": " << parameterTable[i].id;

        // Once the host moves a port, the port wins.
        b.controls[fm] = 9.0f;
        auto moved = order.plays;
        moved[fm] = 9.0f;
        expectPlays (b, moved, std::string (order.what) + ", then FM moved");
        next = saveOf (b);
        for (std::size_t i = 0; i < numParameters; ++i)
            EXPECT_NEAR (valuesIn (next)[i], moved[i], 1.0e-6f)
                << order.what << ", then FM moved: " << parameterTable[i].id;
    }
}

TEST (Lv2Plugin, ASaveRightAfterTheHostMovesAPortHoldsTheNewValue)
{
    // Ardour sets a plug-in's ports and saves its session before the plug-in next
    // runs; when it reopens the session, the state restored is what plays.
    Lv2Host a;
    a.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);
    a.controls = {7.0f, 1.2f, 0.7f, 5.0f, 1.0f, 0.0f};
    const auto saved = saveOf (a);

    Lv2Host b;
    b.controls = a.controls;
    ASSERT_EQ (restoreInto (b, saved), LV2_STATE_SUCCESS);
    expectPlays (b, valuesIn (saved), "reopened");
    for (std::size_t i = 0; i < numParameters; ++i)
        EXPECT_NEAR (
            valuesIn (saved)[i], snapped (parameterTable[i].minimum, parameterTable[i].maximum, a.controls[i]), 1.0e-6f)
            << parameterTable[i].id;

    // The save took the moves as the run would have: the next run plays them too.
    expectPlays (a, valuesIn (saved), "the saved instance");
}

TEST (Lv2Plugin, TheLatencyPortAndTheStateCarryTheOversampling)
{
    Lv2Host a;
    a.run (juce::AudioBuffer<float> (2, 16), 0, 16, false);
    EXPECT_EQ (a.latency, 0.0f);

    // Chosen on the editor's menu; the next run reports the filters' latency.
    static_cast<TonvakAudioProcessor&> (a.plugin().getProcessor()).setOversampling (8);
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

TEST (Lv2Plugin, TheNotifyPortTellsTheHostWhenTheOversamplingIsChosen)
{
    // The notification output as a host offers it: an atom sequence whose size says how
    // much room it has. After each run it holds what the plug-in wrote.
    struct
    {
        LV2_Atom_Sequence sequence;
        std::uint8_t room[256];
    } notify;
    const auto offer = [&] (std::uint32_t room)
    {
        notify.sequence.atom.type = 0;
        notify.sequence.atom.size = room;
    };
    const auto stateChanges = [&]
    {
        EXPECT_EQ (notify.sequence.atom.type, urids (LV2_ATOM__Sequence));
        // Each event: its time and atom header, then its body, padded to 8 bytes.
        int count = 0;
        const auto* bytes = reinterpret_cast<const std::uint8_t*> (&notify.sequence.body);
        for (std::uint32_t at = sizeof (LV2_Atom_Sequence_Body); at < notify.sequence.atom.size;)
        {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*> (bytes + at);
            EXPECT_EQ (event->body.type, urids (LV2_ATOM__Object));
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            EXPECT_EQ (object->body.otype, urids (LV2_STATE__StateChanged));
            at += (std::uint32_t) sizeof (LV2_Atom_Event) + ((event->body.size + 7u) & ~7u);
            ++count;
        }
        return count;
    };
    constexpr std::uint32_t plenty = sizeof (notify) - sizeof (LV2_Atom);

    Lv2Host host;
    host.descriptor.connect_port (host.instance, Lv2Ports::notify, &notify);
    const auto signal = testSignal (2, 64);
    auto& processor = static_cast<TonvakAudioProcessor&> (host.plugin().getProcessor());

    offer (plenty);
    host.run (signal, 0, 64, false);
    EXPECT_EQ (stateChanges(), 0);

    // Chosen on the editor's menu: the next run tells the host, once.
    processor.setOversampling (16);
    offer (plenty);
    host.run (signal, 0, 64, false);
    EXPECT_EQ (stateChanges(), 1);
    offer (plenty);
    host.run (signal, 0, 64, false);
    EXPECT_EQ (stateChanges(), 0);

    // With no room for the event the news waits for a run that has room.
    processor.setOversampling (4);
    offer (sizeof (LV2_Atom_Sequence_Body));
    host.run (signal, 0, 64, false);
    EXPECT_EQ (stateChanges(), 0);
    offer (plenty);
    host.run (signal, 0, 64, false);
    EXPECT_EQ (stateChanges(), 1);

    // A restored state is the host's own: nothing to tell.
    const auto saved = saveOf (host);
    processor.setOversampling (1);
    offer (plenty);
    host.run (signal, 0, 64, false);
    ASSERT_EQ (restoreInto (host, saved), LV2_STATE_SUCCESS);
    EXPECT_EQ (processor.getOversampling(), 4);
    offer (plenty);
    host.run (signal, 0, 64, false);
    EXPECT_EQ (stateChanges(), 0);
}

TEST (Lv2Plugin, TheFreeWheelingPortSwitchesToTheRenderingFactor)
{
    // Ardour sets the designated free-wheeling port while it exports: the factor chosen
    // for rendering plays, and the latency port says so. Unconnected, the port counts as
    // real time.
    Lv2Host host;
    auto& processor = static_cast<TonvakAudioProcessor&> (host.plugin().getProcessor());
    processor.setOversampling (8);
    processor.setRenderingOversampling (32);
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
