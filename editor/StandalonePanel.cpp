#include "StandalonePanel.h"

#include "NativeWindow.h"

StandalonePanel::StandalonePanel (TonvakAudioProcessor& p)
    : AudioProcessorEditor (p),
      panel (p)
{
    addAndMakeVisible (panel);
    setSize (panel.getWidth(), panel.getHeight());
    // JUCE also writes the hints afresh where nothing tells its components (its first
    // paint of a window places it again): a look now and then puts them right.
    startTimer (500);
}

StandalonePanel::~StandalonePanel()
{
    if (window != nullptr)
        window->removeComponentListener (this);
}

void StandalonePanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void StandalonePanel::resized()
{
    panel.setTopLeftPosition ((getWidth() - panel.getWidth()) / 2, (getHeight() - panel.getHeight()) / 2);
}

void StandalonePanel::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    if (top == this)
        top = nullptr;
    if (top == window.getComponent())
        return;
    if (window != nullptr)
        window->removeComponentListener (this);
    window = top;
    if (window != nullptr)
        window->addComponentListener (this);
    keepWindowSize();
}

juce::Rectangle<int> StandalonePanel::windowSizeForThePanel() const
{
    auto* resizable = dynamic_cast<juce::ResizableWindow*> (window.getComponent());
    auto* content = resizable != nullptr ? resizable->getContentComponent() : nullptr;
    if (content == nullptr)
        return {};

    int width = panel.getWidth(), height = panel.getHeight();
    for (auto* child : content->getChildren())
        if (child != this && child->isVisible())
            height += child->getHeight();
    return resizable->getContentComponentBorder().addedTo ({width, height});
}

void StandalonePanel::keepWindowSize()
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    const auto size = windowSizeForThePanel();
    if (peer == nullptr || size.isEmpty())
        return;
    const double scale = peer->getPlatformScaleFactor();
    NativeWindow::keepSize (peer->getNativeHandle(),
                            juce::roundToInt (size.getWidth() * scale),
                            juce::roundToInt (size.getHeight() * scale));
}
