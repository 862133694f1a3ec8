#include "editor/ReadOuts.h"
#include "editor/StandalonePanel.h"
#include "helpers/EditorAccess.h"
#include "helpers/MessagePump.h"
#include "helpers/Pixels.h"
#include "processor/Parameters.h"
#include "processor/Presets.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <map>

using Access = EditorTestAccess;

namespace
{
struct EditorTest : ::testing::Test
{
    TonvakAudioProcessor processor;
    std::unique_ptr<TonvakAudioProcessorEditor> editor {
        dynamic_cast<TonvakAudioProcessorEditor*> (processor.createEditor())};

    void set (const char* id, float plainValue) { setPlainValue (processor.apvts, id, plainValue); }
    float get (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void setKnobs (float drive, float input, float output, float fm)
    {
        set (ParameterIds::drive, drive);
        set (ParameterIds::input, input);
        set (ParameterIds::output, output);
        set (ParameterIds::fm, fm);
    }

    ReadOuts readOuts()
    {
        return ReadOuts::fromKnobs (Access::fmKnob (*editor).getValue(),
                                    Access::inputKnob (*editor).getValue(),
                                    Access::driveKnob (*editor).getValue(),
                                    Access::outputKnob (*editor).getValue());
    }

    // What paint draws beneath the controls, and the whole editor with them.
    juce::Image painted() { return render (*editor, false); }
    juce::Image withControls() { return render (*editor, true); }

    juce::Image ground()
    {
        juce::Image image (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1f1f1f));
        g.drawImageAt (
            juce::ImageCache::getFromMemory (BinaryData::Pivor_Skin_png, BinaryData::Pivor_Skin_pngSize), 0, 0);
        return image;
    }

    bool controlsShown()
    {
        for (auto* c : Access::controls (*editor))
            if (!c->isVisible())
                return false;
        return true;
    }
    bool controlsHidden()
    {
        for (auto* c : Access::controls (*editor))
            if (c->isVisible())
                return false;
        return true;
    }
    // The machine over every control (the panel's tooltip window, which keeps itself
    // above everything, may still be above it).
    bool slotShown()
    {
        auto& machine = Access::slotMachine (*editor);
        const int index = editor->getIndexOfChildComponent (&machine);
        for (auto* control : Access::controls (*editor))
            if (editor->getIndexOfChildComponent (control) > index)
                return false;
        return machine.isVisible() && machine.getParentComponent() == editor.get();
    }
};

// Pixels within 40 per channel of a colour: small text is anti-aliased, so few of its
// pixels carry the exact colour, but the dark skin is far from both white and red.
int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 40; };
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (near (p.getRed(), colour.getRed()) && near (p.getGreen(), colour.getGreen()) &&
                near (p.getBlue(), colour.getBlue()))
                ++count;
        }
    return count;
}
} // namespace

TEST_F (EditorTest, ControlsAreLaidOutForEachSize)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        int width, height;
        R drive, input, output, fm, algo, bypass;
    };
    const R d400 {285, 61, 105, 105}, i400 {13, 61, 105, 105}, o400 {285, 233, 105, 105}, f400 {100, 100, 200, 200},
        a400 {13, 250, 50, 50}, b400 {13, 200, 100, 50};
    const Case cases[] = {
        {400, 400, d400, i400, o400, f400, a400, b400},
        {401, 400, d400, i400, o400, f400, a400, b400},
        {400, 401, d400, i400, o400, f400, a400, b400},
        {300,
         500,
         {236, 111, 105, 105},
         {-36, 111, 105, 105},
         {236, 283, 105, 105},
         {50, 150, 200, 200},
         {-36, 300, 50, 50},
         {-36, 250, 100, 50}},
    };

    EXPECT_EQ (editor->getWidth(), 400);
    EXPECT_EQ (editor->getHeight(), 400);
    EXPECT_TRUE (controlsShown());
    EXPECT_EQ (Access::slotMachine (*editor).getParentComponent(), nullptr);
    EXPECT_TRUE (Access::timer (*editor).isTimerRunning());
    EXPECT_EQ (Access::timer (*editor).getTimerInterval(), 180000);

    for (const auto& c : cases)
    {
        editor->setSize (c.width, c.height);
        const R expected[] = {c.drive, c.input, c.output, c.fm, c.algo, c.bypass};
        const auto controls = Access::controls (*editor);
        for (size_t i = 0; i < controls.size(); ++i)
            EXPECT_EQ (controls[i]->getBounds(), expected[i]) << c.width << "x" << c.height << " control " << i;
        EXPECT_EQ (Access::slotMachine (*editor).getBounds(), R (0, 0, c.width, c.height));
    }

    // Children in the order Drive, Input, Output, FM, Algo, Bypass.
    const auto controls = Access::controls (*editor);
    for (int i = 0; i < (int) controls.size(); ++i)
        EXPECT_EQ (editor->getChildComponent (i), controls[(size_t) i]);
}

