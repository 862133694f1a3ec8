#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The knobs' look: a rotary slider is a plain white ring, with neither pointer nor
// value arc. The editor's read-outs and traces show the settings instead.
class osvaneLNF : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;
};
