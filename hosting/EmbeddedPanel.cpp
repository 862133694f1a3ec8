#include "EmbeddedPanel.h"

EmbeddedPanel::EmbeddedPanel (juce::AudioProcessor& processorToShow)
    : processor (processorToShow),
      content (processorToShow.createEditorIfNeeded())
{
    if (content == nullptr)
        throw std::runtime_error ("the processor has no editor");
    frame.setOpaque (true);
    frame.addAndMakeVisible (*content);
    scaleTo (1.0f);
}

EmbeddedPanel::~EmbeddedPanel()
{
    processor.editorBeingDeleted (content.get());
    frame.removeChildComponent (content.get());
    content.reset();
    frame.removeFromDesktop();
}

void EmbeddedPanel::embedIn (void* parentWindow)
{
    frame.addToDesktop (0, parentWindow);
    frame.setVisible (true);
    embedded = true;
    lastShown = {};
}

void EmbeddedPanel::show (bool visible)
{
    frame.setVisible (visible);
    lastShown = {};
}

void EmbeddedPanel::scaleTo (float scale)
{
    jassert (isSensibleScale (scale));
    content->setScaleFactor (scale);
    const auto size = content->getBounds().toFloat().getBottomRight() * scale;
    frame.setSize (juce::roundToInt (size.x), juce::roundToInt (size.y));
    lastShown = {};
}

void EmbeddedPanel::paintWhatTheScreenNowShows()
{
    const auto now = NativeWindow::shown (frame.getWindowHandle());
    if (now == lastShown)
        return;
    lastShown = now;
    if (now.viewable)
        frame.repaint();
}
