// The editor as an LV2 UI, as a host opens it: in a window of the host's, driven by
// idle calls, writing ports in gestures, following the host's ports and scale, and
// choosing the settings through the plug-in, with nothing of the plug-in's memory.

#include "Lv2TestHost.h"
#include "helpers/EditorAccess.h"
#include "helpers/HostWindow.h"
#include "helpers/Pixels.h"
#include "helpers/Snapped.h"
#include "processor/Parameters.h"
#include "processor/Presets.h"

#include <gtest/gtest.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <X11/keysym.h>

using namespace Lv2Test;

namespace
{
// What a host's UI side records of the editor: port writes, atom messages and touch
// gestures; and, as a host does, it takes each write into the plug-in's ports.
struct UiHost
{
    struct Write
    {
        std::uint32_t port;
        float value;
    };
    std::vector<Write> writes;
    std::vector<Lv2Messages::Message> messagesSent;
    std::vector<std::pair<std::uint32_t, bool>> touches;
    juce::Point<int> requestedSize;
    Lv2Host* plugin = nullptr;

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
        auto& self = *static_cast<UiHost*> (c);
        if (protocol == 0)
        {
            ASSERT_EQ (size, sizeof (float));
            self.writes.push_back ({port, *static_cast<const float*> (data)});
        }
        else
        {
            ASSERT_EQ (protocol, messages.eventTransfer());
            ASSERT_EQ (port, Lv2Ports::control);
            self.messagesSent.push_back (messages.read (static_cast<const LV2_Atom*> (data), size));
        }
        if (self.plugin != nullptr)
            self.plugin->fromUi (port, size, protocol, data);
    }

    // The last value written to a parameter's port, or -1.
    float lastWrite (Control c) const
    {
        float value = -1.0f;
        for (const auto& w : writes)
            if (w.port == Lv2Ports::controlPort (c))
                value = w.value;
        return value;
    }
};

// The editor inside the UI's window: the panel JUCE put on the desktop for it.
TonvakAudioProcessorEditor* editorIn (LV2UI_Widget widget)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c->getWindowHandle() == widget && c->getNumChildComponents() > 0)
            return dynamic_cast<TonvakAudioProcessorEditor*> (c->getChildComponent (0));
    return nullptr;
}

// The editor as an LV2 UI of an instance, in a window of the host's, as a host that
// offers no instance access opens it: the host hands it its port values and the
// plug-in's reports, and takes in what it writes.
struct OpenUi
{
    UiHost uiHost;
    Lv2Host& host;
    HostWindow hostWindow {400, 400};
    const LV2UI_Descriptor& descriptor = *lv2ui_descriptor (0);
    const LV2UI_Idle_Interface& idleInterface =
        *static_cast<const LV2UI_Idle_Interface*> (descriptor.extension_data (LV2_UI__idleInterface));
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle = nullptr;
    bool resized = false;

    // With a scale, the host offers it as ui:scaleFactor through the options feature.
    // The host's window takes the size the UI asks for at once, or, as GTK hosts do,
    // a moment later (`resizeLater`: at the first settle).
    explicit OpenUi (Lv2Host& hostToUse, float scale = 0.0f, bool resizeLater = false)
        : host (hostToUse)
    {
        uiHost.plugin = &host;
        const LV2_Feature parent {LV2_UI__parent, hostWindow.handle()};
        const LV2_Feature touch {LV2_UI__touch, &uiHost.touch};
        const LV2_Feature resize {LV2_UI__resize, &uiHost.resize};
        const LV2_Options_Option options[] = {
            {LV2_OPTIONS_INSTANCE, 0, urids (LV2_UI__scaleFactor), sizeof (float), urids (LV2_ATOM__Float), &scale},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature optionsFeature {LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options)};
        const LV2_Feature* features[] = {
            &urids.feature, &parent, &touch, &resize, scale > 0.0f ? &optionsFeature : nullptr, nullptr};
        handle =
            descriptor.instantiate (&descriptor, PIVOR_LV2_URI, "/unused", UiHost::write, &uiHost, &widget, features);
        if (handle == nullptr)
            return;
        // The host tells a new UI every control port's value.
        host.toUi = [this] (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
        { descriptor.port_event (handle, port, size, format, buffer); };
        host.tellUi (true);
        if (!resizeLater)
            resizeHostWindow();
    }

    void resizeHostWindow()
    {
        if (uiHost.requestedSize != juce::Point<int>() && !resized)
            hostWindow.resize (uiHost.requestedSize.x, uiHost.requestedSize.y);
        resized = true;
    }

    // A few idle calls, time for the editor to paint; a late host resizes its window
    // after the first of them.
    void settle()
    {
        for (int i = 0; i < 20; ++i)
        {
            idle();
            juce::Thread::sleep (10);
            if (i == 2)
                resizeHostWindow();
        }
    }

    ~OpenUi()
    {
        host.toUi = nullptr;
        if (handle != nullptr)
            descriptor.cleanup (handle);
    }

    int idle() { return idleInterface.idle (handle); }
    TonvakAudioProcessorEditor& editor() { return *editorIn (widget); }

    // The host reports a control port's value.
    void portEvent (std::size_t parameter, float value)
    {
        descriptor.port_event (handle, Lv2Ports::controlPort (parameter), sizeof (float), 0, &value);
    }
};

// The item of the editor's menu whose text starts so, as a user picks it.
void pick (TonvakAudioProcessorEditor& editor, const juce::String& start)
{
    const auto menu = EditorTestAccess::settingsMenu (editor);
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text.startsWith (start) && it.getItem().action)
        {
            it.getItem().action();
            return;
        }
    ADD_FAILURE() << "no item " << start;
}
} // namespace

