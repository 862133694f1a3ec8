// Pivor.clap as a CLAP host loads it (tests/clap/ClapTestHost.h), beside the VST3 as
// JUCE's VST3 hosting loads it, for what the two must share: parameters, their texts
// and the state.

#include "ClapTestHost.h"
#include "dsp/Oversampling.h"
#include "helpers/HostWindow.h"
#include "helpers/PivorVst3.h"
#include "helpers/Reference.h"
#include "helpers/Snapped.h"
#include "helpers/Tolerance.h"
#include "processor/ParameterIds.h"
#include "processor/SavedTree.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

using namespace ClapTest;

namespace
{
// (The window manager's atoms are interned before JUCE looks them up by
// Vst3HostTests.cpp, in the same program.)

// The installed one where the install check names it.
std::string clapPath()
{
    const auto* installed = std::getenv ("PIVOR_CLAP_BINARY");
    return installed != nullptr ? installed : PIVOR_CLAP_BINARY;
}

struct ClapHost : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;

    std::unique_ptr<juce::AudioPluginInstance> loadVst3() { return loadPivorVst3 (formats); }
};

// A state of Pivor's with these values and settings, as the processor writes one.
std::vector<std::uint8_t>
stateWith (const std::array<float, numParameters>& values, int factor, bool lowLatency = false, int rendering = 1)
{
    juce::ValueTree tree (SavedTree::stateType);
    for (std::size_t i = 0; i < numParameters; ++i)
        tree.appendChild (
            juce::ValueTree ("PARAM",
                             {{SavedTree::idProperty, parameterTable[i].id}, {SavedTree::valueProperty, values[i]}}),
            nullptr);
    if (factor != 1)
        tree.setProperty (SavedTree::oversamplingProperty, factor, nullptr);
    if (lowLatency)
        tree.setProperty (SavedTree::filtersProperty, SavedTree::lowLatencyFilters, nullptr);
    if (rendering != 1)
        tree.setProperty (SavedTree::renderingProperty, rendering, nullptr);
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);
    const auto* data = static_cast<const std::uint8_t*> (stream.getData());
    return {data, data + stream.getDataSize()};
}

std::array<float, numParameters> defaults()
{
    std::array<float, numParameters> values {};
    for (std::size_t i = 0; i < numParameters; ++i)
        values[i] = parameterTable[i].defaultValue;
    return values;
}

// The VST3's own component state inside JUCE's hosting XML: Pivor's bytes followed by
// data of JUCE's wrapper.
juce::XmlElement* componentOf (juce::XmlElement& xml) { return xml.getChildByName ("IComponent"); }

juce::MemoryBlock componentState (juce::AudioPluginInstance& vst3)
{
    juce::MemoryBlock hostState, bytes;
    vst3.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml != nullptr && componentOf (*xml) != nullptr)
        bytes.fromBase64Encoding (componentOf (*xml)->getAllSubText());
    return bytes;
}

void setComponentState (juce::AudioPluginInstance& vst3, const std::vector<std::uint8_t>& bytes)
{
    juce::MemoryBlock hostState;
    vst3.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    ASSERT_TRUE (xml != nullptr && componentOf (*xml) != nullptr);
    componentOf (*xml)->deleteAllTextElements();
    componentOf (*xml)->addTextElement (juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    vst3.setStateInformation (changed.getData(), (int) changed.getSize());
}

// A test signal on two channels (the right one the left negated and halved).
void fillBlock (std::vector<float>& left, std::vector<float>& right, int block)
{
    for (std::size_t n = 0; n < left.size(); ++n)
    {
        left[n] = (float) (((int) n + 37 * block) % 200 - 100) / 101.0f;
        right[n] = -0.5f * left[n];
    }
}
} // namespace

