#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A small bubble beside a knob while it is turned, with the parameter's name and its
// value as hosts show it ("Drive 4.00"). It shows only while in use: it goes away a
// moment after the last change, so the panel otherwise looks as it always has.
class ValueBubble : public juce::Component, private juce::Timer
{
public:
    explicit ValueBubble (juce::Typeface::Ptr typeface);

    // Shows `text` beside `target` (a sibling, in the same parent), and keeps it up
    // for a while.
    void show (const juce::String& text, juce::Rectangle<int> target);

    void paint (juce::Graphics& g) override;
    const juce::String& getText() const noexcept { return text; }

    static constexpr int shownForMs = 1200;

private:
    void timerCallback() override;

    juce::Font font;
    juce::String text;
};