TEST (Lv2Ui, TheEditorWritesPortsInGesturesAndFollowsTheHostsPorts)
{
    Lv2Host host;
    OpenUi open (host);
    auto& uiHost = open.uiHost;
    const auto ui = open.handle;
    const auto& descriptor = open.descriptor;
    const auto& idle = open.idleInterface;
    EXPECT_STREQ (descriptor.URI, PIVOR_LV2_URI ":UI");
    ASSERT_NE (ui, nullptr);
    EXPECT_NE (open.widget, nullptr);
    EXPECT_EQ (uiHost.requestedSize, juce::Point<int> (400, 400));

    auto* editor = editorIn (open.widget);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isShowing() && editor->getTopLevelComponent()->isOnDesktop());
    // It asked the plug-in for its settings, and wrote nothing of the host's values back.
    ASSERT_EQ (uiHost.messagesSent.size(), 1u);
    EXPECT_EQ (uiHost.messagesSent[0].kind, Lv2Messages::Message::get);
    EXPECT_TRUE (uiHost.writes.empty());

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

    // The plug-in plays them at its next run.
    host.run (juce::AudioBuffer<float> (2, 64), 0, 64, false);
    EXPECT_EQ (host.value (fm), 12.0f);
    EXPECT_EQ (host.value (algo), 1.0f);

    // Automation: the host moves Drive's port and runs the plug-in on its audio thread,
    // then tells the UI; the knob follows, and nothing is echoed back to the host.
    uiHost.writes.clear();
    host.controls[drive] = 7.5f;
    std::thread audioThread ([&] { host.run (juce::AudioBuffer<float> (2, 64), 0, 64, false); });
    audioThread.join();
    EXPECT_EQ (idle.idle (ui), 0);
    EXPECT_DOUBLE_EQ (EditorTestAccess::driveKnob (*editor).getValue(), (double) snapped (1.0f, 10.0f, 7.5f));
    EXPECT_TRUE (uiHost.writes.empty());

    // While the user holds a knob, the host's echo of an older value does not pull it
    // back.
    auto& knob = EditorTestAccess::fmKnob (*editor);
    EditorTestAccess::processor (*editor).getParameters()[fm]->beginChangeGesture();
    knob.setValue (14.0, juce::sendNotificationSync);
    open.portEvent (fm, 12.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 14.0);
    EditorTestAccess::processor (*editor).getParameters()[fm]->endChangeGesture();

    // A second UI on the same instance shows the same and works alike.
    {
        OpenUi second (host);
        ASSERT_NE (second.handle, nullptr);
        EXPECT_DOUBLE_EQ (EditorTestAccess::fmKnob (second.editor()).getValue(), 14.0);
        EXPECT_EQ (second.idle(), 0);
    }
    host.toUi = [&] (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    { descriptor.port_event (ui, port, size, format, buffer); };
    EXPECT_EQ (idle.idle (ui), 0);
}