TEST_F (ClapHost, DescribesPivorWithTheVst3sParametersIdsAndTexts)
{
    Host host (clapPath());
    const auto& d = *host.descriptor;
    EXPECT_STREQ (d.id, "com.osvane.pivor");
    EXPECT_STREQ (d.name, "Pivor");
    std::vector<std::string> features;
    for (auto* const* f = d.features; *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> {"audio-effect", "distortion", "stereo"}));

    // One stereo input and one stereo output, the main ones.
    for (bool input : {true, false})
    {
        ASSERT_EQ (host.ports->count (host.plugin, input), 1u);
        clap_audio_port_info info {};
        ASSERT_TRUE (host.ports->get (host.plugin, 0, input, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    }

    auto vst3 = loadVst3();
    ASSERT_NE (vst3, nullptr);
    const auto& vst3Parameters = vst3->getParameters();
    ASSERT_EQ (host.params->count (host.plugin), (std::uint32_t) numParameters);
    for (std::uint32_t i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterTable[i];
        clap_param_info info {};
        ASSERT_TRUE (host.params->get_info (host.plugin, i, &info));
        EXPECT_STREQ (info.name, row.name);
        EXPECT_EQ (info.min_value, row.minimum) << row.name;
        EXPECT_EQ (info.max_value, row.maximum) << row.name;
        EXPECT_EQ (info.default_value, row.defaultValue) << row.name;
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);
        EXPECT_EQ (host.value (info.id), (double) row.defaultValue) << row.name;

        // The VST3's id for the same parameter, and its texts for the same values.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (vst3Parameters[(int) i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (juce::String (info.id), hosted->getParameterID()) << row.name;
        for (float plain : {row.minimum, row.defaultValue, 0.5f * (row.minimum + row.maximum), 1.234f, row.maximum})
        {
            if (plain < row.minimum || plain > row.maximum)
                continue;
            char text[64];
            ASSERT_TRUE (host.params->value_to_text (host.plugin, info.id, plain, text, sizeof text));
            const auto normalised = (plain - row.minimum) / (row.maximum - row.minimum);
            EXPECT_EQ (juce::String (text), hosted->getText (normalised, 64)) << row.name << " " << plain;
            double back = -1.0;
            ASSERT_TRUE (host.params->text_to_value (host.plugin, info.id, text, &back));
            EXPECT_NEAR (back, snapped (row.minimum, row.maximum, std::strtof (text, nullptr)), 1.0e-6) << text;
        }
    }

    // What no parameter is, and texts that are no numbers, are refused.
    char text[8];
    double value = 0.0;
    EXPECT_FALSE (host.params->value_to_text (host.plugin, 12345, 1.0, text, sizeof text));
    EXPECT_FALSE (host.params->text_to_value (host.plugin, host.idOf ("Drive"), "loud", &value));
    EXPECT_FALSE (host.params->value_to_text (host.plugin, host.idOf ("Drive"), std::nan (""), text, sizeof text));
}

