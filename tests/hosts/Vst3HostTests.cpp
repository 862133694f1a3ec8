// The VST3 build loaded through JUCE's own VST3 hosting, as a host would load it.

#include "dsp/Oversampling.h"
#include "helpers/HostWindow.h"
#include "helpers/PivorVst3.h"
#include "helpers/Reference.h"
#include "helpers/Snapped.h"
#include "helpers/Tolerance.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>

namespace juce
{
// JUCE's own step of the message loop on Linux, for running it by hand.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Before JUCE first looks the window manager's atoms up (editors go on the desktop).
[[maybe_unused]] const bool atomsInterned = HostWindow::internWindowManagerAtoms();

struct Vst3Host : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;

    std::unique_ptr<juce::AudioPluginInstance> load() { return loadPivorVst3 (formats); }
};
} // namespace

TEST_F (Vst3Host, ShowsTheSixParametersInOrder)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Pivor");

    const char* const names[] = {"Drive", "Input", "Output", "FM", "Algo", "Bypass"};
    const float defaults[] = {0.0f, 0.88f / 1.75f, 1.0f, 0.0f, 0.0f, 0.0f}; // normalised
    // JUCE's VST3 wrapper appends a host-bypass switch of its own after Pivor's six,
    // since "Bypass" is an ordinary parameter and not the host's bypass.
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 7);
    EXPECT_EQ (plugin->getBypassParameter(), parameters[6]);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (100), names[i]);
        EXPECT_NEAR (parameters[i]->getValue(), defaults[i], 1.0e-6f) << names[i];
        EXPECT_TRUE (parameters[i]->isAutomatable());
    }

    // Values come back snapped to their 0.01 steps.
    parameters[0]->setValueNotifyingHost ((3.456f - 1.0f) / 9.0f);
    EXPECT_EQ (parameters[0]->getCurrentValueAsText(), "3.46");
}

TEST_F (Vst3Host, ProcessesWithTheHostsValuesAndRoundTripsItsState)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    struct Setting
    {
        float minimum, maximum, plain;
    };
    const Setting settings[] = {{1.0f, 10.0f, 3.3f},
                                {0.0f, 1.75f, 1.2f},
                                {0.0f, 1.0f, 0.8f},
                                {1.0f, 18.0f, 5.5f},
                                {0.0f, 1.0f, 1.0f},
                                {0.0f, 1.0f, 0.0f}};
    const auto& parameters = plugin->getParameters();
    for (int i = 0; i < 6; ++i)
        parameters[i]->setValueNotifyingHost ((settings[i].plain - settings[i].minimum) /
                                              (settings[i].maximum - settings[i].minimum));

    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const float drive = snapped (1.0f, 10.0f, 3.3f), input = snapped (0.0f, 1.75f, 1.2f);
    const float output = snapped (0.0f, 1.0f, 0.8f), fm = snapped (1.0f, 18.0f, 5.5f);

    for (int block = 0; block < 40; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 512; ++n)
                buffer.setSample (c, n, (float) ((n + 37 * block) % 200 - 100) / 101.0f * (c == 0 ? 1.0f : -0.5f));
        const auto original = buffer;
        plugin->processBlock (buffer, midi);

        if (block < 30) // the ramp from silence takes 24 blocks at 48 kHz
            continue;
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < 512; ++n)
                ASSERT_NEAR (buffer.getSample (c, n),
                             reference (original.getSample (c, n), drive, input, output, fm, true),
                             toleranceOfChosenPath())
                    << "block " << block << " channel " << c << " sample " << n;
    }

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->releaseResources();

    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (restored->getParameters()[i]->getValue(), parameters[i]->getValue(), 1.0e-6f) << i;
}