TEST (Lv2Ui, TheEditorShowsWhatTheHostHoldsForAnInstanceThatNeverRuns)
{
    // A host that shows the UI of an instance it does not run (an effect dialog, a
    // deactivated plug-in) tells the UI its values through port_event only.
    Lv2Host host;
    OpenUi open (host);
    ASSERT_NE (open.handle, nullptr);
    auto& editor = open.editor();

    const std::array<float, numParameters> held {5.5f, 1.2f, 0.8f, 9.0f, 1.0f, 1.0f};
    for (std::size_t i = 0; i < numParameters; ++i)
        open.portEvent (i, held[i]);
    open.idle();

    // The knobs show the values as the parameters hold them, to the float's precision.
    EXPECT_NEAR (EditorTestAccess::driveKnob (editor).getValue(), 5.5, 1.0e-6);
    EXPECT_NEAR (EditorTestAccess::inputKnob (editor).getValue(), 1.2, 1.0e-6);
    EXPECT_NEAR (EditorTestAccess::outputKnob (editor).getValue(), 0.8, 1.0e-6);
    EXPECT_DOUBLE_EQ (EditorTestAccess::fmKnob (editor).getValue(), 9.0);
    EXPECT_TRUE (EditorTestAccess::algoToggle (editor).getToggleState());
    EXPECT_TRUE (EditorTestAccess::bypassToggle (editor).getToggleState());
    EXPECT_TRUE (open.uiHost.writes.empty()) << "the host's own values were written back to it";

    // What the user then changes is written alone.
    EditorTestAccess::fmKnob (editor).setValue (12.0, juce::sendNotificationSync);
    ASSERT_EQ (open.uiHost.writes.size(), 1u);
    EXPECT_EQ (open.uiHost.writes[0].port, Lv2Ports::controlPort (fm));
    EXPECT_FLOAT_EQ (open.uiHost.writes[0].value, 12.0f);

    // The host's echo of the write changes nothing, and a port that is not a control
    // port, or a value that is not a float, is not taken.
    open.portEvent (fm, 12.0f);
    const float ignored = 3.0f;
    open.descriptor.port_event (open.handle, Lv2Ports::firstAudioInput, sizeof (float), 0, &ignored);
    open.descriptor.port_event (open.handle, Lv2Ports::controlPort (drive), sizeof (float), 1, &ignored);
    open.descriptor.port_event (open.handle, Lv2Ports::controlPort (drive), 2, 0, &ignored);
    open.descriptor.port_event (open.handle, Lv2Ports::notify, 3, messages.eventTransfer(), &ignored);
    EXPECT_EQ (open.uiHost.writes.size(), 1u);
    EXPECT_DOUBLE_EQ (EditorTestAccess::fmKnob (editor).getValue(), 12.0);
    EXPECT_NEAR (EditorTestAccess::driveKnob (editor).getValue(), 5.5, 1.0e-6);
}

TEST (Lv2Ui, TheEditorChoosesTheOversamplingThroughThePluginAndShowsWhatItReports)
{
    // The UI has nothing of the plug-in but what the host passes between them: it asks
    // for the settings, sends the user's choices as patch:Set, and shows what the
    // plug-in reports, a host's own choice included.
    Lv2Host host;
    OpenUi open (host);
    ASSERT_NE (open.handle, nullptr);
    auto& editor = open.editor();
    auto& model = EditorTestAccess::processor (editor);
    const auto silence = juce::AudioBuffer<float> (2, 64);
    host.set (Lv2Ports::oversamplingSetting, 4); // chosen before the UI opened
    host.run (silence, 0, 64, false);
    EXPECT_EQ (model.getOversampling(), 4);

    // The user picks 16x: the plug-in plays it from its next run, and tells the host
    // that the session changed; the latency comes in milliseconds as well, now that the
    // plug-in told the UI its rate.
    pick (editor, "16x");
    ASSERT_FALSE (open.uiHost.messagesSent.empty());
    EXPECT_EQ (open.uiHost.messagesSent.back().kind, Lv2Messages::Message::set);
    EXPECT_EQ (open.uiHost.messagesSent.back().value, 16.0);
    host.run (silence, 0, 64, false);
    EXPECT_EQ (host.sound().oversampling(), 16);
    EXPECT_EQ (host.stateChanges, 1);
    EXPECT_EQ (host.latency, (float) Oversampling::latencyOf (16));
    EXPECT_TRUE (EditorTestAccess::tooltipFor (editor, editor).contains ("16x, linear-phase filters"));
    EXPECT_TRUE (EditorTestAccess::tooltipFor (editor, editor).contains (" ms"));

    // The filters and the factor while rendering, from the menu as well.
    pick (editor, "Low latency");
    host.run (silence, 0, 64, false);
    EXPECT_EQ (host.sound().filters(), Oversampling::FilterKind::lowLatency);

    // A host's generic view chooses: the editor follows the plug-in's report, and says
    // nothing back.
    const auto sent = open.uiHost.messagesSent.size();
    host.set (Lv2Ports::oversamplingSetting, 2);
    host.set (Lv2Ports::filtersSetting, 0);
    host.run (silence, 0, 64, false);
    open.idle();
    EXPECT_EQ (model.getOversampling(), 2);
    EXPECT_EQ (model.getOversamplingFilters(), Oversampling::FilterKind::linearPhase);
    EXPECT_EQ (open.uiHost.messagesSent.size(), sent);

    // A factory preset from the menu moves the ports and the settings alike.
    const auto menu = EditorTestAccess::settingsMenu (editor);
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().text == "Bell Fold")
            it.getItem().action();
    host.run (silence, 0, 64, false);
    const auto& bell = *PresetList::named ("Bell Fold");
    EXPECT_EQ (host.sound().oversampling(), bell.oversampling);
    for (std::size_t i = 0; i < numParameters; ++i)
        EXPECT_EQ (host.sound().value (i), playedValue (parameterTable[i], bell.values[i])) << parameterTable[i].id;
}