TEST_F (ClapHost, PlaysTheFormulasWithTheValuesOfTheHostsEvents)
{
    Host host (clapPath());
    // Before activation a block is refused, not played.
    std::vector<float> early (64, 0.5f);
    EXPECT_EQ (host.process (early.data(), early.data(), 64), CLAP_PROCESS_ERROR);
    ASSERT_TRUE (host.activate (48000.0, 512));
    struct Setting
    {
        const char* name;
        float plain;
    };
    const auto play =
        [&host] (const std::vector<Setting>& settings,
                 std::uint32_t eventTime,
                 int blocks,
                 std::uint32_t frames,
                 const std::function<void (int, const std::vector<float>&, const std::vector<float>&)>& check)
    {
        std::vector<float> left (frames), right (frames);
        for (int block = 0; block < blocks; ++block)
        {
            EventList in, out;
            if (block == 0)
                for (const auto& s : settings)
                    in.addValue (host.idOf (s.name), s.plain, eventTime);
            fillBlock (left, right, block);
            const auto original = left;
            ASSERT_EQ (host.process (left.data(), right.data(), frames, &in, &out), CLAP_PROCESS_CONTINUE);
            EXPECT_TRUE (out.events.empty()) << "the host's own values came back to it";
            check (block, original, left);
        }
    };

    // What a parameter plays once set to a value in its own range: as the processor's
    // parameters take it (the LV2 plays its ports' values so too).
    const auto played = [] (std::size_t index, float value) { return playedValue (parameterTable[index], value); };

    // From silence the knobs ramp over 24 blocks at 48 kHz; after that, the formulas.
    const auto checkAfterRamp = [] (float drive, float input, float output, float fm, bool algo2)
    {
        return [=] (int block, const std::vector<float>& in, const std::vector<float>& out)
        {
            if (block < 30)
                return;
            for (std::size_t n = 0; n < in.size(); ++n)
                ASSERT_NEAR (out[n], reference (in[n], drive, input, output, fm, algo2), toleranceOfChosenPath())
                    << "block " << block << " sample " << n;
        };
    };
    play ({{"Drive", 3.3f}, {"Input", 1.2f}, {"Output", 0.8f}, {"FM", 5.5f}, {"Algo", 1.0f}},
          100,
          40,
          512,
          checkAfterRamp (played (0, 3.3f), played (1, 1.2f), played (2, 0.8f), played (3, 5.5f), true));
    EXPECT_NEAR (host.value (host.idOf ("Drive")), snapped (1.0f, 10.0f, 3.3f), 1.0e-6);

    // Moved again, in blocks larger than the host promised (played in pieces), back to
    // algorithm 1; out-of-range and non-numbers are held or passed over.
    play ({{"Drive", 7.0f}, {"FM", 2.0f}, {"Algo", 0.0f}, {"Output", 5.0f}, {"Input", std::nanf ("")}},
          0,
          40,
          700,
          checkAfterRamp (played (0, 7.0f), played (1, 1.2f), 1.0f, played (3, 2.0f), false));

    // Samples that are no numbers, infinite or huge leave the next blocks finite.
    {
        std::vector<float> left (512), right (512);
        fillBlock (left, right, 0);
        left[3] = std::nanf (""), left[4] = INFINITY, left[5] = 1.0e30f, right[6] = -INFINITY;
        host.process (left.data(), right.data(), 512);
        for (int block = 1; block < 3; ++block)
        {
            fillBlock (left, right, block);
            host.process (left.data(), right.data(), 512);
            for (std::size_t n = 0; n < left.size(); ++n)
                ASSERT_TRUE (std::isfinite (left[n]) && std::isfinite (right[n])) << block << " " << n;
        }
    }

    // Bypass passes every sample as it came (nothing is oversampled, so no latency).
    play ({{"Bypass", 1.0f}},
          0,
          3,
          256,
          [] (int block, const std::vector<float>& in, const std::vector<float>& out)
          {
              if (block > 0)
              {
                  ASSERT_EQ (in, out);
              }
          });

    // Between blocks, on the main thread: a flush sets the values for the next block.
    host.deactivate();
    EventList in, out;
    in.addValue (host.idOf ("Drive"), 2.5);
    host.flush (in, out);
    EXPECT_EQ (host.value (host.idOf ("Drive")), 2.5);
    EXPECT_TRUE (out.events.empty());
}

