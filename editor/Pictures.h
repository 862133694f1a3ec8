#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The embedded pictures come in two sizes: the one the editor's layout is drawn
// against, and one of twice its pixels for screens that show the editor at a scale
// above 1 (a HiDPI desktop, a host's content scale). Both are drawn in the same
// place and size in editor pixels; the larger one keeps a scaled picture as sharp as
// the text and rings around it.
namespace Pictures
{
// The picture for the context `g`: the larger one where it draws more than one
// device pixel per editor pixel.
inline void draw (juce::Graphics& g, const juce::Image& picture, const juce::Image& twiceTheSize, int x, int y)
{
    if (twiceTheSize.isValid() && picture.isValid() && g.getInternalContext().getPhysicalPixelScaleFactor() > 1.0f)
        g.drawImage (twiceTheSize,
                     x,
                     y,
                     picture.getWidth(),
                     picture.getHeight(),
                     0,
                     0,
                     twiceTheSize.getWidth(),
                     twiceTheSize.getHeight());
    else
        g.drawImageAt (picture, x, y);
}
} // namespace Pictures
