#pragma once

#include "editor/TonvakAudioProcessorEditor.h"

// The editor as the app's window holds it. The panel keeps its fixed size: the window
// tells the window manager that it keeps its size too, and should a window manager
// impose another size all the same (a tiling one does), the panel stays whole,
// centred on the window's background.
class StandalonePanel : public juce::AudioProcessorEditor, private juce::ComponentListener, private juce::Timer
{
public:
    explicit StandalonePanel (TonvakAudioProcessor& p);
    ~StandalonePanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    TonvakAudioProcessorEditor& getPanel() noexcept { return panel; }

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override { keepWindowSize(); }
    void componentVisibilityChanged (juce::Component&) override { keepWindowSize(); }
    void timerCallback() override { keepWindowSize(); }

    // The window's size for the panel: its title bar and border, the panel, and
    // whatever else its content shows (the app's muted-input bar).
    juce::Rectangle<int> windowSizeForThePanel() const;
    void keepWindowSize();

    TonvakAudioProcessorEditor panel;
    juce::Component::SafePointer<juce::Component> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePanel)
};