TEST_F (ClapHost, TheStateMovesBetweenTheClapAndTheVst3)
{
    auto vst3 = loadVst3();
    ASSERT_NE (vst3, nullptr);
    Host host (clapPath());

    // The CLAP's state into the VST3: the same values and settings, saved again as the
    // same bytes (the VST3 adds its wrapper's data behind them).
    const std::array<float, numParameters> values {4.4f, 0.25f, 0.9f, 7.0f, 1.0f, 0.0f};
    ASSERT_TRUE (host.load (stateWith (values, 8, true, 32)));
    EXPECT_EQ (host.valueRescans, 1);
    const auto clapState = host.save();
    ASSERT_FALSE (clapState.empty());

    setComponentState (*vst3, clapState);
    vst3->setPlayConfigDetails (2, 2, 48000.0, 512);
    vst3->prepareToPlay (48000.0, 512);
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        const auto& row = parameterTable[i];
        EXPECT_NEAR (vst3->getParameters()[(int) i]->getValue(),
                     (values[i] - row.minimum) / (row.maximum - row.minimum),
                     1.0e-6f)
            << row.name;
    }
    const auto vst3State = componentState (*vst3);
    ASSERT_GT (vst3State.getSize(), clapState.size());
    EXPECT_EQ (std::memcmp (vst3State.getData(), clapState.data(), clapState.size()), 0)
        << "the VST3 saved Pivor's state otherwise";
    EXPECT_EQ (vst3->getLatencySamples(), Oversampling::latencyOf (8, Oversampling::FilterKind::lowLatency));

    // And the VST3's, with its wrapper's data, into a fresh CLAP instance.
    vst3->getParameters()[0]->setValueNotifyingHost (0.5f);
    Host other (clapPath());
    const auto moved = componentState (*vst3);
    ASSERT_TRUE (
        other.load ({(const std::uint8_t*) moved.getData(), (const std::uint8_t*) moved.getData() + moved.getSize()}));
    EXPECT_NEAR (other.value (other.idOf ("Drive")), 5.5, 1.0e-6);
    EXPECT_NEAR (other.value (other.idOf ("FM")), 7.0, 1.0e-6);
    EXPECT_EQ (other.latency->get (other.plugin),
               (std::uint32_t) Oversampling::latencyOf (8, Oversampling::FilterKind::lowLatency));

    // Bytes that are no state change nothing and say so.
    EXPECT_FALSE (other.load ({}));
    EXPECT_FALSE (other.load ({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_NEAR (other.value (other.idOf ("Drive")), 5.5, 1.0e-6);
}

TEST_F (ClapHost, ReportsEachFactorsLatencyAndTailAndRestartsToTakeAChange)
{
    Host host (clapPath());
    ASSERT_TRUE (host.activate());
    EXPECT_EQ (host.latency->get (host.plugin), 0u);
    EXPECT_EQ (host.tail->get (host.plugin), 0u);
    for (bool lowLatency : {false, true})
        for (int factor : Oversampling::factors)
        {
            const auto kind = lowLatency ? Oversampling::FilterKind::lowLatency : Oversampling::FilterKind::linearPhase;
            const bool changes = Oversampling::latencyOf (factor, kind) != (int) host.latency->get (host.plugin);
            ASSERT_TRUE (host.load (stateWith (defaults(), factor, lowLatency)));
            // While active, the plug-in asks for a restart to take a new latency.
            EXPECT_EQ (host.restartsRequested > 0, changes) << factor << " " << lowLatency;
            ASSERT_TRUE (host.restart());
            EXPECT_EQ (host.latency->get (host.plugin), (std::uint32_t) Oversampling::latencyOf (factor, kind))
                << factor << " " << lowLatency;
            EXPECT_EQ (host.tail->get (host.plugin), (std::uint32_t) Oversampling::tailOf (factor, kind)) << factor;
        }

    // While not active, the host hears of the new latency at once.
    host.deactivate();
    const int before = host.latencyChanges;
    ASSERT_TRUE (host.load (stateWith (defaults(), 4)));
    EXPECT_EQ (host.latencyChanges, before + 1);
    EXPECT_EQ (host.restartsRequested, 0);
    EXPECT_EQ (host.latency->get (host.plugin), (std::uint32_t) Oversampling::latencyOf (4));
}

TEST_F (ClapHost, RendersOfflineAtTheRenderingFactor)
{
    // Playback off, rendering at 32x: offline, the plug-in reports 32x's latency (and
    // asks for the restart that takes it) and plays an impulse that late; back in real
    // time, none again.
    Host host (clapPath());
    ASSERT_TRUE (host.load (stateWith (defaults(), 1, false, 32)));
    EXPECT_FALSE (host.render->has_hard_realtime_requirement (host.plugin));
    ASSERT_TRUE (host.activate());
    EXPECT_EQ (host.latency->get (host.plugin), 0u);

    const auto impulseAt = [&host]
    {
        std::vector<float> left (512), right (512), out;
        for (int block = 0; block < 40; ++block)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            if (block == 30) // after the knobs' ramp
                left[0] = right[0] = 0.5f;
            host.process (left.data(), right.data(), 512);
            if (block >= 30)
                out.insert (out.end(), left.begin(), left.end());
        }
        return (int) (std::max_element (
                          out.begin(), out.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) -
                      out.begin());
    };

    ASSERT_TRUE (host.render->set (host.plugin, CLAP_RENDER_OFFLINE));
    EXPECT_GT (host.restartsRequested, 0);
    ASSERT_TRUE (host.restart());
    EXPECT_EQ (host.latency->get (host.plugin), (std::uint32_t) Oversampling::latencyOf (32));
    EXPECT_EQ (impulseAt(), Oversampling::latencyOf (32));

    ASSERT_TRUE (host.render->set (host.plugin, CLAP_RENDER_REALTIME));
    ASSERT_TRUE (host.restart());
    EXPECT_EQ (host.latency->get (host.plugin), 0u);
    EXPECT_EQ (impulseAt(), 0);
    EXPECT_FALSE (host.render->set (host.plugin, 7));
}

namespace
{
// How many pixels of the screen's top left differ from the screenshot program's
// picture of the editor in a state ("editor-defaults", say), at a scale: in the whole
// panel, or in an area of it (in the picture's pixels).
int pixelsAwayFromThePanel (float scale,
                            const juce::String& picture = "editor-defaults",
                            juce::Rectangle<int> area = {})
{
    const auto folder = juce::File::createTempFile ("pivor-clap-panel");
    juce::ChildProcess screenshots;
    const auto args =
        scale == 1.0f
            ? juce::StringArray {PIVOR_SCREENSHOTS, folder.getFullPathName()}
            : juce::StringArray {PIVOR_SCREENSHOTS, folder.getFullPathName(), "--scale", juce::String (scale)};
    if (!screenshots.start (args))
        return -1;
    screenshots.waitForProcessToFinish (60000);
    const auto suffix = scale == 1.0f ? juce::String() : "@" + juce::String (scale) + "x";
    const auto expected = juce::ImageFileFormat::loadFrom (folder.getChildFile (picture + suffix + ".png"));
    folder.deleteRecursively();
    const int size = expected.getWidth();
    const auto shot = HostWindow::captureScreen (0, 0, size, size);
    if (size == 0 || shot.width != size)
        return -1;
    if (area.isEmpty())
        area = {0, 0, size, size};
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto want = expected.getPixelAt (x, y);
            const auto got = juce::Colour (shot.pixels[(std::size_t) (y * size + x)]);
            differing += std::abs (want.getRed() - got.getRed()) > 24 ||
                         std::abs (want.getGreen() - got.getGreen()) > 24 ||
                         std::abs (want.getBlue() - got.getBlue()) > 24;
        }
    return differing;
}

void movePointerAway()
{
    juce::ChildProcess move;
    if (move.start (juce::StringArray {"xdotool", "mousemove", "1900", "1180"}))
        move.waitForProcessToFinish (5000);
}
} // namespace