TEST_F (EditorTest, CasinoModeCycle)
{
    auto& machine = Access::slotMachine (*editor);
    const auto& timer = Access::timer (*editor);

    Access::fireTimer (*editor);
    EXPECT_TRUE (controlsHidden());
    EXPECT_TRUE (slotShown());
    EXPECT_EQ (machine.getBounds(), editor->getLocalBounds());

    // Paints and further firings without a close change nothing.
    painted();
    Access::fireTimer (*editor);
    EXPECT_TRUE (slotShown());
    EXPECT_EQ (timer.getTimerInterval(), 180000);

    // X pressed: the next paint brings the controls back and re-arms with a random delay.
    machine.close();
    const int countAfterClose = machine.closeCount;
    painted();
    EXPECT_TRUE (controlsShown());
    EXPECT_FALSE (machine.isVisible());
    EXPECT_EQ (machine.closeCount, countAfterClose + 1);
    juce::SortedSet<int> delays;
    delays.add (timer.getTimerInterval());

    // Every paint before the timer fires repeats the return with a new delay.
    for (int i = 0; i < 5; ++i)
    {
        painted();
        delays.add (timer.getTimerInterval());
    }
    EXPECT_EQ (machine.closeCount, countAfterClose + 6);
    EXPECT_GT (delays.size(), 1);
    for (int delay : delays)
        EXPECT_TRUE (delay >= 1 && delay <= 599999) << delay;

    // The next firing shows the machine again and clears the flag: paints leave it up.
    Access::fireTimer (*editor);
    EXPECT_FALSE (machine.closed);
    painted();
    EXPECT_TRUE (slotShown());
    EXPECT_TRUE (controlsHidden());

    // A firing between the close and the paint leaves the machine up.
    machine.close();
    Access::fireTimer (*editor);
    painted();
    EXPECT_TRUE (slotShown());
    EXPECT_TRUE (controlsHidden());
}

TEST_F (EditorTest, ReadOutsFollowTheKnobsAndTruncate)
{
    struct Case
    {
        float drive, input, output, fm;
        ReadOuts expected; // fm, input, drive, output
    };
    const Case cases[] = {
        {1.0f, 0.88f, 1.0f, 1.0f, {0, 50, 0, 100}}, // defaults
        {10.0f, 1.75f, 1.0f, 18.0f, {100, 100, 100, 100}},
        {1.0f, 0.0f, 0.0f, 1.0f, {0, 0, 0, 0}},
        {7.29f, 0.88f, 0.70f, 1.0f, {0, 50, 69, 69}},
        {7.30f, 0.88f, 0.69f, 1.0f, {0, 50, 69, 68}},
        {7.25f, 1.22f, 0.70f, 12.80f, {69, 69, 69, 69}},
    };

    for (const auto& c : cases)
    {
        setKnobs (c.drive, c.input, c.output, c.fm);
        const auto r = readOuts();
        EXPECT_EQ (r.fm, c.expected.fm) << c.fm;
        EXPECT_EQ (r.input, c.expected.input) << c.input;
        EXPECT_EQ (r.drive, c.expected.drive) << c.drive;
        EXPECT_EQ (r.output, c.expected.output) << c.output;
    }
}

