#pragma once

#include "casino/slot.h"
#include "editor/CostMeasurement.h"
#include "editor/Knob.h"
#include "editor/ValueBubble.h"
#include "editor/osvaneLNF.h"
#include "processor/TonvakAudioProcessor.h"

// The plug-in's 400 x 400 panel: four knobs and two toggles over a painted skin with
// live traces and read-outs. A timer hands the whole panel to the slot machine now
// and then; the first paint after its X button is pressed brings the controls back.
//
// For a musician's hands, beyond what the panel shows: the keyboard (Tab and Shift-Tab
// move through the controls in the panel's reading order, with a focus mark once a
// key is used; the knobs' own keys are Knob's; Space or Enter flip a toggle), a
// bubble with the value while a knob turns, a tooltip saying what oversampling plays
// and where to choose it, and a right-click menu with the presets, the oversampling
// and, over a knob, a field to type its value in. All of these show only while in
// use, so the panel otherwise looks as it always has.
class TonvakAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit TonvakAudioProcessorEditor (TonvakAudioProcessor& p);
    ~TonvakAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend struct EditorTestAccess;

    void timerCallback() override;

    // The right-click menu, over the controls as over the panel: the factory presets,
    // the processor's oversampling with the latency each factor adds, and over a knob
    // (`knob`, else null) a field to type its value in.
    juce::PopupMenu settingsMenu (Knob* knob = nullptr);
    struct RightClicks : juce::MouseListener
    {
        explicit RightClicks (TonvakAudioProcessorEditor& e)
            : editor (e)
        {
        }
        void mouseDown (const juce::MouseEvent& e) override;
        TonvakAudioProcessorEditor& editor;
    };

    // The keys the panel takes: Tab and Shift-Tab through the controls, wrapping round,
    // and Space or Enter on a toggle. Any key shows the focus mark.
    struct Keys : juce::KeyListener
    {
        explicit Keys (TonvakAudioProcessorEditor& e)
            : editor (e)
        {
        }
        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
        TonvakAudioProcessorEditor& editor;
    };

    // A ring round the control with the keyboard focus, shown only while keys are used.
    struct FocusMark : juce::Component
    {
        FocusMark() { setInterceptsMouseClicks (false, false); }
        void paint (juce::Graphics& g) override;
        bool round = true;
    };

    // Every part of the panel gives the same tooltip: what oversampling plays, and that
    // a right-click chooses it.
    struct Tooltips : juce::TooltipWindow
    {
        explicit Tooltips (TonvakAudioProcessorEditor& e);
        juce::String getTipFor (juce::Component& c) override;
        TonvakAudioProcessorEditor& editor;
    };

    // The controls in the panel's reading order, as Tab takes them.
    std::array<juce::Component*, 6> focusOrder();
    void showFocusMark (bool shown);
    void showValueOf (Knob& knob);
    void typeValueInto (Knob& knob);
    juce::String tooltipText() const;
    // The latency of a factor with the filters chosen, in samples and, where the sample
    // rate is known, in milliseconds.
    juce::String latencyText (int factor, Oversampling::FilterKind kind) const;

    void drawTraces (juce::Graphics& g, int height) const;
    void drawPraise (juce::Graphics& g);
    void returnFromCasinoMode();
    void setControlsVisible (bool visible);

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // Declaration order matters: knobLook outlives the knobs that use it, and every
    // attachment is destroyed before the control it is bound to.
    juce::Random random;
    juce::Typeface::Ptr editorTypeface;
    osvaneLNF knobLook;
    Knob driveKnob;
    Knob inputKnob;
    Knob outputKnob;
    Knob fmKnob;
    juce::ToggleButton algoToggle;
    juce::ToggleButton bypassToggle;
    osvane::slot slotMachine;
    TonvakAudioProcessor& processorRef;
    std::unique_ptr<SliderAttachment> driveAttachment;
    std::unique_ptr<SliderAttachment> inputAttachment;
    std::unique_ptr<SliderAttachment> outputAttachment;
    std::unique_ptr<SliderAttachment> fmAttachment;
    std::unique_ptr<ButtonAttachment> algoAttachment;
    std::unique_ptr<ButtonAttachment> bypassAttachment;
    RightClicks rightClicks {*this};
    Keys keys {*this};
    bool keysInUse = false;
    FocusMark focusMark;
    ValueBubble valueBubble {editorTypeface};
    std::unique_ptr<juce::TextEditor> valueEntry;
    std::unique_ptr<Tooltips> tooltips;
    CostMeasurement costs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvakAudioProcessorEditor)
};
