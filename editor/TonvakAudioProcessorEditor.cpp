#include "TonvakAudioProcessorEditor.h"

#include "processor/ParameterIds.h"
#include "processor/StateFormat.h"

#include <BinaryData.h>

#include <algorithm>
#include <utility>

namespace
{
constexpr int editorSize = 400;
constexpr int firstCasinoDelayMs = 180000;
// How long the pointer rests before the tooltip shows.
constexpr int tooltipDelayMs = 900;
} // namespace

TonvakAudioProcessorEditor::TonvakAudioProcessorEditor (TonvakAudioProcessor& p)
    : AudioProcessorEditor (p),
      editorTypeface (
          juce::Typeface::createSystemTypefaceFor (BinaryData::BAHNSCHRIFT_TTF, BinaryData::BAHNSCHRIFT_TTFSize)),
      processorRef (p)
{
    random.setSeedRandomly();
    startTimer (firstCasinoDelayMs);

    for (auto* knob : {&driveKnob, &inputKnob, &outputKnob, &fmKnob})
    {
        knob->setLookAndFeel (&knobLook);
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob->onValueChange = [this] { repaint(); };
        knob->onTouched = [this, knob] { showValueOf (*knob); };
        addAndMakeVisible (*knob);
    }

    // The state-change callback fires on hover and press too, not only on a flip;
    // the editor repaints on all of them.
    for (auto* toggle : {&algoToggle, &bypassToggle})
    {
        toggle->onStateChange = [this] { repaint(); };
        addAndMakeVisible (*toggle);
    }

    auto& apvts = processorRef.apvts;
    driveAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIds::drive, driveKnob);
    inputAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIds::input, inputKnob);
    outputAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIds::output, outputKnob);
    fmAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIds::fm, fmKnob);
    algoAttachment = std::make_unique<ButtonAttachment> (apvts, ParameterIds::algo, algoToggle);
    bypassAttachment = std::make_unique<ButtonAttachment> (apvts, ParameterIds::bypass, bypassToggle);

    // The keyboard: every control takes the focus, in the panel's reading order.
    setWantsKeyboardFocus (true);
    int order = 0;
    for (auto* control : focusOrder())
    {
        control->setWantsKeyboardFocus (true);
        control->setExplicitFocusOrder (++order);
        control->addKeyListener (&keys);
    }
    addKeyListener (&keys);
    addChildComponent (focusMark);
    addChildComponent (valueBubble);

    setSize (editorSize, editorSize);
    addMouseListener (&rightClicks, true);
    tooltips = std::make_unique<Tooltips> (*this);
    costs.start (processorRef.getProcessingPath());
}

TonvakAudioProcessorEditor::~TonvakAudioProcessorEditor()
{
    tooltips.reset();
    removeMouseListener (&rightClicks);
    for (auto* control : focusOrder())
        control->removeKeyListener (&keys);
    removeKeyListener (&keys);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

std::array<juce::Component*, 6> TonvakAudioProcessorEditor::focusOrder()
{
    // Top to bottom, left to right, as the panel reads.
    return {&inputKnob, &driveKnob, &fmKnob, &bypassToggle, &outputKnob, &algoToggle};
}

namespace
{
juce::String roughly (double multiple)
{
    return multiple < 9.5 ? juce::String (multiple, 1) : juce::String (juce::roundToInt (multiple));
}
} // namespace

juce::String TonvakAudioProcessorEditor::latencyText (int factor, Oversampling::FilterKind kind) const
{
    const int samples = Oversampling::latencyOf (factor, kind);
    const double rate = processorRef.getSampleRate();
    return juce::String (samples) + " samples" +
           (rate > 0.0 ? ", " + juce::String (1000.0 * samples / rate, 2) + " ms" : juce::String());
}

juce::PopupMenu TonvakAudioProcessorEditor::settingsMenu (Knob* knob)
{
    using Oversampling::FilterKind;
    auto& p = processorRef;
    const auto kind = p.getOversamplingFilters();
    const auto cost = costs.get (p.getProcessingPath(), kind);

    juce::PopupMenu menu;
    if (knob != nullptr)
    {
        menu.addItem ("Type a value...", [this, knob] { typeValueInto (*knob); });
        menu.addSeparator();
    }

    // The factory presets move the parameters as a host would, so hosts record them.
    juce::PopupMenu presets;
    for (const auto& preset : PresetList::factory)
        presets.addItem (preset.name, [&p, &preset] { p.applyPreset (preset); });
    menu.addSubMenu ("Presets", presets);

    // Each factor with what it costs: its latency with the filters chosen, and (once
    // measured) its processor time as a multiple of Off's.
    menu.addSectionHeader ("Oversampling");
    for (std::size_t f = 0; f < Oversampling::factors.size(); ++f)
    {
        const int factor = Oversampling::factors[f];
        const auto text =
            factor == 1
                ? juce::String ("Off")
                : juce::String (factor) + "x (latency " + latencyText (factor, kind) +
                      (cost ? ", " + roughly ((*cost)[f]) + " times the processor time of Off" : juce::String()) + ")";
        menu.addItem (text, true, factor == p.getOversampling(), [&p, factor] { p.setOversampling (factor); });
    }

    menu.addSectionHeader ("Filters");
    for (const auto& [choice, name] :
         {std::pair {FilterKind::linearPhase, "Linear phase"}, std::pair {FilterKind::lowLatency, "Low latency"}})
        menu.addItem (name, true, kind == choice, [&p, choice = choice] { p.setOversamplingFilters (choice); });

    juce::PopupMenu rendering;
    rendering.addItem (
        "Same as playback", true, p.getRenderingOversampling() == 1, [&p] { p.setRenderingOversampling (1); });
    for (int factor : Oversampling::renderingFactors)
        rendering.addItem (juce::String (factor) + "x",
                           true,
                           p.getRenderingOversampling() == factor,
                           [&p, factor] { p.setRenderingOversampling (factor); });
    // Apart from the filters above it: it chooses a factor.
    menu.addSeparator();
    menu.addSubMenu ("When rendering", rendering);
    return menu;
}

void TonvakAudioProcessorEditor::RightClicks::mouseDown (const juce::MouseEvent& e)
{
    // A click hides the focus mark: the mouse is in use now.
    editor.showFocusMark (false);
    if (!e.mods.isPopupMenu())
        return;
    auto* knob = dynamic_cast<Knob*> (e.originalComponent);
    editor.settingsMenu (knob).showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&editor).withMousePosition());
}