TEST_F (EditorTest, PraiseBurstsOnlyWhileEveryReadOutShowsSixtyNine)
{
    struct Case
    {
        float drive, input, output, fm;
        bool bursts;
    };
    const Case cases[] = {
        {7.25f, 1.22f, 0.70f, 12.80f, true},
        {7.20f, 1.22f, 0.70f, 12.80f, false}, // Drive reads 68
        {7.25f, 1.23f, 0.70f, 12.80f, false}, // Input reads 70
        {7.25f, 1.22f, 0.69f, 12.80f, false}, // Output reads 68
        {7.25f, 1.22f, 0.70f, 12.95f, false}, // FM reads 70
    };

    for (const auto& c : cases)
    {
        setKnobs (c.drive, c.input, c.output, c.fm);

        // Words land at random places, so two paints of a burst differ; without one they match.
        const auto first = painted();
        const auto second = painted();
        EXPECT_EQ (!sameImages (first, second), c.bursts)
            << c.drive << " " << c.input << " " << c.output << " " << c.fm;
    }
}

TEST_F (EditorTest, RingsTracesReadOutsAndCaptionsInTheirColours)
{
    const juce::Colour bypassRed (0xff790000);

    // The four rings, drawn by the knobs over the painted skin.
    const auto whole = withControls();
    for (auto p : {juce::Point<int> (200, 105),
                   juce::Point<int> (65, 66),
                   juce::Point<int> (337, 66),
                   juce::Point<int> (337, 238)})
        EXPECT_TRUE (isWhite (whole.getPixelAt (p.x, p.y))) << p.toString();

    struct Case
    {
        bool bypass, algo;
    };
    for (const auto& c : {Case {false, false}, Case {true, false}, Case {false, true}, Case {true, true}})
    {
        set (ParameterIds::bypass, c.bypass ? 1.0f : 0.0f);
        set (ParameterIds::algo, c.algo ? 1.0f : 0.0f);
        const auto picture = painted();
        const auto traceColour = c.bypass ? bypassRed : juce::Colours::white;
        const auto what = juce::String ("bypass ") + (c.bypass ? "on" : "off") + ", algo " + (c.algo ? "on" : "off");

        // Read-outs and the algorithm caption in the trace colour.
        EXPECT_GT (countColour (picture, {149, 114, 100, 50}, traceColour), 20) << what;
        EXPECT_GT (countColour (picture, {15, 71, 100, 25}, traceColour), 10) << what;
        EXPECT_GT (countColour (picture, {0, 283, 95, 25}, traceColour), 10) << what;

        // BYPASS in red while on, else white.
        EXPECT_GT (countColour (picture, {0, 234, 72, 25}, c.bypass ? bypassRed : juce::Colours::white), 10) << what;

        // Indicator squares only for the toggles that are on.
        EXPECT_EQ (countColour (picture, {18, 267, 15, 15}, juce::Colours::white) > 20, c.algo) << what;
        EXPECT_EQ (countColour (picture, {18, 217, 15, 15}, juce::Colours::white) > 20, c.bypass) << what;

        // The brightest trace pixel in trace B's area has the trace's hue.
        juce::Colour brightest;
        for (int y = 100; y < 140; ++y)
            for (int x = 22; x < 108; ++x)
                if (picture.getPixelAt (x, y).getPerceivedBrightness() > brightest.getPerceivedBrightness())
                    brightest = picture.getPixelAt (x, y);
        const bool hueMatches =
            c.bypass ? (brightest.getRed() > 90 && brightest.getGreen() < 50 && brightest.getBlue() < 50)
                     : (brightest.getRed() > 180 && std::abs (brightest.getRed() - brightest.getBlue()) < 8);
        EXPECT_TRUE (hueMatches) << what << " " << brightest.toString();
    }

    // The two captions differ only in the digit.
    set (ParameterIds::bypass, 0.0f);
    set (ParameterIds::algo, 0.0f);
    const auto one = painted();
    set (ParameterIds::algo, 1.0f);
    const auto two = painted();
    EXPECT_EQ (differingPixels (one, two, {0, 283, 62, 25}), 0);
    EXPECT_GT (differingPixels (one, two, {62, 283, 33, 25}), 10);
}

