#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One of the panel's rotary knobs: JUCE's Slider, dragged up or right to raise it as
// before, with what a musician expects of a knob on top:
// - Shift while dragging moves it ten times finer, and may be pressed or let go in the
//   middle of a drag without a jump;
// - with the keyboard focus, the arrow keys step it by its interval (Right and Up
//   raise it), Page Up and Page Down by ten intervals, Home and End take it to its
//   ends, Delete and Backspace back to its default (the double-click value); each key
//   is a gesture of its own, as a drag is, so hosts record it;
// - `onTouched` tells its owner whenever a drag, the wheel or a key moves it.
class Knob : public juce::Slider
{
public:
    // Pixels of drag for the whole range, as JUCE's default.
    static constexpr int pixelsForFullRange = 250;
    static constexpr double fineFactor = 10.0;

    Knob();

    std::function<void()> onTouched;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // Sets the knob inside a gesture, as a drag would, limited to its range.
    void setValueAsAGesture (double newValue);

private:
    // Where the drag counts from: reset when it starts and whenever Shift changes,
    // to where the pointer was before the change.
    juce::Point<float> anchor, lastPosition;
    double anchorProportion = 0.0;
    bool fine = false, dragging = false;
};
