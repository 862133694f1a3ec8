// Finds Pivor's editor in a screenshot of a whole screen:
//
//   pivor-find-editor SCREENSHOT.png [--scale S]
//
// Prints "editor at X,Y" and exits 0 when some place in the picture shows the editor
// skin's untouched parts (title and credits rows) with the four white knob rings at
// their places; exits 1 otherwise. With a scale S (2 for a HiDPI screen at 200 %),
// the editor is looked for at S device pixels per editor pixel, drawn from the
// double-size skin above a scale of 1.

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
    double scale = 1.0;
    if (argc == 4 && juce::String (argv[2]) == "--scale")
        scale = juce::String (argv[3]).getDoubleValue();
    if ((argc != 2 && argc != 4) || !(scale >= 0.5 && scale <= 4.0))
    {
        std::fprintf (stderr, "usage: pivor-find-editor SCREENSHOT.png [--scale S]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const auto screen = juce::ImageFileFormat::loadFrom (juce::File (argv[1]));
    const auto skin =
        scale > 1.0 ? juce::ImageCache::getFromMemory (BinaryData::Pivor_Skin2x_png, BinaryData::Pivor_Skin2x_pngSize)
                    : juce::ImageCache::getFromMemory (BinaryData::Pivor_Skin_png, BinaryData::Pivor_Skin_pngSize);
    if (!screen.isValid() || !skin.isValid())
        return 2;

    // Places in editor pixels, and where they land on the screen and in the skin.
    const auto onScreen = [scale] (juce::Point<int> p) { return (p.toDouble() * scale).roundToInt(); };
    const auto inSkin = [&skin] (juce::Point<int> p) { return p * skin.getWidth() / 400; };
    const int size = juce::roundToInt (400.0 * scale);

    // Rows the editor never paints over: the title at the top and the credits line.
    std::vector<juce::Point<int>> samples;
    for (int y : {20, 30, 40, 380, 386})
        for (int x = 20; x < 380; x += 12)
            samples.push_back ({x, y});
    const juce::Point<int> rings[] = {{200, 105}, {65, 66}, {337, 66}, {337, 238}, {200, 295}};

    const auto matchingAt = [&] (int x0, int y0)
    {
        size_t matching = 0;
        for (auto p : samples)
            if (close (screen.getPixelAt (x0 + onScreen (p).x, y0 + onScreen (p).y),
                       skin.getPixelAt (inSkin (p).x, inSkin (p).y)))
                ++matching;
        return matching;
    };
    const auto differenceAt = [&] (int x0, int y0)
    {
        int difference = 0;
        for (auto p : samples)
        {
            const auto a = screen.getPixelAt (x0 + onScreen (p).x, y0 + onScreen (p).y);
            const auto b = skin.getPixelAt (inSkin (p).x, inSkin (p).y);
            difference += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
                          std::abs (a.getBlue() - b.getBlue());
        }
        return difference;
    };

    for (int y0 = 0; y0 + size <= screen.getHeight(); ++y0)
        for (int x0 = 0; x0 + size <= screen.getWidth(); ++x0)
        {
            bool ringsWhite = true;
            for (auto p : rings)
                ringsWhite = ringsWhite && white (screen.getPixelAt (x0 + onScreen (p).x, y0 + onScreen (p).y));
            if (!ringsWhite)
                continue;

            if (matchingAt (x0, y0) * 10 < samples.size() * 9)
                continue;

            // A scaled picture is smooth enough that places a pixel or two off match too:
            // the editor is where the samples differ least from the skin.
            auto best = juce::Point<int> (x0, y0);
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx)
                    if (x0 + dx >= 0 && y0 + dy >= 0 && x0 + dx + size <= screen.getWidth() &&
                        y0 + dy + size <= screen.getHeight() &&
                        differenceAt (x0 + dx, y0 + dy) < differenceAt (best.x, best.y))
                        best = {x0 + dx, y0 + dy};
            std::printf ("editor at %d,%d (%dx%d, %zu of %zu skin samples match)\n",
                         best.x,
                         best.y,
                         size,
                         size,
                         matchingAt (best.x, best.y),
                         samples.size());
            return 0;
        }

    std::printf ("no editor in %s\n", argv[1]);
    return 1;
}