namespace
{
// The host's state of a VST3 (JUCE's hosting keeps it as XML, with the plug-in's own
// component state in base 64) with Pivor's state tree inside changed by `edit`. The
// component state is Pivor's bytes followed by data of JUCE's wrapper, which stays.
juce::MemoryBlock withPivorState (const juce::MemoryBlock& hostState,
                                  const std::function<void (juce::ValueTree&)>& edit)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};
    auto* component = xml->getChildByName ("IComponent");
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (component->getAllSubText());

    auto tree = juce::ValueTree::readFromData (bytes.getData(), bytes.getSize());
    juce::MemoryBlock pivor;
    {
        juce::MemoryOutputStream stream (pivor, false);
        tree.writeToStream (stream);
    }
    edit (tree);
    juce::MemoryBlock changed;
    {
        juce::MemoryOutputStream stream (changed, false);
        tree.writeToStream (stream);
        stream.write (static_cast<const char*> (bytes.getData()) + pivor.getSize(), bytes.getSize() - pivor.getSize());
    }
    component->deleteAllTextElements();
    component->addTextElement (changed.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

juce::ValueTree pivorStateIn (const juce::MemoryBlock& hostState)
{
    juce::ValueTree tree;
    withPivorState (hostState, [&tree] (juce::ValueTree& t) { tree = t.createCopy(); });
    return tree;
}

// A sine through both channels of a hosted plug-in (the right one negated), block by
// block: what went in and what came out of the left. `beforeBlock` may act first.
struct Played
{
    std::vector<float> in, out;
};

Played playSine (juce::AudioPluginInstance& plugin,
                 int blocks,
                 int blockSize,
                 float amplitude,
                 float step,
                 const std::function<void (int)>& beforeBlock = {})
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    Played played;
    for (int block = 0; block < blocks; ++block)
    {
        if (beforeBlock)
            beforeBlock (block);
        for (int n = 0; n < blockSize; ++n)
        {
            const float x = amplitude * std::sin (step * (float) (blockSize * block + n));
            buffer.setSample (0, n, x), buffer.setSample (1, n, -x);
            played.in.push_back (x);
        }
        plugin.processBlock (buffer, midi);
        played.out.insert (played.out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return played;
}
} // namespace

TEST_F (Vst3Host, OversamplingComesBackWithTheStateAndIsReportedAsLatency)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    EXPECT_FALSE (pivorStateIn (state).hasProperty ("oversampling")) << "off is not saved";

    // A session saved with 8x oversampling chosen on the editor's menu.
    const auto session =
        withPivorState (state, [] (juce::ValueTree& t) { t.setProperty ("oversampling", 8, nullptr); });
    ASSERT_FALSE (session.isEmpty());
    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (session.getData(), (int) session.getSize());
    restored->getParameters()[5]->setValueNotifyingHost (1.0f); // Pivor's own Bypass
    restored->setPlayConfigDetails (2, 2, 48000.0, 512);
    restored->prepareToPlay (48000.0, 512);

    // The host hears the filters' latency, and bypassed audio comes out that much
    // later, unaltered.
    const int latency = restored->getLatencySamples();
    EXPECT_EQ (latency, Oversampling::latencyOf (8));
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int n = 0; n < 512; ++n)
        buffer.setSample (0, n, (float) n / 512.0f), buffer.setSample (1, n, -(float) n / 512.0f);
    const auto original = buffer;
    restored->processBlock (buffer, midi); // the parameter change lands with this block
    buffer = original;
    restored->processBlock (buffer, midi);
    for (int n = latency; n < 512; ++n)
        ASSERT_EQ (buffer.getSample (0, n), original.getSample (0, n - latency)) << n;

    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_EQ ((int) pivorStateIn (again).getProperty ("oversampling"), 8);
    restored->releaseResources();
}

