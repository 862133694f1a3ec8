/*
 * Gives tests a way into the editor's private members through static functions that take the
 * editor, so nothing needs to be constructed. The references and pointers lead to the editor's own
 * live objects: what a test does to them happens to the editor, and they are valid only as long as
 * it lives.
 */
#pragma once

#include "editor/TonvakAudioProcessorEditor.h"

// The tests' way to the editor's controls, its slot machine and its private timer.
struct EditorTestAccess
{
    using Editor = TonvakAudioProcessorEditor;

    static Knob& driveKnob (Editor& e) { return e.driveKnob; }
    static Knob& inputKnob (Editor& e) { return e.inputKnob; }
    static Knob& outputKnob (Editor& e) { return e.outputKnob; }
    static Knob& fmKnob (Editor& e) { return e.fmKnob; }
    static juce::ToggleButton& algoToggle (Editor& e) { return e.algoToggle; }
    static juce::ToggleButton& bypassToggle (Editor& e) { return e.bypassToggle; }
    static osvane::slot& slotMachine (Editor& e) { return e.slotMachine; }
    // Const, so a test can ask whether the timer runs and how often, but cannot start or stop it.
    static const juce::Timer& timer (Editor& e) { return e; }
    // Runs the callback at once on the calling thread, with no wait for the interval or the
    // message loop.
    static void fireTimer (Editor& e) { e.timerCallback(); }
    static juce::PopupMenu settingsMenu (Editor& e, Knob* knob = nullptr) { return e.settingsMenu (knob); }
    static TonvakAudioProcessor& processor (Editor& e) { return e.processorRef; }
    static juce::MouseListener& rightClicks (Editor& e) { return e.rightClicks; }
    // Whether the menu's costs for the processor's path have been measured, both filters.
    static bool costsReady (Editor& e)
    {
        // Read afresh on each call, so the answer follows the path the processor uses now.
        const auto path = e.processorRef.getProcessingPath();
        return e.costs.get (path, Oversampling::FilterKind::linearPhase) &&
               e.costs.get (path, Oversampling::FilterKind::lowLatency);
    }

    // The component's own visible flag, which can be set while a parent is hidden.
    static bool focusMarkShown (Editor& e) { return e.focusMark.isVisible(); }
    static juce::Rectangle<int> focusMarkBounds (Editor& e) { return e.focusMark.getBounds(); }
    static juce::KeyListener& keys (Editor& e) { return e.keys; }
    static ValueBubble& valueBubble (Editor& e) { return e.valueBubble; }
    // Null while there is no entry; the editor keeps ownership.
    static juce::TextEditor* valueEntry (Editor& e) { return e.valueEntry.get(); }
    // The editor's tooltips object must exist by now, as the pointer is followed without a check.
    static juce::String tooltipFor (Editor& e, juce::Component& c) { return e.tooltips->getTipFor (c); }

    // In the order Drive, Input, Output, FM, Algo, Bypass.
    static std::vector<juce::Component*> controls (Editor& e)
    {
        return {&e.driveKnob, &e.inputKnob, &e.outputKnob, &e.fmKnob, &e.algoToggle, &e.bypassToggle};
    }
};