TEST_F (ClapHost, ThePanelShowsInTheHostsWindowWithNoInputEventAtScales1And2)
{
    // The host embeds the panel and runs its timers, and nothing else happens: no
    // pointer over it, no key, no expose of the host's own. With or without timers
    // offered (without, the plug-in asks for main-thread callbacks instead).
    movePointerAway();
    for (bool timers : {true, false})
        for (float scale : {1.0f, 2.0f})
        {
            Host host (clapPath(), timers);
            EXPECT_EQ (host.timerIds.size(), timers ? 1u : 0u);
            ASSERT_TRUE (host.gui->is_api_supported (host.plugin, CLAP_WINDOW_API_X11, false));
            EXPECT_FALSE (host.gui->is_api_supported (host.plugin, CLAP_WINDOW_API_X11, true));
            EXPECT_FALSE (host.gui->is_api_supported (host.plugin, CLAP_WINDOW_API_WAYLAND, false));
            ASSERT_TRUE (host.gui->create (host.plugin, CLAP_WINDOW_API_X11, false));
            ASSERT_TRUE (host.gui->set_scale (host.plugin, scale));
            std::uint32_t width = 0, height = 0;
            ASSERT_TRUE (host.gui->get_size (host.plugin, &width, &height));
            const auto size = (std::uint32_t) (400.0f * scale);
            EXPECT_EQ (width, size);
            EXPECT_EQ (height, size);
            EXPECT_FALSE (host.gui->can_resize (host.plugin));
            EXPECT_FALSE (host.gui->set_size (host.plugin, size + 10, size));

            HostWindow window ((int) width, (int) height);
            clap_window parent {CLAP_WINDOW_API_X11, {}};
            parent.x11 = (clap_xwnd) reinterpret_cast<std::uintptr_t> (window.handle());
            ASSERT_TRUE (host.gui->set_parent (host.plugin, &parent));
            ASSERT_TRUE (host.gui->show (host.plugin));
            host.runMainThreadFor (600);
            EXPECT_LT (pixelsAwayFromThePanel (scale), (int) (size * size / 200))
                << "pixels away from the panel at " << scale << "x, timers " << timers;
            EXPECT_GE (pixelsAwayFromThePanel (scale), 0);

            if (timers && scale == 1.0f)
            {
                // The host switches Algo on in a block: the panel follows.
                ASSERT_TRUE (host.activate());
                EventList algoOn;
                algoOn.addValue (host.idOf ("Algo"), 1.0);
                std::vector<float> left (512), right (512);
                host.process (left.data(), right.data(), 512, &algoOn);
                host.deactivate();
                host.runMainThreadFor (400);
                // (The Algo toggle, as the screenshot with Algorithm 2 has it, and not
                // as at the defaults.)
                const juce::Rectangle<int> algoToggle (13, 250, 50, 50);
                EXPECT_LT (pixelsAwayFromThePanel (1.0f, "editor-algorithm2", algoToggle), 25);
                EXPECT_GT (pixelsAwayFromThePanel (1.0f, "editor-defaults", algoToggle), 100)
                    << "the panel does not show the host's Algo";

                // A click on Algo: the host hears the new value inside a gesture (the
                // host is not processing, so in a flush it was asked for).
                ASSERT_TRUE (HostWindow::click (38, 275, 1)) << "the display has no XTest";
                host.runMainThreadFor (300);
                EXPECT_GT (host.flushesRequested, 0);
                EventList in, out;
                host.flush (in, out);
                const auto sent = sentEvents (out);
                ASSERT_EQ (sent.size(), 3u);
                EXPECT_EQ (sent[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
                EXPECT_EQ (sent[1].type, CLAP_EVENT_PARAM_VALUE);
                EXPECT_EQ (sent[1].value, 0.0);
                EXPECT_EQ (sent[2].type, CLAP_EVENT_PARAM_GESTURE_END);
                for (const auto& e : sent)
                    EXPECT_EQ (e.id, host.idOf ("Algo"));
                EXPECT_EQ (host.value (host.idOf ("Algo")), 0.0);

                // A factor chosen on the panel's menu (16x, the fifth row below its
                // heading): the session is unsaved and the latency new.
                host.activate();
                ASSERT_TRUE (HostWindow::click (200, 370, 3));
                host.runMainThreadFor (500);
                HostWindow::click (260, 370 + 65 + 4 * 22, 1);
                host.runMainThreadFor (300);
                EXPECT_GE (host.dirtyMarks, 1);
                EXPECT_GT (host.restartsRequested, 0);
                ASSERT_TRUE (host.restart());
                EXPECT_EQ (host.latency->get (host.plugin), (std::uint32_t) Oversampling::latencyOf (16));
                host.deactivate();
                movePointerAway();

                // A scale the host changes later (the window moved to another screen):
                // the panel asks for the size it now needs.
                ASSERT_TRUE (host.gui->set_scale (host.plugin, 1.5));
                ASSERT_FALSE (host.resizesRequested.empty());
                EXPECT_EQ (host.resizesRequested.back(), (std::pair<std::uint32_t, std::uint32_t> (600, 600)));
                EXPECT_FALSE (host.gui->set_scale (host.plugin, 0.0));
            }
            host.gui->destroy (host.plugin);
        }
}
