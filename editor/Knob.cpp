#include "Knob.h"

Knob::Knob() { setMouseDragSensitivity (pixelsForFullRange); }

void Knob::mouseDown (const juce::MouseEvent& e)
{
    // JUCE's own press: the gesture starts (the attachment tells the host), a double
    // click resets, a popup-menu click goes to the panel's menu.
    Slider::mouseDown (e);
    dragging = isEnabled() && !e.mods.isPopupMenu() && e.getNumberOfClicks() < 2;
    fine = e.mods.isShiftDown();
    anchor = lastPosition = e.position;
    anchorProportion = valueToProportionOfLength (getValue());
}

void Knob::mouseDrag (const juce::MouseEvent& e)
{
    if (!dragging)
        return;

    // As JUCE's rotary drag: right and up raise it, so a diagonal drag counts both.
    // Shift changes the scale from here on, from where the knob is.
    if (e.mods.isShiftDown() != fine)
    {
        fine = e.mods.isShiftDown();
        anchor = lastPosition;
        anchorProportion = valueToProportionOfLength (getValue());
    }
    lastPosition = e.position;
    const double pixels = (e.position.x - anchor.x) + (anchor.y - e.position.y);
    const double proportion = anchorProportion + pixels / (pixelsForFullRange * (fine ? fineFactor : 1.0));
    setValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion)), juce::sendNotificationSync);
    if (onTouched)
        onTouched();
}

void Knob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    Slider::mouseWheelMove (e, wheel);
    if (onTouched)
        onTouched();
}

void Knob::setValueAsAGesture (double newValue)
{
    const ScopedDragNotification gesture (*this);
    setValue (juce::jlimit (getMinimum(), getMaximum(), newValue), juce::sendNotificationSync);
}

bool Knob::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown() || !isEnabled())
        return false;

    const double step = getInterval() > 0.0 ? getInterval() : (getMaximum() - getMinimum()) / 100.0;
    const double now = getValue();
    double wanted = now;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey)
        wanted = now + step;
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
        wanted = now - step;
    else if (code == juce::KeyPress::pageUpKey)
        wanted = now + 10.0 * step;
    else if (code == juce::KeyPress::pageDownKey)
        wanted = now - 10.0 * step;
    else if (code == juce::KeyPress::homeKey)
        wanted = getMinimum();
    else if (code == juce::KeyPress::endKey)
        wanted = getMaximum();
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        wanted = getDoubleClickReturnValue();
    else
        return false;

    setValueAsAGesture (wanted);
    if (onTouched)
        onTouched();
    return true;
}