TEST (Lv2Ui, TheEditorTakesTheHostsScaleFactorSharpAndClickable)
{
    for (float scale : {2.0f, 1.5f, 1.25f})
    {
        // The host offers its scale: the UI asks for a window that much larger, and
        // the editor fills it as the screenshot program draws it at that scale.
        Lv2Host host;
        OpenUi open (host, scale);
        ASSERT_NE (open.handle, nullptr);
        const int size = juce::roundToInt (400.0f * scale);
        EXPECT_EQ (open.uiHost.requestedSize, juce::Point<int> (size, size)) << scale;
        auto& editor = open.editor();
        open.settle();

        const auto shot = HostWindow::captureScreen (0, 0, size, size);
        const auto expected = render (editor, true, scale);
        ASSERT_EQ (shot.width, expected.getWidth()) << "the screen is smaller than the editor at " << scale;
        juce::Image captured (juce::Image::ARGB, size, size, false);
        int differing = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto want = expected.getPixelAt (x, y);
                const auto got = juce::Colour (shot.pixels[(std::size_t) (y * size + x)]);
                captured.setPixelAt (x, y, got);
                differing += std::abs (want.getRed() - got.getRed()) > 24 ||
                             std::abs (want.getGreen() - got.getGreen()) > 24 ||
                             std::abs (want.getBlue() - got.getBlue()) > 24;
            }
        EXPECT_LT (differing, size * size / 200) << "pixels that differ from the screenshot at " << scale;
        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("pivor-lv2-editor@" + juce::String (scale) + "x.png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (captured, stream);

        // A click where Bypass is drawn switches it, and the host hears of it.
        const auto bypassAt = EditorTestAccess::bypassToggle (editor).getBounds().getCentre().toFloat() * scale;
        juce::ChildProcess click;
        ASSERT_TRUE (click.start (juce::StringArray {"xdotool",
                                                     "mousemove",
                                                     juce::String (juce::roundToInt (bypassAt.x)),
                                                     juce::String (juce::roundToInt (bypassAt.y)),
                                                     "click",
                                                     "1"}));
        click.waitForProcessToFinish (5000);
        open.settle();
        EXPECT_FLOAT_EQ (host.controls[bypass], 1.0f) << scale;
        ASSERT_FALSE (open.uiHost.writes.empty()) << scale;
        EXPECT_EQ (open.uiHost.writes.back().port, Lv2Ports::controlPort (bypass));
    }
}

