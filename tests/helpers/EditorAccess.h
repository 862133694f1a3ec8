#pragma once

#include "editor/TonvakAudioProcessorEditor.h"

// The tests' way to the editor's controls, its slot machine and its private timer.
struct EditorTestAccess
{
    using Editor = TonvakAudioProcessorEditor;

    static juce::Slider& driveKnob (Editor& e) { return e.driveKnob; }
    static juce::Slider& inputKnob (Editor& e) { return e.inputKnob; }
    static juce::Slider& outputKnob (Editor& e) { return e.outputKnob; }
    static juce::Slider& fmKnob (Editor& e) { return e.fmKnob; }
    static juce::ToggleButton& algoToggle (Editor& e) { return e.algoToggle; }
    static juce::ToggleButton& bypassToggle (Editor& e) { return e.bypassToggle; }
    static osvane::slot& slotMachine (Editor& e) { return e.slotMachine; }
    static const juce::Timer& timer (Editor& e) { return e; }
    static void fireTimer (Editor& e) { e.timerCallback(); }
    static juce::PopupMenu settingsMenu (Editor& e) { return e.settingsMenu(); }
    static juce::MouseListener& rightClicks (Editor& e) { return e.rightClicks; }

    // In the order Drive, Input, Output, FM, Algo, Bypass.
    static std::vector<juce::Component*> controls (Editor& e)
    {
        return {&e.driveKnob, &e.inputKnob, &e.outputKnob, &e.fmKnob, &e.algoToggle, &e.bypassToggle};
    }
};