TEST_F (EditorTest, WithInputAtZeroThreeTracesAreFlat)
{
    set (ParameterIds::input, 0.0f);
    set (ParameterIds::drive, 6.0f);
    set (ParameterIds::fm, 9.0f);
    const auto picture = painted();
    const auto background = ground();

    struct Trace
    {
        juce::Rectangle<int> area;
        int row; // the trace's y: the stroke covers this row and the one above
    };
    for (const auto& t :
         {Trace {{112, 150, 176, 100}, 200}, Trace {{25, 98, 80, 40}, 111}, Trace {{296, 270, 84, 50}, 285}})
    {
        int lit = 0;
        for (int y = t.area.getY(); y < t.area.getBottom(); ++y)
            for (int x = t.area.getX(); x < t.area.getRight(); ++x)
                if (picture.getPixelAt (x, y) != background.getPixelAt (x, y))
                {
                    ++lit;
                    EXPECT_TRUE (y == t.row || y == t.row - 1) << "trace at " << t.row << ": pixel " << x << "," << y;
                }
        EXPECT_GT (lit, t.area.getWidth()) << "trace at " << t.row;
    }

    // Trace C still follows Drive.
    int rowsLit = 0;
    for (int y = 90; y < 135; ++y)
        if (differingPixels (picture, background, {300, y, 80, 1}) > 0)
            ++rowsLit;
    EXPECT_GT (rowsLit, 10);
}

TEST_F (EditorTest, ControlsAndParametersFollowEachOther)
{
    auto& algo = Access::algoToggle (*editor);
    auto& bypass = Access::bypassToggle (*editor);

    for (auto* toggle : {&algo, &bypass})
    {
        const char* id = toggle == &algo ? ParameterIds::algo : ParameterIds::bypass;
        toggle->triggerClick();
        pumpMessages();
        EXPECT_EQ (get (id), 1.0f) << id;
        toggle->triggerClick();
        pumpMessages();
        EXPECT_EQ (get (id), 0.0f) << id;

        set (id, 0.5f);
        EXPECT_TRUE (toggle->getToggleState()) << id;
        set (id, 0.49f);
        EXPECT_FALSE (toggle->getToggleState()) << id;
    }

    Access::driveKnob (*editor).setValue (4.2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (get (ParameterIds::drive), 4.2f);

    // A restored state moves the knobs.
    juce::ValueTree state ("Param");
    state.appendChild (juce::ValueTree ("PARAM", {{"id", "d3"}, {"value", 9.5}}), nullptr);
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream stream (bytes, false);
    state.writeToStream (stream);
    stream.flush();
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    pumpMessages();
    EXPECT_DOUBLE_EQ (Access::fmKnob (*editor).getValue(), 9.5);
}

TEST (EditorLifetime, DestroyingTheEditorResetsTheDefaultLookAndFeel)
{
    TonvakAudioProcessor processor;
    juce::LookAndFeel_V4 custom;
    juce::LookAndFeel::setDefaultLookAndFeel (&custom);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &custom);
    }
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), &custom);
}