TEST (Lv2Ui, AScaleTheHostChangesLaterResizesTheEditor)
{
    // A window moved to a screen of another scale: the host sets the option again.
    Lv2Host host;
    OpenUi open (host);
    ASSERT_NE (open.handle, nullptr);
    EXPECT_EQ (open.uiHost.requestedSize, juce::Point<int> (400, 400));
    const auto& options =
        *static_cast<const LV2_Options_Interface*> (open.descriptor.extension_data (LV2_OPTIONS__interface));

    for (const auto& [scale, size] : {std::pair {1.75f, 700}, std::pair {1.0f, 400}, std::pair {-3.0f, 400}})
    {
        const LV2_Options_Option changed[] = {
            {LV2_OPTIONS_INSTANCE, 0, urids (LV2_UI__scaleFactor), sizeof (float), urids (LV2_ATOM__Float), &scale},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        EXPECT_EQ (options.set (open.handle, changed), (std::uint32_t) LV2_OPTIONS_SUCCESS);
        EXPECT_EQ (open.uiHost.requestedSize, juce::Point<int> (size, size)) << scale;
        EXPECT_EQ (open.editor().getTopLevelComponent()->getWidth(), size) << scale;
    }
}

namespace
{
// The pointer far from every window of the test's, where its presence cannot nudge one.
void movePointerAway()
{
    juce::ChildProcess move;
    if (move.start (juce::StringArray {"xdotool", "mousemove", "1900", "1180"}))
        move.waitForProcessToFinish (5000);
}

// How many pixels of a capture of the screen's top left differ from the editor as the
// screenshot program draws it at that scale.
int pixelsAwayFromThePanel (juce::Component& editor, float scale)
{
    const auto expected = render (editor, true, scale);
    const auto shot = HostWindow::captureScreen (0, 0, expected.getWidth(), expected.getHeight());
    if (shot.width != expected.getWidth())
        return expected.getWidth() * expected.getHeight();
    int differing = 0;
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
        {
            const auto want = expected.getPixelAt (x, y);
            const auto got = juce::Colour (shot.pixels[(std::size_t) (y * shot.width + x)]);
            differing += std::abs (want.getRed() - got.getRed()) > 24 ||
                         std::abs (want.getGreen() - got.getGreen()) > 24 ||
                         std::abs (want.getBlue() - got.getBlue()) > 24;
        }
    return differing;
}
} // namespace

TEST (Lv2Ui, TheWholePanelIsDrawnWithNoInputEventAtEveryScale)
{
    // A host that only calls the idle interface, as many do while nothing happens:
    // no pointer over the window, no key, no expose of the host's own. Each open must
    // show the whole panel, at its full size, from the UI's own doing, whether the
    // host's window took the UI's size at once or a moment later.
    movePointerAway();
    for (float scale : {1.0f, 1.25f, 2.0f})
    {
        int whole = 0;
        constexpr int opens = 10;
        for (int attempt = 0; attempt < opens; ++attempt)
        {
            Lv2Host host;
            OpenUi open (host, scale, attempt % 2 == 1);
            ASSERT_NE (open.handle, nullptr);
            open.settle();
            auto& editor = open.editor();
            const int size = juce::roundToInt (400.0f * scale);
            const int away = pixelsAwayFromThePanel (editor, scale);
            whole += away < size * size / 200 ? 1 : 0;
        }
        std::printf ("at %gx: the whole panel in %d of %d opens\n", (double) scale, whole, opens);
        EXPECT_EQ (whole, opens) << "opens at " << scale << "x that showed the whole panel";
    }
}

TEST (Lv2Ui, KeysTypedIntoTheHostsWindowPlayThePanelAndReachTheHost)
{
    // Keys as a user types them (through XTest) into the UI in the host's window, the
    // pointer over it: a click on the panel's background gives it the keyboard, Tab
    // reaches Input (with the focus mark), End takes it to its top; two more Tabs and
    // Page Up raise FM by ten steps; Tab and Space switch Bypass on. The host hears
    // each on its port.
    Lv2Host host;
    OpenUi open (host);
    ASSERT_NE (open.handle, nullptr);
    open.settle();
    ASSERT_TRUE (HostWindow::click (200, 370, 1)) << "the display has no XTest";
    open.settle();
    const auto type = [&open] (unsigned long keysym)
    {
        HostWindow::pressKey (keysym);
        open.settle();
    };
    type (XK_Tab);
    // The mark round the Input knob (13, 61, 105, 105): the ring's blue, nowhere else.
    const auto blueIn = [] (int x, int y, int w, int h)
    {
        const auto shot = HostWindow::captureScreen (x, y, w, h);
        int count = 0;
        for (auto pixel : shot.pixels)
            count += std::abs ((int) ((pixel >> 16) & 0xff) - 0x4f) < 40 &&
                     std::abs ((int) ((pixel >> 8) & 0xff) - 0xc3) < 40 && std::abs ((int) (pixel & 0xff) - 0xf7) < 40;
        return count;
    };
    EXPECT_GT (blueIn (8, 56, 115, 115), 200);
    EXPECT_EQ (blueIn (280, 56, 115, 115), 0);
    for (auto keysym : {XK_End, XK_Tab, XK_Tab, XK_Prior, XK_Tab, XK_space})
        type (keysym);

    EXPECT_FLOAT_EQ (open.uiHost.lastWrite (input), 1.75f);
    EXPECT_FLOAT_EQ (open.uiHost.lastWrite (fm), 1.1f);
    EXPECT_FLOAT_EQ (open.uiHost.lastWrite (bypass), 1.0f);
    host.run (juce::AudioBuffer<float> (2, 64), 0, 64, false);
    EXPECT_FLOAT_EQ (host.value (bypass), 1.0f);
}
