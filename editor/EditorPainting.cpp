// Everything the editor paints beneath its controls: skin, traces, read-outs, the
// burst of praise and the captions, and, last, the return from casino mode.
//
// The graphics context's colour and font carry over from one step to the next on
// purpose: the captions take the read-outs' colour, or after a burst of praise the
// colour of its last word.

#include "Pictures.h"
#include "PraiseWords.h"
#include "ReadOuts.h"
#include "TonvakAudioProcessorEditor.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
const juce::Colour backgroundColour = juce::Colours::black.brighter (0.14f); // 0xff1f1f1f
const juce::Colour bypassedColour = juce::Colours::red.darker (1.1f);        // 0xff790000

constexpr int praiseTarget = 69;
constexpr int praiseWordsPerPaint = 10;

juce::String percent (int value) { return juce::String (value) + "%"; }

// The white square beside a switch that is on, at the switch's row.
void drawIndicator (juce::Graphics& g, float top)
{
    g.setColour (juce::Colours::white);
    g.drawRect (juce::Rectangle<float> (19.95f, top, 11.0f, 11.0f), 3.0f);
}
} // namespace

void TonvakAudioProcessorEditor::drawTraces (juce::Graphics& g, int height) const
{
    const double fm = fmKnob.getValue();
    const double input = inputKnob.getValue();
    const double drive = driveKnob.getValue();
    const double output = outputKnob.getValue();

    const float cy = (float) (height / 2);
    const float p = (float) (height / 9);

    // A: under the FM knob, across the middle.
    juce::Path a;
    a.startNewSubPath (102.7f, cy);
    for (int i = 0; i <= 184; ++i)
    {
        const float folded = (float) std::sin (std::sin (fm * 0.03) * i);
        const float saturated = (float) std::tanh (drive * folded);
        const float s = std::sin (saturated);
        a.lineTo ((float) i + 108, (float) ((output * 3) * (p * s) * (input * 0.17) + cy));
    }

    // B: under the Input knob.
    juce::Path b;
    b.startNewSubPath (20.0f, 102.0f);
    for (int i = 0; i <= 92; ++i)
    {
        const float s = std::sin ((float) i + (float) i);
        b.lineTo ((float) i + 20, (float) ((p * s) * (input * 0.17) + cy) - 89);
    }

    // C: under the Drive knob.
    juce::Path c;
    c.startNewSubPath (290.5f, 102.0f);
    for (int i = 0; i <= 92; ++i)
        c.lineTo ((float) (i + 290.5), (float) (cy - std::tanh (std::sin (i * 0.4) * drive * 0.7) * 17) - 89);

    // D: under the Output knob.
    juce::Path d;
    d.startNewSubPath (290.5f, 290.0f);
    for (int i = 0; i <= 92; ++i)
        d.lineTo ((float) (i + 290.5),
                  (float) (std::sin ((fm * 2 + drive) * i) * 22 * (output * 3) * (input * 0.17) + cy) + 85);

    const juce::PathStrokeType stroke (1.5f);
    for (const auto* trace : {&a, &b, &c, &d})
        g.strokePath (*trace, stroke);
}

void TonvakAudioProcessorEditor::drawPraise (juce::Graphics& g)
{
    juce::Random praiseRandom;
    const int width = getWidth(), height = getHeight();

    for (int word = 0; word < praiseWordsPerPaint; ++word)
    {
        praiseRandom.setSeedRandomly();
        const int x = praiseRandom.nextInt (width) - 20;
        const int y = praiseRandom.nextInt (height);
        const int boxWidth = praiseRandom.nextInt (100) * 100;
        const int boxHeight = praiseRandom.nextInt (100);

        g.setFont (juce::Font (slotMachine.ledTypeface));
        g.setFont ((float) praiseRandom.nextInt (35));

        const float blue = praiseRandom.nextFloat(), green = praiseRandom.nextFloat(), red = praiseRandom.nextFloat();
        g.setColour (juce::Colour::fromFloatRGBA (red, green, blue, 1.0f));

        g.drawText (praiseWords[praiseRandom.nextInt (18)], x, y, boxWidth, boxHeight, juce::Justification::left, true);

        // Keep the burst going for as long as every read-out stays at the magic number.
        repaint();
    }
}

void TonvakAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (editorTypeface));

    const bool algoOn = algoToggle.getToggleState();
    const bool bypassOn = bypassToggle.getToggleState();
    const int height = getHeight();

    const auto skin = juce::ImageCache::getFromMemory (BinaryData::Pivor_Skin_png, BinaryData::Pivor_Skin_pngSize);
    const auto skin2x =
        juce::ImageCache::getFromMemory (BinaryData::Pivor_Skin2x_png, BinaryData::Pivor_Skin2x_pngSize);
    g.fillAll (backgroundColour);
    g.setColour (backgroundColour);
    Pictures::draw (g, skin, skin2x, 0, 0);

    g.setColour (bypassOn ? bypassedColour : juce::Colours::white);
    drawTraces (g, height);

    const auto readOuts =
        ReadOuts::fromKnobs (fmKnob.getValue(), inputKnob.getValue(), driveKnob.getValue(), outputKnob.getValue());
    const auto centred = juce::Justification::centred;
    g.setFont (30.0f);
    g.drawText (percent (readOuts.fm), 149, 114, 100, 50, centred, true);
    g.setFont (20.0f);
    g.drawText (percent (readOuts.input), 15, 71, 100, 25, centred, true);
    g.drawText (percent (readOuts.drive), 288, 71, 100, 25, centred, true);
    g.drawText (percent (readOuts.output), 288, 242, 100, 25, centred, true);

    if (readOuts.allAt (praiseTarget))
        drawPraise (g);

    g.setFont (juce::Font (editorTypeface));
    g.drawText (algoOn ? "ALGORITHM 2" : "ALGORITHM 1", -5, 283, 100, 25, centred, true);
    if (algoOn)
        drawIndicator (g, 269.3f);

    // The bypass caption turns red while bypassed; otherwise it keeps the colour the
    // steps before left, white after Algo's indicator.
    if (bypassOn)
        g.setColour (bypassedColour);
    g.drawText ("BYPASS", -8, 234, 80, 25, centred, true);
    if (bypassOn)
        drawIndicator (g, 219.3f);

    // Until the timer next fires, every paint repeats the return and draws a new delay.
    if (slotMachine.closed)
        returnFromCasinoMode();
}
