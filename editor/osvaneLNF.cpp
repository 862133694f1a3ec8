#include "osvaneLNF.h"

void osvaneLNF::drawRotarySlider (
    juce::Graphics& g, int x, int y, int width, int height, float, float, float, juce::Slider&)
{
    constexpr int inset = 5;
    constexpr float ringThickness = 5.0f;

    // The stroke is centred on the ellipse's edge, so the ring spans 2.5 to 7.5 px
    // inside the slider's area.
    g.setColour (juce::Colours::white);
    g.drawEllipse ((float) (x + inset),
                   (float) (y + inset),
                   (float) (width - 2 * inset),
                   (float) (height - 2 * inset),
                   ringThickness);
}