bool TonvakAudioProcessorEditor::Keys::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    auto order = editor.focusOrder();
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto at = std::find (order.begin(), order.end(), focused);
    if (at == order.end() && focused != &editor)
        return false; // a field being typed into, or another window's

    editor.showFocusMark (true);
    if (key.isKeyCode (juce::KeyPress::tabKey) && !key.getModifiers().isCommandDown())
    {
        const int count = (int) order.size();
        const int from = at == order.end() ? (key.getModifiers().isShiftDown() ? 0 : count - 1)
                                           : (int) std::distance (order.begin(), at);
        const int next = (from + (key.getModifiers().isShiftDown() ? count - 1 : 1)) % count;
        order[(std::size_t) next]->grabKeyboardFocus();
        editor.showFocusMark (true);
        return true;
    }

    auto* toggle = dynamic_cast<juce::ToggleButton*> (origin);
    if (toggle != nullptr && toggle == focused && !key.getModifiers().isAnyModifierKeyDown() &&
        (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey)))
    {
        toggle->triggerClick();
        return true;
    }
    return false;
}

void TonvakAudioProcessorEditor::showFocusMark (bool shown)
{
    keysInUse = shown;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    const auto order = focusOrder();
    const bool onAControl = std::find (order.begin(), order.end(), focused) != order.end();
    if (!shown || !onAControl || !focused->isVisible())
    {
        focusMark.setVisible (false);
        return;
    }
    focusMark.round = dynamic_cast<Knob*> (focused) != nullptr;
    focusMark.setBounds (focused->getBounds().expanded (3));
    focusMark.setVisible (true);
    focusMark.toFront (false);
    focusMark.repaint();
}

void TonvakAudioProcessorEditor::FocusMark::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.5f);
    g.setColour (juce::Colour (0xff4fc3f7));
    if (round)
    {
        const float side = juce::jmin (area.getWidth(), area.getHeight());
        g.drawEllipse (area.withSizeKeepingCentre (side, side), 2.0f);
    }
    else
    {
        g.drawRoundedRectangle (area, 4.0f, 2.0f);
    }
}

void TonvakAudioProcessorEditor::showValueOf (Knob& knob)
{
    // The parameter's name and its value as hosts show it.
    const char* id = &knob == &driveKnob    ? ParameterIds::drive
                     : &knob == &inputKnob  ? ParameterIds::input
                     : &knob == &outputKnob ? ParameterIds::output
                                            : ParameterIds::fm;
    if (auto* parameter = processorRef.apvts.getParameter (id))
        valueBubble.show (parameter->getName (64) + " " +
                              parameter->getText (parameter->convertTo0to1 ((float) knob.getValue()), 16),
                          knob.getBounds());
}

