#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Small helpers for checking rendered pictures.

// The component drawn into an image, at `scale` device pixels per component pixel as
// a scaled desktop or host would draw it.
inline juce::Image render (juce::Component& component, bool withChildren = true, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB,
                       juce::roundToInt ((float) component.getWidth() * scale),
                       juce::roundToInt ((float) component.getHeight() * scale),
                       true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    if (withChildren)
        component.paintEntireComponent (g, false);
    else
        component.paint (g);
    return image;
}

inline bool isWhite (juce::Colour c, int tolerance = 8)
{
    return c.getAlpha() == 255 && c.getRed() >= 255 - tolerance && c.getGreen() >= 255 - tolerance &&
           c.getBlue() >= 255 - tolerance;
}

inline bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

inline int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}
