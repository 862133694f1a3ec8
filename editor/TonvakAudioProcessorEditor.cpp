#include "TonvakAudioProcessorEditor.h"

#include "processor/ParameterIds.h"

#include <BinaryData.h>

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

juce::PopupMenu TonvakAudioProcessorEditor::settingsMenu()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Oversampling");
    const int current = processorRef.getOversampling();
    for (int factor : Oversampling::factors)
    {
        const auto text = factor == 1 ? juce::String ("Off")
                                      : juce::String (factor) + "x (latency " +
                                            juce::String (Oversampling::latencyOf (factor)) + " samples)";
        menu.addItem (text, true, factor == current, [&p = processorRef, factor] { p.setOversampling (factor); });
    }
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
