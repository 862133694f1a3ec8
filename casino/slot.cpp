#include "slot.h"

#include "SlotWords.h"
#include "editor/Pictures.h"

#include <BinaryData.h>

namespace osvane
{
namespace
{
constexpr int spinCost = 5;
constexpr int jackpot = 69;
constexpr int brokeBonus = 100;

juce::Image imageResource (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
} // namespace

std::function<void (const juce::String&)> slot::openWebAddress = [] (const juce::String& address)
{ juce::URL (address).launchInDefaultBrowser(); };

slot::slot()
    : ledTypeface (
          juce::Typeface::createSystemTypefaceFor (BinaryData::LEDCALCULATOR_TTF, BinaryData::LEDCALCULATOR_TTFSize)),
      skinImage (imageResource (BinaryData::casinomodeskin_png, BinaryData::casinomodeskin_pngSize)),
      fishImage (imageResource (BinaryData::fishslot_png, BinaryData::fishslot_pngSize)),
      horseImage (imageResource (BinaryData::horseslot_png, BinaryData::horseslot_pngSize)),
      roosterImage (imageResource (BinaryData::roosterslot_png, BinaryData::roosterslot_pngSize)),
      skinImage2x (imageResource (BinaryData::casinomodeskin2x_png, BinaryData::casinomodeskin2x_pngSize)),
      fishImage2x (imageResource (BinaryData::fishslot2x_png, BinaryData::fishslot2x_pngSize)),
      horseImage2x (imageResource (BinaryData::horseslot2x_png, BinaryData::horseslot2x_pngSize)),
      roosterImage2x (imageResource (BinaryData::roosterslot2x_png, BinaryData::roosterslot2x_pngSize))
{
    rng.setSeedRandomly();

    // With no parent and no look-and-feel of its own, this is the application's default
    // look-and-feel: every text button and slider track that uses it takes these colours.
    auto& defaultLook = getLookAndFeel();
    defaultLook.setColour (juce::Slider::trackColourId, juce::Colours::black);
    defaultLook.setColour (juce::TextButton::buttonColourId, juce::Colours::black.brighter (0.14f));

    spinButton.setButtonText ("SPIN");
    closeButton.setButtonText ("X");
    spinButton.onClick = [this] { spin(); };
    closeButton.onClick = [this] { close(); };

    addAndMakeVisible (spinButton);
    closeButton.setVisible (false); // revealed by the first win

    setSize (400, 400);
}

slot::~slot() = default;

const juce::Image& slot::imageForSymbol (int symbol) const
{
    switch (symbol)
    {
        case 0: return fishImage;
        case 1: return horseImage;
        default: return roosterImage;
    }
}

const juce::Image& slot::twiceTheSize (const juce::Image& picture) const
{
    for (const auto& [normal, large] : {std::pair<const juce::Image&, const juce::Image&> {skinImage, skinImage2x},
                                        {fishImage, fishImage2x},
                                        {horseImage, horseImage2x},
                                        {roosterImage, roosterImage2x}})
        if (picture.isValid() && picture == normal)
            return large;
    return picture;
}

void slot::spin()
{
    // Never refused: with several spins between paints the credits can go negative.
    credits -= spinCost;

    reel1 = rng.nextInt (3);
    reel2 = rng.nextInt (3);
    reel3 = rng.nextInt (3);
    backgroundRed = rng.nextFloat();
    backgroundGreen = rng.nextFloat();
    backgroundBlue = rng.nextFloat();
    messageIndex = rng.nextInt (6);

    reelImage1 = imageForSymbol (reel1);
    reelImage2 = imageForSymbol (reel2);
    reelImage3 = imageForSymbol (reel3);

    if (reelsMatch())
        credits += jackpot;

    repaint();
}

void slot::close()
{
    if (closeCount == 0)
        openWebAddress (makerWebAddress);

    // The editor's next paint performs the actual return to the controls.
    closed = true;
    ++closeCount;
}

void slot::drawReelFrames (juce::Graphics& g) const
{
    const int w = getWidth() / 2, h = getHeight() / 2;
    for (int left : {w - 170, w - 50, w + 70})
        g.drawRect (left, h - 100, 100, 100, 5);
}

void slot::drawShakenWord (juce::Graphics& g, const juce::String& word)
{
    // Each edge of the box jitters by less than 5 px either way, anew on every paint.
    auto shaken = [this] (int base)
    {
        const float q = rng.nextFloat();
        const float p = rng.nextFloat();
        return (int) ((float) base + 5.0f * p - 5.0f * q);
    };
    const int height = shaken (50);
    const int width = shaken (400);
    const int y = shaken (325);
    const int x = shaken (getWidth() / 2 - 200);

    g.drawText (word, x, y, width, height, juce::Justification::centred, true);
}

void slot::paint (juce::Graphics& g)
{
    const int halfWidth = getWidth() / 2;

    g.setFont (juce::Font (ledTypeface));
    g.setFont (35.0f);

    g.fillAll (juce::Colour::fromFloatRGBA (
        (float) (backgroundRed + 0.3), (float) (backgroundGreen + 0.3), (float) (backgroundBlue + 0.3), 1.0f));
    Pictures::draw (g, skinImage, twiceTheSize (skinImage), 0, 0);

    Pictures::draw (g, reelImage1, twiceTheSize (reelImage1), 42, 108);
    Pictures::draw (g, reelImage2, twiceTheSize (reelImage2), 164, 108);
    Pictures::draw (g, reelImage3, twiceTheSize (reelImage3), 282, 108);

    // Drawn in the context's initial colour, opaque black.
    drawReelFrames (g);

    if (reelsMatch())
    {
        addAndMakeVisible (closeButton);

        // Flickering frames, then a darker colour for the word; each channel drawn blue first.
        const float frameBlue = rng.nextFloat(), frameGreen = rng.nextFloat(), frameRed = rng.nextFloat();
        g.setColour (juce::Colour::fromFloatRGBA (
            (float) (frameRed + 0.2), (float) (frameGreen + 0.4), (float) (frameBlue + 0.3), 1.0f));
        drawReelFrames (g);

        // Keep flickering for as long as the triple stands.
        repaint();

        const float wordBlue = rng.nextFloat(), wordGreen = rng.nextFloat(), wordRed = rng.nextFloat();
        g.setColour (juce::Colour::fromFloatRGBA (
            (float) (wordRed - 0.2), (float) (wordGreen - 0.4), (float) (wordBlue - 0.3), 1.0f));
        drawShakenWord (g, winWords[messageIndex]);
    }

    const bool broke = credits < spinCost;
    if (broke)
    {
        drawShakenWord (g, brokeWords[messageIndex]);
        g.setFont (15.0f);
        g.drawText ("+$100",
                    juce::Rectangle<float> ((float) (halfWidth - 100), 370.0f, 200.0f, 25.0f),
                    juce::Justification::centred,
                    true);
    }

    // The cash line shows the credits before the bonus of this paint.
    g.setFont (14.0f);
    const auto cash = "Cash $" + juce::String (credits);
    g.drawText (cash, juce::Rectangle<float> (11.0f, 202.0f, 150.0f, 50.0f), juce::Justification::left, true);
    g.drawText (cash, juce::Rectangle<float> (329.0f, 202.0f, 150.0f, 50.0f), juce::Justification::left, true);

    if (broke)
        credits += brokeBonus;
}

void slot::resized()
{
    spinButton.setBounds (getWidth() / 2 - 150, getHeight() / 2 + 50, 300, 70);
    closeButton.setBounds (365, 10, 25, 25);
}
} // namespace osvane