TEST_F (EditorTest, ARightClickAnywhereOffersOversamplingWithWhatItCosts)
{
    // The menu: each factor with the latency it adds with the filters chosen and its
    // processor time beside Off's, the filters, and the factor when rendering; the
    // current choices ticked, and choosing one sets the processor's.
    using Oversampling::FilterKind;
    processor.setOversampling (8);
    // The costs are measured on a thread of their own when the editor opens; the menu
    // shows them once they are there.
    const auto measured = [this]
    { return Access::settingsMenu (*editor).containsAnyActiveItems() && Access::costsReady (*editor); };
    for (int i = 0; i < 1000 && !measured(); ++i)
        juce::Thread::sleep (10);
    ASSERT_TRUE (measured());
    const auto itemsOf = [this]
    {
        std::map<juce::String, juce::PopupMenu::Item> items;
        const auto menu = Access::settingsMenu (*editor);
        // The factors for rendering, in the submenu after the rest, share their names
        // with the playback ones: they are told apart as "rendering ...".
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (!it.getItem().isSectionHeader && it.getItem().subMenu == nullptr)
            {
                auto key = it.getItem().text.upToFirstOccurrenceOf (" (", false, false);
                items[items.count (key) != 0 ? "rendering " + key : key] = it.getItem();
            }
        return items;
    };
    for (auto kind : {FilterKind::linearPhase, FilterKind::lowLatency})
    {
        processor.setOversamplingFilters (kind);
        auto items = itemsOf();
        EXPECT_EQ (items["Off"].text, "Off");
        for (int factor : {2, 4, 8, 16, 32, 64})
        {
            const auto& item = items[juce::String (factor) + "x"];
            const auto text = item.text;
            EXPECT_TRUE (text.startsWith (juce::String (factor) + "x (latency " +
                                          juce::String (Oversampling::latencyOf (factor, kind)) + " samples, "))
                << text;
            // A rough multiple of Off's time, more for more points.
            const double multiple = text.fromFirstOccurrenceOf (" samples, ", false, false).getDoubleValue();
            EXPECT_GT (multiple, 1.0) << text;
            EXPECT_TRUE (text.endsWith (" times the processor time of Off)")) << text;
            EXPECT_EQ (item.isTicked, factor == 8) << text;
        }
        EXPECT_EQ (items["Linear phase"].isTicked, kind == FilterKind::linearPhase);
        EXPECT_EQ (items["Low latency"].isTicked, kind == FilterKind::lowLatency);
        EXPECT_TRUE (items["Same as playback"].isTicked);
    }

    auto items = itemsOf();
    items["16x"].action();
    EXPECT_EQ (processor.getOversampling(), 16);
    items["Linear phase"].action();
    EXPECT_EQ (processor.getOversamplingFilters(), FilterKind::linearPhase);
    EXPECT_EQ (processor.getLatencySamples(), Oversampling::latencyOf (16));
    items["Low latency"].action();
    EXPECT_EQ (processor.getLatencySamples(), Oversampling::latencyOf (16, FilterKind::lowLatency));
    const auto rendering = itemsOf();
    for (int factor : {16, 32, 64})
        EXPECT_TRUE (rendering.count ("rendering " + juce::String (factor) + "x") != 0) << "rendering at " << factor;
    itemsOf()["rendering 32x"].action();
    EXPECT_EQ (processor.getRenderingOversampling(), 32);
    EXPECT_EQ (processor.getOversampling(), 16);

    // A right-click on the panel or on a control opens it; a left click does not.
    editor->addToDesktop (0);
    editor->setVisible (true);
    for (auto* target :
         {static_cast<juce::Component*> (editor.get()), static_cast<juce::Component*> (&Access::fmKnob (*editor))})
        for (auto button : {juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier})
        {
            const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(),
                                          {10.0f, 10.0f},
                                          juce::ModifierKeys (button),
                                          0.0f,
                                          0.0f,
                                          0.0f,
                                          0.0f,
                                          0.0f,
                                          target,
                                          target,
                                          juce::Time::getCurrentTime(),
                                          {10.0f, 10.0f},
                                          juce::Time::getCurrentTime(),
                                          1,
                                          false);
            Access::rightClicks (*editor).mouseDown (click);
            pumpMessages();
            EXPECT_EQ (juce::PopupMenu::dismissAllActiveMenus(), button == juce::ModifierKeys::rightButtonModifier)
                << (target == editor.get() ? "the panel" : "the FM knob");
        }
    editor->removeFromDesktop();
}

TEST_F (EditorTest, AtTwiceTheScaleThePicturesComeFromTheDoubleSizeArtwork)
{
    // Rows the editor never paints over (the title, the credits) show the skin as it
    // is: the 400 px picture at a scale of 1, the 800 px one pixel for pixel at 2.
    const auto skin = juce::ImageCache::getFromMemory (BinaryData::Pivor_Skin_png, BinaryData::Pivor_Skin_pngSize);
    const auto skin2x =
        juce::ImageCache::getFromMemory (BinaryData::Pivor_Skin2x_png, BinaryData::Pivor_Skin2x_pngSize);
    ASSERT_EQ (skin2x.getWidth(), 800);
    for (const auto& [scale, picture] : {std::pair {1.0f, skin}, std::pair {2.0f, skin2x}})
    {
        const auto drawn = render (*editor, false, scale);
        ASSERT_EQ (drawn.getWidth(), (int) (400 * scale));
        int differing = 0;
        for (int y : {20, 30, 40, 380, 386})
            for (int x = 20; x < 380; ++x)
            {
                const auto at = juce::Point<float> ((float) x, (float) y) * scale;
                differing += drawn.getPixelAt ((int) at.x, (int) at.y) != picture.getPixelAt ((int) at.x, (int) at.y);
            }
        EXPECT_EQ (differing, 0) << "at " << scale << "x";
    }

    // The slot machine's skin and symbols as well.
    Access::fireTimer (*editor);
    auto& machine = Access::slotMachine (*editor);
    const auto casinoSkin2x =
        juce::ImageCache::getFromMemory (BinaryData::casinomodeskin2x_png, BinaryData::casinomodeskin2x_pngSize);
    const auto drawn = render (machine, false, 2.0f);
    int opaqueSkinPixels = 0, matching = 0;
    for (int y = 0; y < 800; y += 3)
        for (int x = 0; x < 800; x += 3)
            if (casinoSkin2x.getPixelAt (x, y).getAlpha() == 255)
            {
                ++opaqueSkinPixels;
                matching += drawn.getPixelAt (x, y) == casinoSkin2x.getPixelAt (x, y);
            }
    EXPECT_GT (opaqueSkinPixels, 1000);
    EXPECT_GT (matching, opaqueSkinPixels * 95 / 100);
}