TEST_F (Vst3Host, TheHostsOwnBypassHoldsTheInputBackByTheReportedLatencyAtEveryFactor)
{
    // The wrapper's bypass switch, as a host's bypass button sets it: the input comes out
    // bit for bit, as late as the latency the host makes up for.
    for (int factor : Oversampling::factors)
        for (auto kind : {Oversampling::FilterKind::linearPhase, Oversampling::FilterKind::lowLatency})
        {
            auto plugin = load();
            ASSERT_NE (plugin, nullptr);
            juce::MemoryBlock state;
            plugin->getStateInformation (state);
            const auto session = withPivorState (state,
                                                 [factor, kind] (juce::ValueTree& t)
                                                 {
                                                     t.setProperty ("oversampling", factor, nullptr);
                                                     if (kind == Oversampling::FilterKind::lowLatency)
                                                         t.setProperty ("oversamplingFilters", "low latency", nullptr);
                                                 });
            plugin->setStateInformation (session.getData(), (int) session.getSize());
            plugin->getParameters()[0]->setValueNotifyingHost (0.5f); // Drive 5.5: the curves are not the input
            plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
            plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
            plugin->prepareToPlay (48000.0, 512);
            const int latency = plugin->getLatencySamples();
            EXPECT_EQ (latency, Oversampling::latencyOf (factor, kind)) << factor << "x";

            const auto [in, out] = playSine (*plugin, 4, 512, 0.7f, 0.013f);
            for (std::size_t n = (std::size_t) latency; n < in.size(); ++n)
                ASSERT_EQ (out[n], in[n - (std::size_t) latency]) << factor << "x, sample " << n;
            plugin->releaseResources();
        }
}

TEST_F (Vst3Host, TheHostsOwnBypassFadesInAndOutWithoutAClick)
{
    // A gentle sine, and the host's bypass switched on and off again while it plays, as
    // a host's button does between blocks. No step between two samples much larger
    // than steady running's, and when the fade is over the input, delayed, bit for bit.
    for (int factor : {1, 8})
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        const auto session =
            withPivorState (state, [factor] (juce::ValueTree& t) { t.setProperty ("oversampling", factor, nullptr); });
        plugin->setStateInformation (session.getData(), (int) session.getSize());
        plugin->setPlayConfigDetails (2, 2, 48000.0, 256);
        plugin->prepareToPlay (48000.0, 256);
        const int latency = plugin->getLatencySamples();

        constexpr int offAt = 40, onAt = 80;
        const auto [in, out] =
            playSine (*plugin,
                      120,
                      256,
                      0.4f,
                      0.01f,
                      [&] (int block)
                      {
                          if (block == offAt || block == onAt)
                              plugin->getBypassParameter()->setValueNotifyingHost (block == offAt ? 1.0f : 0.0f);
                      });
        float steady = 0.0f, atChanges = 0.0f;
        for (int n = 30 * 256; n < (int) out.size(); ++n) // past the start-up ramp's 24 blocks
        {
            const float step = std::abs (out[(std::size_t) n] - out[(std::size_t) n - 1]);
            auto& largest = std::abs (n - offAt * 256) < 600 || std::abs (n - onAt * 256) < 600 ? atChanges : steady;
            largest = std::max (largest, step);
        }
        EXPECT_LE (atChanges, 1.5f * steady) << factor << "x: the largest step at a change against steady running's";
        std::printf ("%dx: largest step at the host's bypass %.4f, steady %.4f (%.2f times)\n",
                     factor,
                     (double) atChanges,
                     (double) steady,
                     (double) (atChanges / steady));
        for (int n = offAt * 256 + 240; n < onAt * 256; ++n)
            ASSERT_EQ (out[(std::size_t) n], in[(std::size_t) (n - latency)]) << factor << "x, sample " << n;
        plugin->releaseResources();
    }
}

TEST_F (Vst3Host, RenderingOfflineTakesTheRenderingFactorAndReportsItsLatency)
{
    // A session with 8x for playback and 32x for rendering; the host renders offline
    // (JUCE's hosting passes isNonRealtime on as the VST3 offline process mode).
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto session = withPivorState (state,
                                         [] (juce::ValueTree& t)
                                         {
                                             t.setProperty ("oversampling", 8, nullptr);
                                             t.setProperty ("renderingOversampling", 32, nullptr);
                                         });
    plugin->setStateInformation (session.getData(), (int) session.getSize());
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), Oversampling::latencyOf (8));

    for (bool offline : {true, false})
    {
        plugin->releaseResources();
        plugin->setNonRealtime (offline);
        plugin->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const int wanted = Oversampling::latencyOf (offline ? 32 : 8);
        for (int i = 0; i < 200 && plugin->getLatencySamples() != wanted; ++i)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
            while (juce::dispatchNextMessageOnSystemQueue (true))
            {
            }
            juce::Thread::sleep (10);
        }
        EXPECT_EQ (plugin->getLatencySamples(), wanted) << (offline ? "rendering" : "playing");
    }
    plugin->releaseResources();
}

