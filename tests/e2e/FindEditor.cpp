// Finds Pivor's editor in a screenshot of a whole screen:
//
//   pivor-find-editor SCREENSHOT.png
//
// Prints "editor at X,Y" and exits 0 when some place in the picture shows the editor
// skin's untouched parts (title and credits rows) with the four white knob rings at
// their places; exits 1 otherwise.

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
bool close (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) <= 10 && std::abs (a.getGreen() - b.getGreen()) <= 10 &&
           std::abs (a.getBlue() - b.getBlue()) <= 10;
}

bool white (juce::Colour c) { return c.getRed() > 235 && c.getGreen() > 235 && c.getBlue() > 235; }
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: pivor-find-editor SCREENSHOT.png\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const auto screen = juce::ImageFileFormat::loadFrom (juce::File (argv[1]));
    const auto skin = juce::ImageCache::getFromMemory (BinaryData::Pivor_Skin_png, BinaryData::Pivor_Skin_pngSize);
    if (!screen.isValid() || !skin.isValid())
        return 2;

    // Rows the editor never paints over: the title at the top and the credits line.
    std::vector<juce::Point<int>> samples;
    for (int y : {20, 30, 40, 380, 386})
        for (int x = 20; x < 380; x += 12)
            samples.push_back ({x, y});
    const juce::Point<int> rings[] = {{200, 105}, {65, 66}, {337, 66}, {337, 238}, {200, 295}};

    for (int y0 = 0; y0 + 400 <= screen.getHeight(); ++y0)
        for (int x0 = 0; x0 + 400 <= screen.getWidth(); ++x0)
        {
            bool ringsWhite = true;
            for (auto p : rings)
                ringsWhite = ringsWhite && white (screen.getPixelAt (x0 + p.x, y0 + p.y));
            if (!ringsWhite)
                continue;

            size_t matching = 0;
            for (auto p : samples)
                if (close (screen.getPixelAt (x0 + p.x, y0 + p.y), skin.getPixelAt (p.x, p.y)))
                    ++matching;
            if (matching * 10 >= samples.size() * 9)
            {
                std::printf ("editor at %d,%d (%zu of %zu skin samples match)\n", x0, y0, matching, samples.size());
                return 0;
            }
        }

    std::printf ("no editor in %s\n", argv[1]);
    return 1;
}