TEST (StandalonePanel, TheAppsPanelKeepsItsSizeAndCentresInAnyOther)
{
    // The app's processor gives its window a frame around the panel; other hosts get
    // the panel itself.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    TonvakAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto* frame = dynamic_cast<StandalonePanel*> (editor.get());
    ASSERT_NE (frame, nullptr);
    EXPECT_EQ (frame->getBounds(), juce::Rectangle<int> (0, 0, 400, 400));
    EXPECT_EQ (frame->getPanel().getBounds(), juce::Rectangle<int> (0, 0, 400, 400));

    // A size a window manager imposes on the window: the panel stays whole, centred.
    for (const auto& size : {juce::Point<int> (1000, 800), juce::Point<int> (401, 400), juce::Point<int> (300, 500)})
    {
        frame->setSize (size.x, size.y);
        EXPECT_EQ (frame->getPanel().getBounds(),
                   juce::Rectangle<int> ((size.x - 400) / 2, (size.y - 400) / 2, 400, 400))
            << size.toString();
    }
    editor.reset();

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    TonvakAudioProcessor inAHost;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    std::unique_ptr<juce::AudioProcessorEditor> panel (inAHost.createEditor());
    EXPECT_NE (dynamic_cast<TonvakAudioProcessorEditor*> (panel.get()), nullptr);
}

namespace
{
juce::KeyPress key (int code, juce::ModifierKeys modifiers = {}) { return juce::KeyPress (code, modifiers, 0); }

// What a host hears: gestures begun and ended, and values set, for each parameter.
struct GestureEars : juce::AudioProcessorParameter::Listener
{
    int begun = 0, ended = 0, changes = 0;
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
};
} // namespace