namespace
{
// Runs the host's message loop (the plug-in's editor lives on it) for a while.
void pumpFor (int milliseconds)
{
    for (int i = 0; i < milliseconds / 10; ++i)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (10);
    }
}
} // namespace

TEST_F (Vst3Host, ChoosingAFactorOnThePanelTellsTheHostTheSessionChanged)
{
    // The user right-clicks Pivor's panel and clicks 16x in its menu (input through
    // XTest, on the plug-in's own window, as from a mouse); the host hears of it through IComponentHandler (JUCE's
    // hosting turns setDirty into a change that no parameter shows) and takes the new latency.
    struct Ears : juce::AudioProcessorListener
    {
        std::atomic<int> stateChanges {0};
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            stateChanges += details.nonParameterStateChanged ? 1 : 0;
        }
    } ears;

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->addListener (&ears);
    plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpFor (500);

    // A right-click on the panel's background, below the FM knob, opens its menu with
    // its top left under the pointer: the presets, the heading "Oversampling", then the
    // factors from Off, a row each of JUCE's popup menus (22 pixels); 16x is the fifth.
    constexpr int menuX = 200, menuY = 370, row = 22, offRow = 65;
    ASSERT_TRUE (HostWindow::click (menuX, menuY, 3)) << "the display has no XTest";
    pumpFor (500);
    HostWindow::click (menuX + 60, menuY + offRow + 4 * row, 1);
    pumpFor (200);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 500 && (ears.stateChanges == 0 || plugin->getLatencySamples() == 0); ++i)
    {
        buffer.clear();
        plugin->processBlock (buffer, midi);
        pumpFor (10);
    }
    EXPECT_GE (ears.stateChanges.load(), 1);
    EXPECT_EQ (plugin->getLatencySamples(), Oversampling::latencyOf (16));
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    EXPECT_EQ ((int) pivorStateIn (state).getProperty ("oversampling"), 16);
    editor.reset();
    plugin->removeListener (&ears);
    plugin->releaseResources();
}

TEST_F (Vst3Host, TheEditorFollowsTheHostsContentScale)
{
    // The host tells the plug-in's view its content scale (JUCE's hosting passes an
    // editor's scale factor on through IPlugViewContentScaleSupport); the editor then
    // fills twice its size in device pixels, drawn as the screenshot program draws it
    // at that scale. It lives in a native window of its own, so the screen is read.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setScaleFactor (2.0f);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    for (int i = 0; i < 100; ++i)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (10);
    }
    EXPECT_EQ (editor->getScreenBounds(), juce::Rectangle<int> (0, 0, 400, 400) * 2);

    const auto folder = juce::File::createTempFile ("pivor-vst3-scale");
    juce::ChildProcess screenshots;
    ASSERT_TRUE (screenshots.start (juce::StringArray {PIVOR_SCREENSHOTS, folder.getFullPathName(), "--scale", "2"}));
    screenshots.waitForProcessToFinish (60000);
    const auto expected = juce::ImageFileFormat::loadFrom (folder.getChildFile ("editor-defaults@2x.png"));
    folder.deleteRecursively();
    ASSERT_EQ (expected.getWidth(), 800);

    const auto shot = HostWindow::captureScreen (0, 0, 800, 800);
    ASSERT_EQ (shot.width, 800) << "the screen is smaller than the editor at 2x";
    int differing = 0;
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x)
        {
            const auto want = expected.getPixelAt (x, y);
            const auto got = juce::Colour (shot.pixels[(std::size_t) (y * 800 + x)]);
            differing += std::abs (want.getRed() - got.getRed()) > 24 ||
                         std::abs (want.getGreen() - got.getGreen()) > 24 ||
                         std::abs (want.getBlue() - got.getBlue()) > 24;
        }
    EXPECT_LT (differing, 800 * 800 / 200) << "pixels that differ from the screenshot at 2x";
    editor.reset();
}