void TonvakAudioProcessorEditor::typeValueInto (Knob& knob)
{
    // A field over the knob: Enter sets the value (held to the knob's range), Escape or
    // a click elsewhere leaves it as it was.
    valueEntry = std::make_unique<juce::TextEditor>();
    auto& field = *valueEntry;
    field.setFont (juce::Font (editorTypeface).withHeight (16.0f));
    field.setJustification (juce::Justification::centred);
    field.setInputRestrictions (12, "0123456789.,-+eE");
    field.setText (juce::String (knob.getValue(), 2), false);
    field.setBounds (juce::Rectangle<int> (84, 26).withCentre (knob.getBounds().getCentre()));
    const auto done = [this]
    {
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<TonvakAudioProcessorEditor> (this)]
            {
                if (safe != nullptr)
                    safe->valueEntry.reset();
            });
    };
    field.onReturnKey = [this, &knob, &field, done]
    {
        const auto text = field.getText().replaceCharacter (',', '.').trim();
        if (text.isNotEmpty() && text.containsAnyOf ("0123456789"))
        {
            knob.setValueAsAGesture (text.getDoubleValue());
            showValueOf (knob);
        }
        done();
    };
    field.onEscapeKey = done;
    field.onFocusLost = done;
    addAndMakeVisible (field);
    field.selectAll();
    field.grabKeyboardFocus();
}

juce::String TonvakAudioProcessorEditor::tooltipText() const
{
    const auto& p = processorRef;
    const int factor = p.getOversampling();
    const auto kind = p.getOversamplingFilters();
    const auto playing = factor == 1
                             ? juce::String ("Oversampling off")
                             : "Oversampling " + juce::String (factor) + "x, " +
                                   (kind == Oversampling::FilterKind::lowLatency ? "low-latency" : "linear-phase") +
                                   " filters, latency " + latencyText (factor, kind);
    return playing + ". Right-click the panel to choose oversampling and presets, or to type a knob's value.";
}

TonvakAudioProcessorEditor::Tooltips::Tooltips (TonvakAudioProcessorEditor& e)
    : juce::TooltipWindow (&e, tooltipDelayMs),
      editor (e)
{
}

juce::String TonvakAudioProcessorEditor::Tooltips::getTipFor (juce::Component& c)
{
    // Anywhere on the panel but in casino mode, and not while a button is held.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || editor.slotMachine.isVisible() ||
        !(&c == &editor || editor.isParentOf (&c)) || &c == editor.valueEntry.get())
        return {};
    return editor.tooltipText();
}

void TonvakAudioProcessorEditor::resized()
{
    // Integer halves and truncating conversions throughout: the layout at 400 x 400
    // is what the skin's artwork is drawn against.
    const int cx = getWidth() / 2;
    const int cy = getHeight() / 2;
    const int s = (cx + cy) / 2;
    const int q = s / 2;

    fmKnob.setBounds (cx - q, cy - q, s, s);

    const double d = (double) s / 1.2;
    const int ax = (int) ((double) cx - d);
    const int ay = (int) ((double) cy - d);
    const int k = (int) ((double) s / 1.9);

    inputKnob.setBounds (ax - 20, ay + q - 72, k, k);
    driveKnob.setBounds (ax + s + 52, ay + q - 72, k, k);
    outputKnob.setBounds (ax + s + 52, ay + s, k, k);
    bypassToggle.setBounds (ax - 20, cy, 100, 50);
    algoToggle.setBounds (ax - 20, cy + 50, 50, 50);
    slotMachine.setBounds (getLocalBounds());
}

void TonvakAudioProcessorEditor::setControlsVisible (bool visible)
{
    for (auto* control : std::initializer_list<juce::Component*> {
             &inputKnob, &outputKnob, &driveKnob, &fmKnob, &algoToggle, &bypassToggle})
        control->setVisible (visible);
    if (!visible)
    {
        showFocusMark (false);
        valueBubble.setVisible (false);
        valueEntry.reset();
    }
}

void TonvakAudioProcessorEditor::timerCallback()
{
    // The timer keeps running; a firing while the machine is up changes nothing visible.
    slotMachine.closed = false;

    setControlsVisible (false);

    addAndMakeVisible (slotMachine);
}

void TonvakAudioProcessorEditor::returnFromCasinoMode()
{
    constexpr int maxCasinoDelayMs = 600000;

    slotMachine.setVisible (false);

    setControlsVisible (true);

    random.setSeedRandomly();
    startTimer (random.nextInt (maxCasinoDelayMs)); // a delay of 0 runs as 1 ms
    ++slotMachine.closeCount;
}