TEST_F (EditorTest, TheKeyboardMovesTheFocusAndTheKnobsEachKeyAGesture)
{
    // Tab and Shift-Tab through the controls in reading order, wrapping round; the
    // focus mark only once a key is used, and gone with a click.
    auto& keys = Access::keys (*editor);
    const std::vector<juce::Component*> order {&Access::inputKnob (*editor),
                                               &Access::driveKnob (*editor),
                                               &Access::fmKnob (*editor),
                                               &Access::bypassToggle (*editor),
                                               &Access::outputKnob (*editor),
                                               &Access::algoToggle (*editor)};
    // A window, so that components can take the keyboard focus.
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->grabKeyboardFocus();
    EXPECT_FALSE (Access::focusMarkShown (*editor));
    for (std::size_t i = 0; i < order.size() * 2; ++i)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_TRUE (keys.keyPressed (key (juce::KeyPress::tabKey), focused));
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), order[i % order.size()]) << i;
        EXPECT_TRUE (Access::focusMarkShown (*editor));
        EXPECT_TRUE (Access::focusMarkBounds (*editor).contains (order[i % order.size()]->getBounds()));
    }
    ASSERT_TRUE (keys.keyPressed (key (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier), order.back()));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), order[order.size() - 2]);
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(),
                                  {},
                                  {},
                                  juce::MouseInputSource::defaultPressure,
                                  0.0f,
                                  0.0f,
                                  0.0f,
                                  0.0f,
                                  editor.get(),
                                  editor.get(),
                                  juce::Time::getCurrentTime(),
                                  {},
                                  juce::Time::getCurrentTime(),
                                  1,
                                  false);
    Access::rightClicks (*editor).mouseDown (click);
    EXPECT_FALSE (Access::focusMarkShown (*editor));

    // The knobs' keys, each a gesture of its own: by the interval, ten of them, to the
    // ends, back to the default.
    auto& input = Access::inputKnob (*editor);
    input.grabKeyboardFocus();
    GestureEars ears;
    auto* parameter = processor.apvts.getParameter (ParameterIds::input);
    parameter->addListener (&ears);
    struct Step
    {
        int code;
        float then;
    };
    const Step steps[] = {{juce::KeyPress::rightKey, 0.89f},
                          {juce::KeyPress::upKey, 0.90f},
                          {juce::KeyPress::leftKey, 0.89f},
                          {juce::KeyPress::pageUpKey, 0.99f},
                          {juce::KeyPress::pageDownKey, 0.89f},
                          {juce::KeyPress::endKey, 1.75f},
                          {juce::KeyPress::pageUpKey, 1.75f},
                          {juce::KeyPress::homeKey, 0.0f},
                          {juce::KeyPress::downKey, 0.0f},
                          {juce::KeyPress::deleteKey, 0.88f},
                          {juce::KeyPress::endKey, 1.75f},
                          {juce::KeyPress::backspaceKey, 0.88f}};
    for (const auto& step : steps)
    {
        EXPECT_TRUE (input.keyPressed (key (step.code)));
        EXPECT_NEAR (get (ParameterIds::input), step.then, 1.0e-5f) << step.code;
    }
    EXPECT_EQ (ears.begun, (int) std::size (steps));
    EXPECT_EQ (ears.ended, (int) std::size (steps));
    // With a modifier held the keys are the host's.
    EXPECT_FALSE (input.keyPressed (key (juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier)));
    parameter->removeListener (&ears);

    // Space and Enter flip a toggle.
    auto& bypass = Access::bypassToggle (*editor);
    bypass.grabKeyboardFocus();
    EXPECT_TRUE (keys.keyPressed (key (juce::KeyPress::spaceKey), &bypass));
    pumpMessages(); // a button's click arrives as a message
    EXPECT_EQ (get (ParameterIds::bypass), 1.0f);
    EXPECT_TRUE (keys.keyPressed (key (juce::KeyPress::returnKey), &bypass));
    pumpMessages();
    EXPECT_EQ (get (ParameterIds::bypass), 0.0f);
    editor->removeFromDesktop();
}

TEST_F (EditorTest, ShiftDragIsTenTimesFinerWithoutAJumpAndABubbleShowsTheValue)
{
    auto& drive = Access::driveKnob (*editor);
    const auto event = [&] (float x, float y, juce::ModifierKeys mods)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                 {x, y},
                                 mods,
                                 juce::MouseInputSource::defaultPressure,
                                 0.0f,
                                 0.0f,
                                 0.0f,
                                 0.0f,
                                 &drive,
                                 &drive,
                                 juce::Time::getCurrentTime(),
                                 {50.0f, 50.0f},
                                 juce::Time::getCurrentTime(),
                                 1,
                                 true);
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    drive.mouseDown (event (50.0f, 50.0f, left));
    // 25 pixels up is a tenth of the whole range (250 pixels), 0.9 of Drive's 9.
    drive.mouseDrag (event (50.0f, 25.0f, left));
    EXPECT_NEAR (drive.getValue(), 1.9, 1.0e-6);
    EXPECT_TRUE (Access::valueBubble (*editor).isVisible());
    EXPECT_EQ (Access::valueBubble (*editor).getText(), "Drive 1.90");
    // Shift from here: the next 25 pixels up are a hundredth, from where the knob is.
    drive.mouseDrag (event (50.0f, 25.0f, shift));
    EXPECT_NEAR (drive.getValue(), 1.9, 1.0e-6);
    drive.mouseDrag (event (50.0f, 0.0f, shift));
    EXPECT_NEAR (drive.getValue(), 1.99, 1.0e-6);
    // Let go of Shift: plain again, from there.
    drive.mouseDrag (event (75.0f, 0.0f, left));
    EXPECT_NEAR (drive.getValue(), 2.89, 1.0e-6);
    drive.mouseUp (event (75.0f, 0.0f, left));
    EXPECT_EQ (Access::valueBubble (*editor).getText(), "Drive 2.89");

    // The bubble goes a moment after the last change.
    for (int i = 0; i < 300 && Access::valueBubble (*editor).isVisible(); ++i)
        pumpMessagesFor (10);
    EXPECT_FALSE (Access::valueBubble (*editor).isVisible());
}

