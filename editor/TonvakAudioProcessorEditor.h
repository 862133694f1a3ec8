#pragma once

#include "casino/slot.h"
#include "editor/osvaneLNF.h"
#include "processor/TonvakAudioProcessor.h"

// The plug-in's 400 x 400 panel: four knobs and two toggles over a painted skin with
// live traces and read-outs. A timer hands the whole panel to the slot machine now
// and then; the first paint after its X button is pressed brings the controls back.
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

    // The right-click menu, over the controls as over the panel: the processor's
    // oversampling, with the latency each factor adds.
    juce::PopupMenu settingsMenu();
    struct RightClicks : juce::MouseListener
    {
        explicit RightClicks (TonvakAudioProcessorEditor& e)
            : editor (e)
        {
        }
        void mouseDown (const juce::MouseEvent& e) override;
        TonvakAudioProcessorEditor& editor;
    };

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
    juce::Slider driveKnob;
    juce::Slider inputKnob;
    juce::Slider outputKnob;
    juce::Slider fmKnob;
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TonvakAudioProcessorEditor)
};
