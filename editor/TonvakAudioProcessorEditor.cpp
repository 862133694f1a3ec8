#include "TonvakAudioProcessorEditor.h"

#include "processor/ParameterIds.h"
#include "processor/StateFormat.h"

#include <BinaryData.h>

#include <map>
#include <utility>

namespace
{
constexpr int editorSize = 400;
constexpr int firstCasinoDelayMs = 180000;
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

    setSize (editorSize, editorSize);
    addMouseListener (&rightClicks, true);
}

TonvakAudioProcessorEditor::~TonvakAudioProcessorEditor()
{
    removeMouseListener (&rightClicks);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

namespace
{
// What each factor costs beside Off with each kind of filters on this machine,
// measured once, the first time the menu shows it.
const std::array<double, Oversampling::factors.size()>& costs (ProcessingPath::Path path, Oversampling::FilterKind kind)
{
    static std::map<std::pair<ProcessingPath::Path, Oversampling::FilterKind>,
                    std::array<double, Oversampling::factors.size()>>
        measured;
    const auto key = std::make_pair (path, kind);
    if (measured.count (key) == 0)
        measured[key] = Pipeline::measureCosts (path, kind);
    return measured[key];
}

juce::String roughly (double multiple)
{
    return multiple < 9.5 ? juce::String (multiple, 1) : juce::String (juce::roundToInt (multiple));
}
} // namespace

juce::PopupMenu TonvakAudioProcessorEditor::settingsMenu()
{
    using Oversampling::FilterKind;
    auto& p = processorRef;
    const auto kind = p.getOversamplingFilters();
    const auto& cost = costs (p.getProcessingPath(), kind);

    // Each factor with what it costs: its latency with the filters chosen, and its
    // processor time as a multiple of Off's.
    juce::PopupMenu menu;
    menu.addSectionHeader ("Oversampling");
    for (std::size_t f = 0; f < Oversampling::factors.size(); ++f)
    {
        const int factor = Oversampling::factors[f];
        const auto text = factor == 1 ? juce::String ("Off")
                                      : juce::String (factor) + "x (latency " +
                                            juce::String (Oversampling::latencyOf (factor, kind)) + " samples, " +
                                            roughly (cost[f]) + " times the processor time of Off)";
        menu.addItem (text, true, factor == p.getOversampling(), [&p, factor] { p.setOversampling (factor); });
    }

    menu.addSectionHeader ("Filters");
    for (const auto& [choice, name] :
         {std::pair {FilterKind::linearPhase, "Linear phase"}, std::pair {FilterKind::lowLatency, "Low latency"}})
        menu.addItem (name, true, kind == choice, [&p, choice = choice] { p.setOversamplingFilters (choice); });

    juce::PopupMenu rendering;
    rendering.addItem (
        "Same as playback", true, p.getRenderingOversampling() == 1, [&p] { p.setRenderingOversampling (1); });
    for (int factor : StateFormat::renderingFactors)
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
    if (e.mods.isPopupMenu())
        editor.settingsMenu().showMenuAsync (
            juce::PopupMenu::Options().withTargetComponent (&editor).withMousePosition());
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