TEST_F (EditorTest, TheMenuTypesAValueAppliesPresetsAndTheTooltipSaysWhatPlays)
{
    using Oversampling::FilterKind;
    // "Type a value..." over a knob: Enter sets (held to the range), Escape leaves it.
    auto& fm = Access::fmKnob (*editor);
    const auto typeInto = [&] (const juce::String& text, bool enter)
    {
        const auto menu = Access::settingsMenu (*editor, &fm);
        juce::PopupMenu::MenuItemIterator it (menu, false);
        while (it.next() && it.getItem().text != "Type a value...")
        {
        }
        ASSERT_EQ (it.getItem().text, "Type a value...");
        it.getItem().action();
        auto* field = Access::valueEntry (*editor);
        ASSERT_NE (field, nullptr);
        field->setText (text);
        if (enter)
            field->onReturnKey();
        else
            field->onEscapeKey();
        pumpMessagesFor (20);
        EXPECT_EQ (Access::valueEntry (*editor), nullptr);
    };
    typeInto ("7.5", true);
    EXPECT_FLOAT_EQ (get (ParameterIds::fm), 7.5f);
    typeInto ("42", true);
    EXPECT_FLOAT_EQ (get (ParameterIds::fm), 18.0f);
    typeInto ("-3", true);
    EXPECT_FLOAT_EQ (get (ParameterIds::fm), 1.0f);
    typeInto ("12", false);
    EXPECT_FLOAT_EQ (get (ParameterIds::fm), 1.0f);
    // Not over a knob, the menu has no field to offer.
    const auto plainMenu = Access::settingsMenu (*editor);
    for (juce::PopupMenu::MenuItemIterator it (plainMenu, true); it.next();)
        EXPECT_NE (it.getItem().text, "Type a value...");

    // Each factory preset, as a host would set it: every parameter within a gesture,
    // and the oversampling.
    std::vector<GestureEars> ears (numParameters);
    for (std::size_t i = 0; i < numParameters; ++i)
        processor.getParameters()[(int) i]->addListener (&ears[i]);
    for (const auto& preset : PresetList::factory)
    {
        const auto menu = Access::settingsMenu (*editor);
        juce::PopupMenu::Item* found = nullptr;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == preset.name)
                found = &it.getItem();
        ASSERT_NE (found, nullptr) << preset.name;
        found->action();
        for (std::size_t i = 0; i < numParameters; ++i)
            EXPECT_NEAR (get (parameterTable[i].id), preset.values[i], 1.0e-5f) << preset.name;
        EXPECT_EQ (processor.getOversampling(), preset.oversampling) << preset.name;
        EXPECT_EQ (processor.getOversamplingFilters(), preset.filters) << preset.name;
    }
    for (std::size_t i = 0; i < numParameters; ++i)
    {
        EXPECT_EQ (ears[i].begun, (int) PresetList::factory.size()) << i;
        EXPECT_EQ (ears[i].ended, (int) PresetList::factory.size()) << i;
        processor.getParameters()[(int) i]->removeListener (&ears[i]);
    }

    // The tooltip, over any part of the panel: what plays, and where to choose it.
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.setOversampling (8);
    processor.setOversamplingFilters (FilterKind::lowLatency);
    const auto tip = Access::tooltipFor (*editor, fm);
    EXPECT_EQ (tip,
               "Oversampling 8x, low-latency filters, latency " +
                   juce::String (Oversampling::latencyOf (8, FilterKind::lowLatency)) + " samples, " +
                   juce::String (1000.0 * Oversampling::latencyOf (8, FilterKind::lowLatency) / 48000.0, 2) +
                   " ms. Right-click the panel to choose oversampling and presets, or to type a knob's value.");
    EXPECT_EQ (Access::tooltipFor (*editor, *editor), tip);
    processor.setOversampling (1);
    EXPECT_TRUE (
        Access::tooltipFor (*editor, Access::algoToggle (*editor)).startsWith ("Oversampling off. Right-click"));
    // Casino mode has its own business.
    Access::fireTimer (*editor);
    EXPECT_EQ (Access::tooltipFor (*editor, Access::slotMachine (*editor)), "");
}
