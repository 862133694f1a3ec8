#include "ValueBubble.h"

namespace
{
constexpr int height = 22, padding = 8;
} // namespace

ValueBubble::ValueBubble (juce::Typeface::Ptr typeface)
    : font (juce::Font (typeface).withHeight (15.0f))
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

void ValueBubble::show (const juce::String& newText, juce::Rectangle<int> target)
{
    text = newText;
    const int width = font.getStringWidth (text) + 2 * padding;
    // Above the knob, centred on it, kept within the parent.
    auto bounds = juce::Rectangle<int> (width, height).withCentre ({target.getCentreX(), target.getY() - height / 2});
    if (auto* parent = getParentComponent())
        bounds = bounds.constrainedWithin (parent->getLocalBounds());
    setBounds (bounds);
    setVisible (true);
    toFront (false);
    repaint();
    startTimer (shownForMs);
}

void ValueBubble::timerCallback()
{
    stopTimer();
    setVisible (false);
}

void ValueBubble::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xe0101010));
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (juce::Colours::white);
    g.drawRoundedRectangle (area, 5.0f, 1.0f);
    g.setFont (font);
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}
